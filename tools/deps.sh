# The Debian packages KOVA's scripts need, and their installer. Sourced by the
# scripts; each installs what it needs when it is missing (nothing when all is
# there), and CI installs every list at once before its first stage.
kova_packages_build="g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev nlohmann-json3-dev zlib1g-dev tmux util-linux python3 xvfb xterm xdotool"
kova_packages_windows="g++-mingw-w64-x86-64 wine googletest"
kova_packages_checks="clang-14 libclang-rt-14-dev clang-tidy-14 cppcheck"
kova_packages_web="emscripten chromium nodejs npm"
# tools/terminals: the real terminal emulators on Xvfb with a window manager,
# and the screenshot tool (xwd). CI checks the first four; the rest on request.
kova_packages_terminals_ci="openbox x11-apps dbus-x11 xterm rxvt-unicode stterm gnome-terminal"
kova_packages_terminals_more="xfce4-terminal konsole mlterm kitty alacritty"

# Installs those of the named packages that are missing.
kova_install() {
    local missing=""
    for p in "$@"; do
        # A node and npm of one's own will do (one node package may hold both).
        case $p in
        nodejs) command -v node >/dev/null 2>&1 && continue ;;
        npm) command -v npm >/dev/null 2>&1 && continue ;;
        esac
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    if [ -n "$missing" ]; then
        echo "kova: installing$missing" >&2
        if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
        $SUDO apt-get update -qq
        # shellcheck disable=SC2086
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
    fi
}

# What building, testing and playing need.
kova_install_deps() {
    # shellcheck disable=SC2086
    kova_install $kova_packages_build
}
