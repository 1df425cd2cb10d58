# Helpers for the tmux tests: a private tmux server, a shell in an 80x50
# window, and waiting for text on the screen. Sourced by the tmux_*_test.sh.
# Needs KOVA (the binary) set by the caller.

export LC_ALL=C.UTF-8  # character counts on the captured screen
unset WINDOWID  # the game reads what tmux sends, not the X keyboard
SOCKET="kova-test-$$"
WORK=$(mktemp -d /tmp/kova-tmux-XXXXXX)
# The player's own folders (kept games, key bindings) are never touched.
export XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config"

t() { tmux -L "$SOCKET" -f /dev/null "$@"; }

cleanup() {
    t kill-server 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- screen:" >&2
    t capture-pane -p -t "$SESSION" 2>/dev/null >&2
    exit 1
}

# Starts a session running sh in a window of COLS x ROWS.
start_shell() {
    SESSION=$1
    local cols=${2:-80} rows=${3:-50}
    local term=screen
    infocmp tmux-256color >/dev/null 2>&1 && term=tmux-256color
    t new-session -d -s "$SESSION" -x "$cols" -y "$rows" \
        "env PS1='$ ' LC_ALL=C.UTF-8 TERM=$term sh" || fail "cannot start tmux"
    t send-keys -t "$SESSION" "printf '\\033]2;%s\\007' shell-title" Enter
}

screen_text() { t capture-pane -p -t "$SESSION"; }
pane() { t display-message -p -t "$SESSION" "$1"; }

# Waits until the screen matches the extended regular expression.
wait_for() {
    local pattern=$1 limit=${2:-10} i=0
    while [ "$i" -lt "$((limit * 10))" ]; do
        screen_text | grep -Eq -- "$pattern" && return 0
        sleep 0.1
        i=$((i + 1))
    done
    fail "waited ${limit}s for /$pattern/"
}

# Waits until the shell command holds (checked every 0.1 s); false after SECONDS.
wait_until() {
    local condition=$1 limit=${2:-10} i=0
    while [ "$i" -lt "$((limit * 10))" ]; do
        eval "$condition" && return 0
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

# Runs kova from the shell; its pid lands in $WORK/pid, its exit code and the
# terminal modes afterwards on the screen (EXIT=n, MODES=...).
run_kova() {
    # (No argument may end in ';': tmux would take it as a command separator.
    # EXIT""= and MODES""= keep the typed command from matching the output.)
    local modes="stty -a | tr ' ;' '\\n\\n' | grep -Ex -- '-?(icanon|echo|isig)' | sort | tr '\\n' ' '"
    t send-keys -t "$SESSION" "sh -c 'echo \$\$ > $WORK/pid; exec $KOVA $*'; echo EXIT\"\"=\$?; echo MODES\"\"=\$($modes)" Enter
}

# The terminal as the shell had it: main screen, cursor shown, line mode and echo, title back.
check_restored() {
    wait_for 'MODES=' 10
    [ "$(pane '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
    [ "$(pane '#{cursor_flag}')" = 1 ] || fail "cursor still hidden"
    [ "$(pane '#{pane_title}')" = shell-title ] || fail "title not restored: $(pane '#{pane_title}')"
    screen_text | grep -Eq 'MODES=echo icanon isig' || fail "line mode and echo not restored"
}
