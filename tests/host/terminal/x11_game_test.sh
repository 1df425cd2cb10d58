#!/bin/bash
# The game with the X key source on a real X server: kova runs in xterm on
# Xvfb, recording. xdotool holds Left for one second while the xterm has the
# focus: the recording holds Left for 60 frames (54 to 66). Then another
# window takes the focus and Right is held there for a second: the recording
# never holds Right. Back in the xterm, Escape ends the game with exit 0.
# Played twice: with the WINDOWID xterm sets, and with WINDOWID unset, where
# the game finds the xterm's window from its parent processes (_NET_WM_PID).
# Usage: x11_game_test.sh KOVA   (exit 77: skipped, no Xvfb)
set -u
KOVA=$(realpath "$1")
if ! command -v Xvfb >/dev/null; then
    echo "SKIP: Xvfb is not installed"
    exit 77
fi
for tool in xterm xdotool; do
    command -v $tool >/dev/null || { echo "FAIL: $tool is not installed (tools/deps.sh installs it)"; exit 1; }
done

WORK=$(mktemp -d /tmp/kova-x11-game-XXXXXX)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
wait_until() {
    local i
    for i in $(seq 1 $(($2 * 20))); do
        eval "$1" && return 0
        sleep 0.05
    done
    return 1
}
focus() { wait_until "xdotool windowfocus --sync $1 2>/dev/null" 10; }

exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
read -r -t 10 display <&3 || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
export DISPLAY=":$display"
echo "Xvfb on $DISPLAY"

# Frames holding a key in recording $1: the runs' counts of the lines that name it.
held() { awk -v key="$2" '$1 ~ /^[0-9]+$/ && ("+" $2 "+") ~ ("\\+" key "\\+") { n += $1 } END { print n + 0 }' "$1"; }

# One game: $1 names the case, the rest runs before kova inside the xterm.
play() {
    local name=$1 record="$WORK/$1.kova" status="$WORK/$1.status" other_pid
    shift
    # --input x11: the game refuses to start (exit 2) unless the X source is there.
    xterm -geometry 80x50+0+0 -title kova -e sh -c \
        "LC_ALL=C.UTF-8 $* '$KOVA' --input x11 --record '$record' --seed 1 --no-save; echo \$? > '$status'" &
    PIDS+=($!)
    wait_until 'xdotool search --onlyvisible --name "^kova$|KOVA" >"$WORK/ours" 2>/dev/null' 10 || fail "$name: the xterm did not come"
    ours=$(head -1 "$WORK/ours")
    focus "$ours" || fail "$name: cannot focus the xterm"
    sleep 2.5  # the key protocol queries and the game's start

    xdotool keydown Left sleep 1 keyup Left
    sleep 0.3

    xterm -geometry 40x5+600+0 -title other -e sleep 60 &
    other_pid=$!
    PIDS+=($other_pid)
    wait_until 'xdotool search --onlyvisible --name "^other$" >"$WORK/other" 2>/dev/null' 10 || fail "$name: the other window did not come"
    focus "$(head -1 "$WORK/other")" || fail "$name: cannot focus the other window"
    sleep 0.3
    xdotool keydown Right sleep 1 keyup Right
    sleep 0.3

    focus "$ours" || fail "$name: cannot focus the xterm again"
    sleep 0.3
    xdotool key Escape
    wait_until '[ -s "$status" ]' 10 || fail "$name: the game did not end"
    kill "$other_pid" 2>/dev/null
    wait_until '! xdotool search --name "^kova$|^other$" >/dev/null 2>&1' 10 || fail "$name: the windows did not go"
    [ "$(cat "$status")" = 0 ] || fail "$name: exit status $(cat "$status")"

    local left right
    left=$(held "$record" left)
    right=$(held "$record" right)
    echo "$name: Left held $left frames, Right (held in another window) $right frames"
    [ "$left" -ge 54 ] && [ "$left" -le 66 ] || { show "$record"; fail "$name: Left held for $left frames of a one-second hold"; }
    [ "$right" -eq 0 ] || { show "$record"; fail "$name: Right, held in another window, was seen for $right frames"; }
}
show() { sed 's/^/recording: /' "$1" >&2; }

play windowid
play process-tree env -u WINDOWID
echo "x11 game test passed"
