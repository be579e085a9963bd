# Shared by scripts/windows-build and scripts/imgui-source (sourced, not run): enabling Debian's
# source packages for `apt-get source`. Every change to the machine is announced before it is
# made. The caller defines log() for its messages.

# Every change to the machine's package set-up is announced before it is made.
change() { log "changing the machine: $*"; }

need_root() {
    if [[ "$(id -u)" -ne 0 ]]; then
        echo "Run this as root: it installs packages and enables Debian's source packages (deb-src)." >&2
        exit 1
    fi
}

# deb-src lines are needed for `apt-get source`; enable them on the existing Debian entries.
# Returns 0 when it changed something (the package lists then need an update).
enable_deb_src() {
    local changed=1 f
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -e "$f" ]] || continue
        if grep -q '^Types: deb$' "$f"; then
            need_root
            change "$f: 'Types: deb' becomes 'Types: deb deb-src'"
            sed -i 's/^Types: deb$/Types: deb deb-src/' "$f"
            changed=0
        fi
    done
    if [[ -f /etc/apt/sources.list ]] && grep -q '^deb http' /etc/apt/sources.list &&
        ! grep -q '^deb-src ' /etc/apt/sources.list; then
        need_root
        change "/etc/apt/sources.list: adding a deb-src line for each 'deb http' line"
        sed -n 's/^deb \(http.*\)$/deb-src \1/p' /etc/apt/sources.list >>/etc/apt/sources.list
        changed=0
    fi
    return $changed
}
