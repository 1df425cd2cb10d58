#!/bin/bash
# The X key source on a real X server: a probe built from it runs in xterm on
# Xvfb and polls 60 times a second. xdotool holds Left for one second while
# the xterm has the focus: the probe sees it held for about 60 polls. Then
# another window takes the focus and Right is held there: the probe sees
# nothing at all, not even that its window is focused.
# Usage: x11_keys_test.sh KOVA_X11_PROBE   (exit 77: skipped, no Xvfb)
set -u
PROBE=$(realpath "$1")
if ! command -v Xvfb >/dev/null; then
    echo "SKIP: Xvfb is not installed"
    exit 77
fi
for tool in xterm xdotool; do
    command -v $tool >/dev/null || { echo "FAIL: $tool is not installed (tools/deps.sh installs it)"; exit 1; }
done

WORK=$(mktemp -d /tmp/kova-x11-XXXXXX)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$WORK/probe.out" ] && sed 's/^/probe: /' "$WORK/probe.out" >&2
    exit 1
}
# Waits up to $2 seconds for the command in $1 to succeed.
wait_until() {
    local i
    for i in $(seq 1 $(($2 * 20))); do
        eval "$1" && return 0
        sleep 0.05
    done
    return 1
}

# Gives the window the focus, once it can take it (mapped and viewable).
focus() { wait_until "xdotool windowfocus --sync $1 2>/dev/null" 10; }

# A free display: Xvfb picks it and writes its number to the pipe.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
read -r -t 10 display <&3 || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
export DISPLAY=":$display"
echo "Xvfb on $DISPLAY"

xterm -geometry 80x10+0+0 -e "$PROBE" "$WORK/probe.out" &
PIDS+=($!)
wait_until 'grep -q "^ready" "$WORK/probe.out" 2>/dev/null' 10 || fail "the probe did not start"
window=$(awk '/^ready/ { print $2 }' "$WORK/probe.out")

# Held in our window, for one second.
focus "$window" || fail "cannot focus the xterm"
sleep 0.3
xdotool keydown Left sleep 1 keyup Left

# Another window takes the focus; Right is held there.
xterm -geometry 40x5+0+300 -title other -e sleep 60 &
PIDS+=($!)
wait_until 'xdotool search --onlyvisible --name "^other$" >"$WORK/other" 2>/dev/null' 10 || fail "the other window did not come"
focus "$(head -1 "$WORK/other")" || fail "cannot focus the other window"
sleep 0.3
xdotool keydown Right sleep 1 keyup Right
sleep 0.2
touch "$WORK/probe.out.stop"
wait_until 'grep -q "^polls" "$WORK/probe.out"' 5 || fail "the probe did not finish"

read -r _ polls _ focused _ left _ right _ delay _ interval < <(grep '^polls' "$WORK/probe.out")
echo "polls $polls, focused $focused, Left held $left, Right held $right, repeat delay ${delay} ms, interval ${interval} ms"
[ "$left" -ge 54 ] && [ "$left" -le 66 ] || fail "Left held for $left polls of a one-second hold"
[ "$right" -eq 0 ] || fail "Right, held in another window, was seen for $right polls"
# Focused from the focus on our window until the other window took it (about
# 1.3 s plus the time the other xterm took to come up); never afterwards.
[ "$focused" -ge 70 ] && [ "$focused" -lt "$polls" ] || fail "focused in $focused of $polls polls"
[ "$delay" -gt 0 ] || fail "no repeat delay from the X server"
echo "x11 keys test passed"
