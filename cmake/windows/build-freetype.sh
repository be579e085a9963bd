#!/usr/bin/env bash
# Builds FreeType for Windows from Debian bookworm's freetype source package: a static library
# without its optional dependencies (zlib, libpng, HarfBuzz, Brotli, bzip2), and its licence.
# Called by scripts/windows-build, which keeps it in a prefix of its own, keyed by the source
# version and a hash of this recipe: FreeType's recipe can change without building OpenSSL, ICU
# and GLFW again.
#   build-freetype.sh REPO PREFIX WORKDIR
set -euo pipefail
repo="$1" prefix="$2" work="$3"
log() { printf '[windows-freetype %(%H:%M:%S)T] %s\n' -1 "$*"; }

mkdir -p "$prefix/licenses" "$work"
log "fetching the bookworm source"
cd "$work"
apt-get source --download-only -qq -t bookworm freetype >/dev/null 2>&1
dscs=("$work"/freetype_*.dsc)
# apt already checked the files against the signed archive index.
dpkg-source -x "${dscs[0]}" "$work/freetype" >/dev/null 2>&1

log "FreeType"
build_log="$work/freetype.log"
{
    nice -n 10 cmake -S "$work/freetype" -B "$work/build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" -DKAVRI_DEPS_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON &&
        nice -n 10 cmake --build "$work/build" -j2 &&
        cmake --install "$work/build"
} >"$build_log" 2>&1 || { tail -40 "$build_log"; exit 1; }
cp "$work/freetype/docs/FTL.TXT" "$prefix/licenses/FreeType.txt"
log "FreeType installed in $prefix"
