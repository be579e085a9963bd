#!/usr/bin/env bash
# Builds the release program, checks the desktop entry and the software-centre description with
# their validators, packs it as a .deb with CPack, installs the package with apt-get, starts
# /usr/bin/kavri-csr-assistant under Xvfb, sees its window, closes it, and removes the package
# again. Needs root (it installs a system package); run by .ci/run, not by ./test.
# Usage: tests/package/install-test.sh [build folder]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build/package}")
PACKAGE=kavri-csr-assistant
APP_ID=io.kavri.CsrAssistant

[[ $(id -u) -eq 0 ]] || { echo "SKIP: installing a package needs root" >&2; exit 77; }
# The installed program starts as on a desktop: under a session bus of its own.
[[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]] || exec dbus-run-session -- "$0" "$@"

echo "== build the release program in $BUILD"
cmake --preset release -B "$BUILD" -DKAVRI_BUILD_TESTS=OFF -DKAVRI_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j2 --target kavri-csr-assistant

echo "== cmake --install into a staging folder"
STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
cmake --install "$BUILD" --prefix "$STAGE/usr" >/dev/null
INSTALLED_FILES=("bin/$PACKAGE" "share/applications/$APP_ID.desktop"
    "share/metainfo/$APP_ID.metainfo.xml" "share/icons/hicolor/48x48/apps/$PACKAGE.png"
    "share/icons/hicolor/256x256/apps/$PACKAGE.png" "lib/$PACKAGE/kavri-gtk-dialogs.so")
for f in "${INSTALLED_FILES[@]}"; do
    [[ -s "$STAGE/usr/$f" ]] || { echo "FAIL: cmake --install did not install $f" >&2; exit 1; }
done

echo "== desktop entry and software-centre description"
DESKTOP="$STAGE/usr/share/applications/$APP_ID.desktop"
METAINFO="$STAGE/usr/share/metainfo/$APP_ID.metainfo.xml"
desktop-file-validate "$DESKTOP"
appstreamcli validate --no-net "$METAINFO"
# Software centres find the desktop entry by the component id and the launchable.
grep -q "<id>$APP_ID</id>" "$METAINFO" || { echo "FAIL: the component id is not $APP_ID" >&2; exit 1; }
grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$METAINFO" ||
    { echo "FAIL: the launchable does not name $APP_ID.desktop" >&2; exit 1; }
# The newest release listed (the first) is the version being built.
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
NEWEST=$(grep -o '<release version="[^"]*"' "$METAINFO" | head -n 1 | cut -d'"' -f2)
[[ "$NEWEST" == "$VERSION" ]] ||
    { echo "FAIL: the newest release in $APP_ID.metainfo.xml is '$NEWEST', the program is $VERSION" >&2; exit 1; }

echo "== cpack"
rm -f "$BUILD"/${PACKAGE}_*.deb
(cd "$BUILD" && cpack -G DEB >/dev/null)
DEB=$(ls "$BUILD"/${PACKAGE}_*.deb)
dpkg-deb -c "$DEB" | awk '{print $6}' >"$STAGE/contents"
for f in "${INSTALLED_FILES[@]}"; do
    grep -qx -- "./usr/$f" "$STAGE/contents" || { echo "FAIL: $f is not in the package" >&2; exit 1; }
done
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
echo "Depends: $DEPENDS"
# The libraries the program links dynamically must be declared.
for lib in 'libc6' 'libstdc\+\+6' 'libssl3' 'libglfw3' 'libgtk-3-0' 'libicu[0-9]+' 'libopengl0' 'libstb0'; do
    grep -Eq "(^|, )$lib( |,|$)" <<<"$DEPENDS" || { echo "FAIL: no dependency on $lib" >&2; exit 1; }
done

echo "== apt-get install"
export DEBIAN_FRONTEND=noninteractive
remove_package() {
    dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null | grep -q 'ok installed' || return 0
    apt-get remove -y -qq "$PACKAGE" >/dev/null
}
(cd "$(dirname "$DEB")" && apt-get install -y -qq "./$(basename "$DEB")" >/dev/null)
trap 'status=$?; remove_package; rm -rf "$STAGE"; exit $status' EXIT
[[ -x /usr/bin/$PACKAGE ]] || { echo "FAIL: /usr/bin/$PACKAGE missing" >&2; exit 1; }
grep -qx "Exec=$PACKAGE" /usr/share/applications/$APP_ID.desktop
grep -qx "Icon=$PACKAGE" /usr/share/applications/$APP_ID.desktop

echo "== the journeys' layout and helpers, from a build of the same sources with the tests"
# The package's own build leaves the tests out; where the journeys' helpers find the controls
# comes from the program drawn by the layout tool of a build beside it, which also makes the
# helper that closes the window.
cmake --preset release -B "$BUILD-layout" -DKAVRI_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD-layout" -j2 --target kavri_journey_layout_file kavri_send_close

echo "== start the installed program under Xvfb"
# The journeys' helpers drive the window; their exit trap runs after the package is removed.
export E2E_PROGRAM=/usr/bin/$PACKAGE E2E_ARTIFACTS="$BUILD/package-test"
export E2E_LAYOUT="$BUILD-layout/tests/e2e/layout.sh" E2E_TOOLS="$BUILD-layout/tests/e2e"
source "$ROOT/tests/e2e/lib.sh"
trap 'status=$?; remove_package; rm -rf "$STAGE"; cleanup "$status"' EXIT
start_xvfb
start_program
screenshot installed-terms >/dev/null
step "the window belongs to the desktop entry"
# Docks and task switchers match a window to its desktop entry by the WM_CLASS class name.
WM_CLASS=$(xprop -id "$WID" WM_CLASS | sed 's/.*", "\(.*\)"$/\1/')
grep -qxF "StartupWMClass=$WM_CLASS" /usr/share/applications/$APP_ID.desktop ||
    fail "the window's class '$WM_CLASS' is not the desktop entry's StartupWMClass"
step "decline closes the installed program"
click TERMS_DECLINE
expect_exit 0

step "the installed program opens its dialogs from its installed module"
start_program
accept_terms
click CSR_BROWSE
wait_for_dialog
cancel_dialog
click MENU_KEYSTORE
click KS_BROWSE
wait_for_dialog
cancel_dialog
close_program

step "remove the package"
apt-get remove -y -qq "$PACKAGE" >/dev/null
[[ ! -e /usr/bin/$PACKAGE ]] || fail "/usr/bin/$PACKAGE is still there after removal"
log "ok"
