# Shared by scripts/windows-build, scripts/imgui-source and scripts/ensure-packages (sourced, not
# run): enabling Debian's source packages for `apt-get source`, and the one-line failure messages.
# Every change to the machine is announced before it is made. The caller defines log() for its
# messages. KAVRI_APT_ETC stands in for /etc/apt (the set-up scripts' own tests use it).
apt_etc="${KAVRI_APT_ETC:-/etc/apt}"

# Every change to the machine's package set-up is announced before it is made.
change() { log "changing the machine: $*"; }

# One line saying what failed and what to do, then the end of the script.
die() {
    log "$*"
    exit 1
}

# A command that fails without a word of ours (set -e) still says where the script stopped.
[[ -n "$(trap -p ERR)" ]] || trap 'log "stopped: \"$BASH_COMMAND\" failed (line $LINENO)"' ERR

need_root() {
    if [[ "$(id -u)" -ne 0 ]]; then
        echo "Run this as root: it installs packages and enables Debian's source packages (deb-src)." >&2
        exit 1
    fi
}

# apt-get as the set-up scripts run it: no questions, and waiting for another apt or dpkg (an
# unattended upgrade, say) to finish instead of failing at once.
apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# Refreshes the package lists, or stops saying what to check.
apt_update() {
    change "apt-get update (refreshing the package lists)"
    apt_get update -qq >&2 ||
        die "could not refresh the package lists ('apt-get update' failed); check the network and the sources in $apt_etc, then run this again"
}

# deb-src lines are needed for `apt-get source`; enable them on the existing Debian entries.
# Returns 0 when it changed something (the package lists then need an update).
enable_deb_src() {
    local changed=1 f
    for f in "$apt_etc"/sources.list.d/*.sources; do
        [[ -e "$f" ]] || continue
        if grep -q '^Types: deb$' "$f"; then
            need_root
            change "$f: 'Types: deb' becomes 'Types: deb deb-src'"
            sed -i 's/^Types: deb$/Types: deb deb-src/' "$f"
            changed=0
        fi
    done
    if [[ -f "$apt_etc/sources.list" ]] && grep -q '^deb http' "$apt_etc/sources.list" &&
        ! grep -q '^deb-src ' "$apt_etc/sources.list"; then
        need_root
        change "$apt_etc/sources.list: adding a deb-src line for each 'deb http' line"
        sed -n 's/^deb \(http.*\)$/deb-src \1/p' "$apt_etc/sources.list" >>"$apt_etc/sources.list"
        changed=0
    fi
    return $changed
}
