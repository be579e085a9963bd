#!/usr/bin/env bash
# Builds the Windows third-party libraries into a prefix from Debian's bookworm source packages
# (OpenSSL's libcrypto, GLFW, ICU's common library), Debian's stb headers and /usr/src/googletest,
# and copies the header-only libraries and every licence the ZIP ships. Dear ImGui is not built
# here: the program's build compiles it from the same source on both platforms (cmake/ImGui.cmake). Called by
# scripts/windows-build, which keys the prefix by versions and by a hash of this recipe.
#   build-deps.sh REPO PREFIX WORKDIR
set -euo pipefail
repo="$1" prefix="$2" work="$3"
triplet=x86_64-w64-mingw32
log() { printf '[windows-deps %(%H:%M:%S)T] %s\n' -1 "$*"; }

mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$prefix/share/cmake" "$prefix/licenses" "$work"

log "fetching bookworm sources"
cd "$work"
apt-get source --download-only -qq -t bookworm openssl glfw3 imgui icu >/dev/null 2>&1
for dsc in "$work"/*.dsc; do
    # apt already checked the files against the signed archive index.
    dpkg-source -x "$dsc" "$work/$(basename "$dsc" | cut -d_ -f1)" >/dev/null 2>&1
done
# GLFW passes over Windows' own software OpenGL; ours takes it when there is nothing else.
patch -s -d "$work/glfw3" -p1 <"$repo/cmake/windows/glfw/software-pixel-format.patch"

# Runs a step with its output in a log, showing the log's end when it fails.
quiet() {
    local name="$1"
    shift
    "$@" >>"$work/$name.log" 2>&1 || { tail -40 "$work/$name.log"; return 1; }
}

cmake_project() { # name source-dir extra-args...
    local name="$1" src="$2"
    shift 2
    quiet "$name" nice -n 10 cmake -S "$src" -B "$work/$name-build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" -DKAVRI_DEPS_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
    quiet "$name" nice -n 10 cmake --build "$work/$name-build" -j2
    quiet "$name" cmake --install "$work/$name-build"
}

log "OpenSSL libcrypto"
cd "$work/openssl"
# A static libcrypto that never reads openssl.cnf nor loads modules or engines from a folder
# baked in at build time: on Windows such a folder could be created by any user and would let
# them load code into the program.
quiet openssl ./Configure mingw64 no-shared no-tests no-autoload-config no-module \
    no-dynamic-engine --cross-compile-prefix=$triplet- --prefix="$prefix" --libdir=lib \
    --openssldir="C:/Program Files/Common Files/SSL"
quiet openssl nice -n 10 make -j2 build_generated
quiet openssl nice -n 10 make -j2 libcrypto.a
cp libcrypto.a "$prefix/lib/"
cp -r include/openssl "$prefix/include/"

# Header-only host packages, copied so that the cross build never searches the host's headers.
cp -r /usr/include/nlohmann "$prefix/include/"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
mkdir -p "$prefix/include/stb"
cp /usr/include/stb/stb_image.h /usr/include/stb/stb_truetype.h /usr/include/stb/stb_rect_pack.h \
    "$prefix/include/stb/"

log "GLFW"
cmake_project glfw3 "$work/glfw3" -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF \
    -DGLFW_BUILD_DOCS=OFF
log "stb"
cmake_project stb "$repo/cmake/windows/stb"
log "ICU common library"
cmake_project icu "$repo/cmake/windows/icu" -DICU_SOURCE="$work/icu/source"
log "GoogleTest"
cmake_project googletest /usr/src/googletest -DBUILD_GMOCK=ON

lic="$prefix/licenses"
cp "$work/openssl/LICENSE.txt" "$lic/OpenSSL.txt"
cp "$work/glfw3/LICENSE.md" "$lic/GLFW.txt"
cp "$work/imgui/LICENSE.txt" "$lic/Dear-ImGui.txt"
cp "$work/icu/LICENSE" "$lic/ICU.txt"
cp /usr/share/doc/nlohmann-json3-dev/copyright "$lic/nlohmann-json.txt"
cp /usr/share/doc/libstb-dev/copyright "$lic/stb.txt"
cp /usr/share/doc/fonts-noto-core/copyright "$lic/Noto-Sans-fonts.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$lic/MinGW-w64-runtime.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$lic/GCC-runtime.txt"
log "libraries installed in $prefix"
