#!/usr/bin/env bash
# The set-up scripts (scripts/ensure-packages, scripts/imgui-source and their shared
# scripts/lib/deb-src.sh) on the machines a newcomer may have, with stand-ins for apt-get,
# dpkg-query, dpkg-source and id on PATH and a temporary apt folder and cache: each case checks
# the action taken or the one-line message given, and that no failure ends without a word.
set -uo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0

# --- Stand-ins ----------------------------------------------------------------------------------
# They keep their state in $STATE: calls (every apt-get call), src-lists (the package lists were
# refreshed while deb-src was on), installed (package names). Knobs: OFFLINE, IMGUI_VERSION
# (URL-encoded as apt prints it; "none" = no such package), FETCH_FAILS, INSTALL_FAILS, FAKE_UID.
bin="$tmp/bin"
mkdir -p "$bin"
cat >"$bin/apt-get" <<'EOF'
#!/usr/bin/env bash
args=()
while [[ $# -gt 0 ]]; do
    case "$1" in
    -o) shift 2 ;;
    -q* | -y | -t) [[ "$1" == -t ]] && shift; shift ;;
    --no-install-recommends | --print-uris | --download-only) args+=("$1"); shift ;;
    *) args+=("$1"); shift ;;
    esac
done
echo "apt-get ${args[*]}" >>"$STATE/calls"
case "${args[0]}" in
update)
    [[ -z "${OFFLINE:-}" ]] || { echo "E: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease" >&2; exit 100; }
    if grep -rqs 'deb-src' "$KAVRI_APT_ETC"; then touch "$STATE/src-lists"; else rm -f "$STATE/src-lists"; fi ;;
source)
    [[ -f "$STATE/src-lists" ]] || { echo "E: You must put some 'deb-src' URIs in your sources.list" >&2; exit 100; }
    version="${IMGUI_VERSION:-1.86%2bds-1}"
    [[ "$version" != none ]] || { echo "E: Unable to find a source package for imgui" >&2; exit 100; }
    if [[ "${args[1]}" == --print-uris ]]; then
        echo "'http://deb.debian.org/debian/pool/main/i/imgui/imgui_$version.dsc' imgui_$version.dsc 2237 SHA256:00"
    else
        [[ -z "${FETCH_FAILS:-}" ]] || { echo "E: Failed to fetch imgui_$version.orig.tar.xz" >&2; exit 100; }
        touch "imgui_${version//%2b/+}.dsc"
    fi ;;
install)
    [[ -z "${INSTALL_FAILS:-}" ]] || { echo "E: Unable to locate package ${args[-1]}" >&2; exit 100; }
    printf '%s\n' "${args[@]:1}" | grep -v '^--' >>"$STATE/installed" ;;
