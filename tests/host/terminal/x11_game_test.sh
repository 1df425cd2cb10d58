#!/bin/bash
# The game with the X key source on a real X server: kova runs in xterm on
# Xvfb, recording. xdotool holds Left for one second while the xterm has the
# focus: the recording holds Left for 60 frames (54 to 66). Then another
# window takes the focus and Right is held there for a second: the recording
# never holds Right. Back in the xterm, Escape ends the game with exit 0.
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
    [ -f "$WORK/game.kova" ] && sed 's/^/recording: /' "$WORK/game.kova" >&2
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

# --input x11: the game refuses to start (exit 2) unless the X source is there.
xterm -geometry 80x50+0+0 -title kova -e sh -c \
    "LC_ALL=C.UTF-8 '$KOVA' --input x11 --record '$WORK/game.kova' --seed 1 --no-save; echo \$? > '$WORK/status'" &
PIDS+=($!)
wait_until 'xdotool search --onlyvisible --name "^kova$|KOVA" >"$WORK/ours" 2>/dev/null' 10 || fail "the xterm did not come"
ours=$(head -1 "$WORK/ours")
focus "$ours" || fail "cannot focus the xterm"
sleep 2.5  # the key protocol queries and the game's start

xdotool keydown Left sleep 1 keyup Left
sleep 0.3

xterm -geometry 40x5+600+0 -title other -e sleep 60 &
PIDS+=($!)
wait_until 'xdotool search --onlyvisible --name "^other$" >"$WORK/other" 2>/dev/null' 10 || fail "the other window did not come"
focus "$(head -1 "$WORK/other")" || fail "cannot focus the other window"
sleep 0.3
xdotool keydown Right sleep 1 keyup Right
sleep 0.3

focus "$ours" || fail "cannot focus the xterm again"
sleep 0.3
xdotool key Escape
wait_until '[ -s "$WORK/status" ]' 10 || fail "the game did not end"
status=$(cat "$WORK/status")
[ "$status" = 0 ] || fail "exit status $status"

# Frames holding a key: the runs' counts of the lines that name it.
held() { awk -v key="$1" '$1 ~ /^[0-9]+$/ && ("+" $2 "+") ~ ("\\+" key "\\+") { n += $1 } END { print n + 0 }' "$WORK/game.kova"; }
left=$(held left)
right=$(held right)
echo "Left held $left frames, Right (held in another window) $right frames"
[ "$left" -ge 54 ] && [ "$left" -le 66 ] || fail "Left held for $left frames of a one-second hold"
[ "$right" -eq 0 ] || fail "Right, held in another window, was seen for $right frames"
echo "x11 game test passed"
