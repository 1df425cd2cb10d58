# Installs the Debian packages KOVA needs that are missing. Sourced by tools/play and tools/test.
kova_install_deps() {
    local packages="g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev nlohmann-json3-dev tmux util-linux python3 xvfb xterm xdotool"
    local missing=""
    for p in $packages; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    if [ -n "$missing" ]; then
        echo "kova: installing$missing" >&2
        if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
        $SUDO apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
    fi
}