esac
EOF
cat >"$bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
grep -qx -- "${!#}" "$STATE/installed" 2>/dev/null || exit 1
printf 'install ok installed'
EOF
cat >"$bin/dpkg-source" <<'EOF'
#!/usr/bin/env bash
[[ "$1" == -x && -f "$2" ]] || exit 2
mkdir -p "$3" && touch "$3/imgui.h"
EOF
cat >"$bin/id" <<'EOF'
#!/usr/bin/env bash
[[ "${1:-}" == -u ]] && echo "${FAKE_UID:-0}" && exit 0
exec /usr/bin/id "$@"
EOF
chmod +x "$bin"/*

# --- Harness ------------------------------------------------------------------------------------
# new_machine: an empty cache, an apt folder with no sources, nothing installed.
new_machine() {
    rm -rf "$tmp/m"
    mkdir -p "$tmp/m/state" "$tmp/m/etc/sources.list.d" "$tmp/m/cache"
    : >"$tmp/m/state/calls"
    unset OFFLINE IMGUI_VERSION FETCH_FAILS INSTALL_FAILS FAKE_UID
}
# run SCRIPT: runs it on the stand-in machine; sets status, out and err.
run() {
    out="$(PATH="$bin:$PATH" STATE="$tmp/m/state" KAVRI_APT_ETC="$tmp/m/etc" \
        KAVRI_CACHE="$tmp/m/cache" "$repo/scripts/$1" 2>"$tmp/err")"
    status=$?
    err="$(cat "$tmp/err")"
}
fail() {
    echo "FAIL [$case]: $*" >&2
    echo "  exit status $status; stdout: $out" >&2
    sed 's/^/  stderr: /' "$tmp/err" >&2
    failures=$((failures + 1))
}
expect_success_with_source() {
    [[ $status -eq 0 ]] || fail "expected success"
    [[ "$out" == "$tmp/m/cache/imgui-1.86+ds-1" ]] || fail "expected the unpacked folder on stdout"
    [[ -f "$tmp/m/cache/imgui-1.86+ds-1/.complete" && -f "$tmp/m/cache/imgui-1.86+ds-1/imgui.h" ]] ||
        fail "the source is not unpacked in the cache"
    ! compgen -G "$tmp/m/cache/imgui-fetch.*" >/dev/null || fail "a fetch folder was left behind"
}
# expect_failure TEXT: a non-zero status whose last line of standard error contains TEXT.
expect_failure() {
    [[ $status -ne 0 ]] || fail "expected a failure"
    [[ -n "$err" ]] || fail "the failure was silent"
    [[ "$(tail -n 1 <<<"$err")" == *"$1"* ]] || fail "expected the last message line to say: $1"
}
deb822() { printf 'Types: %s\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\n' \
    "$1" >"$tmp/m/etc/sources.list.d/debian.sources"; }

# --- imgui-source ---------------------------------------------------------------------------------
case="deb822 sources without deb-src (a fresh machine)"
new_machine
deb822 deb
run imgui-source
expect_success_with_source
grep -qx 'Types: deb deb-src' "$tmp/m/etc/sources.list.d/debian.sources" || fail "deb-src not enabled"
grep -q 'changing the machine' <<<"$err" || fail "the change to the sources was not announced"
[[ "$(grep -n 'apt-get update' "$tmp/m/state/calls" | cut -d: -f1)" -lt \
    "$(grep -n 'apt-get source --download-only' "$tmp/m/state/calls" | cut -d: -f1)" ]] ||
    fail "the lists were not refreshed before the fetch"

case="one-line sources.list without deb-src"
new_machine
echo 'deb http://deb.debian.org/debian bookworm main' >"$tmp/m/etc/sources.list"
run imgui-source
expect_success_with_source
grep -qx 'deb-src http://deb.debian.org/debian bookworm main' "$tmp/m/etc/sources.list" ||
    fail "no deb-src line added"

case="deb-src already on, lists fresh"
new_machine
deb822 'deb deb-src'
touch "$tmp/m/state/src-lists"
run imgui-source
expect_success_with_source
! grep -q 'apt-get update' "$tmp/m/state/calls" || fail "refreshed lists that were already fresh"

case="source already in the cache"
new_machine
mkdir -p "$tmp/m/cache/imgui-1.86+ds-1" && touch "$tmp/m/cache/imgui-1.86+ds-1/.complete"
run imgui-source
[[ $status -eq 0 && "$out" == "$tmp/m/cache/imgui-1.86+ds-1" ]] || fail "the cached source was not reused"
[[ ! -s "$tmp/m/state/calls" ]] || fail "apt-get was asked although the source was cached"

case="an incomplete earlier fetch is not reused"
new_machine
deb822 'deb deb-src'
touch "$tmp/m/state/src-lists"
mkdir -p "$tmp/m/cache/imgui-1.86+ds-1"
run imgui-source
expect_success_with_source

case="bookworm offers another version"
new_machine
deb822 deb
IMGUI_VERSION=1.89.2%2bds-1
export IMGUI_VERSION
run imgui-source
expect_failure "bookworm offers imgui 1.89.2+ds-1, but this build is written for 1.86"

case="no imgui source package at all"
new_machine
deb822 deb
export IMGUI_VERSION=none
run imgui-source
expect_failure "offer no imgui source package"

case="no network"
new_machine
deb822 deb
export OFFLINE=1
run imgui-source
expect_failure "could not refresh the package lists"

case="the download fails"
new_machine
deb822 'deb deb-src'
touch "$tmp/m/state/src-lists"
export FETCH_FAILS=1
run imgui-source
expect_failure "could not fetch or unpack the imgui 1.86+ds-1 source package"
! compgen -G "$tmp/m/cache/imgui-*" >/dev/null || fail "a half-fetched source was left in the cache"

case="not root, deb-src off"
new_machine
deb822 deb
export FAKE_UID=1000
run imgui-source
expect_failure "Run this as root"
grep -qx 'Types: deb' "$tmp/m/etc/sources.list.d/debian.sources" || fail "the sources were changed"

# --- ensure-packages --------------------------------------------------------------------------
mapfile -t all_packages < <(grep -v '^\s*#' "$repo/scripts/packages" | grep -v '^\s*$')
cached_source() { mkdir -p "$tmp/m/cache/imgui-1.86+ds-1" && touch "$tmp/m/cache/imgui-1.86+ds-1/.complete"; }

case="ensure-packages installs what is missing, and only that"
new_machine
cached_source
printf '%s\n' "${all_packages[@]:1}" >"$tmp/m/state/installed"
run ensure-packages
[[ $status -eq 0 ]] || fail "expected success"
grep -qx "apt-get install --no-install-recommends ${all_packages[0]}" "$tmp/m/state/calls" ||
    fail "expected exactly '${all_packages[0]}' to be installed"

case="ensure-packages with everything installed asks apt nothing"
new_machine
cached_source
printf '%s\n' "${all_packages[@]}" >"$tmp/m/state/installed"
run ensure-packages
[[ $status -eq 0 && ! -s "$tmp/m/state/calls" ]] || fail "expected no apt-get call"

case="ensure-packages: the installation fails"
new_machine
cached_source
export INSTALL_FAILS=1
run ensure-packages
expect_failure "could not install"

case="ensure-packages: no network"
new_machine
cached_source
export OFFLINE=1
run ensure-packages
expect_failure "could not refresh the package lists"

case="ensure-packages not as root"
new_machine
cached_source
export FAKE_UID=1000
run ensure-packages
[[ $status -ne 0 ]] || fail "expected a failure"
grep -q "apt-get update && apt-get install -y ${all_packages[*]}" <<<"$err" ||
    fail "expected the command to run as root"
[[ ! -s "$tmp/m/state/calls" ]] || fail "apt-get was run without root"

case="ensure-packages: the ImGui source cannot be had"
new_machine
printf '%s\n' "${all_packages[@]}" >"$tmp/m/state/installed"
deb822 deb
export OFFLINE=1
run ensure-packages
expect_failure "Dear ImGui's source is not ready"
grep -q "could not refresh the package lists" <<<"$err" || fail "the cause was not said"

if [[ $failures -gt 0 ]]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "set-up scripts: every case took the right action or gave the right message"
