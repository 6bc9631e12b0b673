#!/usr/bin/env bash
# A run started from the window beside the same run started from the terminal: one demo
# community, two workers (what "Собрать" starts), the same delay, each side in a program folder,
# a store and an output folder of its own, alternating ROUNDS times (2 unless given).
#
#   bench/window_vs_terminal.sh [BUILD [ROUNDS]]        # needs Xvfb and xdotool
#
# The window side is timed from the click on "Собрать" to the line of the run's totals in its log,
# the terminal side from the start of `quorrel collect` to its exit (its start-up included).
# Each round also compares the joined files and the lists of unique commenters of the two
# sides byte for byte; the script fails when they differ or when a side does not finish within
# its bound (so CI runs it, one round).
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
rounds="${2:-2}"
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (apt-get install xvfb xdotool)" >&2; exit 1; }
done
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
work="$(mktemp -d)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    pkill -f "$work/" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null &
pids+=($!)
coproc SITE { exec "$build/demo/quorrel-demo-site" --port 0 --albums 4 --topics 4 --comments 30 --posts 30 \
    --portion 10 --portion-delay-ms 100 2>/dev/null; }
pids+=("$SITE_PID")
read -r port <&"${SITE[0]}"
export QUORREL_SITE="http://127.0.0.1:$port/"
sleep 1

now_ms() { date +%s%3N; }
bound_ms=$((5 * 60 * 1000)) # for one side's run

# A side runs in a command substitution: its failure ends the script there (set -e).
give_up() {
    echo "$1" >&2
    exit 1
}

# A program folder of its own with its settings beside it, and a store of its own.
prepare() {
    local side="$1"
    rm -rf "${work:?}/$side"
    mkdir -p "$work/$side/program" "$work/$side/config" "$work/$side/out"
    cp "$build/src/app/quorrel" "$work/$side/program/"
    printf '[param]\r\ngroup=club1\r\nsleep=200\r\nwithalbums=1\r\nwithtopics=1\r\n' >"$work/$side/program/tools.ini"
    chmod 600 "$work/$side/program/tools.ini"
}

run_window() {
    prepare window
    local dir="$work/window"
    DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$dir/config" "$dir/program/quorrel" 2>/dev/null &
    local main=$!
    sleep 3 # the window and the engine's first page settle
    local start dialog="" wid
    start="$(now_ms)"
    # "Собрать" at its place in the settings panel, clicked again until the folder picker shows.
    while [ -z "$dialog" ]; do
        [ $(($(now_ms) - start)) -lt 60000 ] || give_up "the window's folder picker never showed"
        for wid in $(DISPLAY="$display" xdotool search --all --onlyvisible --pid "$main" --name Quorrel 2>/dev/null); do
            DISPLAY="$display" xdotool mousemove --window "$wid" 390 351 click 1 2>/dev/null || true
        done
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            dialog="$(DISPLAY="$display" xdotool search --onlyvisible --name "Укажите папку назначения" 2>/dev/null |
                head -1)" || true
            [ -n "$dialog" ] && break
            sleep 0.2
        done
    done
    DISPLAY="$display" xdotool windowfocus --sync "$dialog" type --delay 5 "$dir/out"
    DISPLAY="$display" xdotool key Return
    # The window logs the run's totals as the run ends (Windows-1251 text).
    until iconv -f cp1251 -t utf-8 "$dir/program/log.txt" 2>/dev/null | grep -q "Итого:"; do
        [ $(($(now_ms) - start)) -lt "$bound_ms" ] || give_up "the window's run did not end within $((bound_ms / 1000)) s"
        sleep 0.1
    done
    local end
    end="$(now_ms)"
    kill "$main" 2>/dev/null || true
    wait "$main" 2>/dev/null || true
    echo $((end - start))
}

run_terminal() {
    prepare terminal
    local dir="$work/terminal"
    local start end
    start="$(now_ms)"
    local status=0
    XDG_CONFIG_HOME="$dir/config" timeout $((bound_ms / 1000)) "$dir/program/quorrel" collect club1 \
        --out "$dir/out" --workers 2 2>/dev/null || status=$?
    [ "$status" = 0 ] || give_up "the terminal run failed: exit status $status"
    end="$(now_ms)"
    echo $((end - start))
}

same_files() {
    local f
    for f in club1-albums.csv club1-topics.csv small_club1-albums.csv small_club1-topics.csv; do
        cmp -s "$work/window/out/$f" "$work/terminal/out/$f" || { echo "differ: $f"; return; }
    done
    echo "same files"
}

printf '%-6s %10s %10s %7s\n' round window_ms terminal_ms ratio
differed=0
for round in $(seq "$rounds"); do
    w="$(run_window)"
    t="$(run_terminal)"
    same="$(same_files)"
    printf '%-6s %10s %10s %7s  %s\n' "$round" "$w" "$t" "$(awk -v t="$t" -v w="$w" 'BEGIN{printf "%.2f", t/w}')" \
        "$same"
    [ "$same" = "same files" ] || differed=1
done
exit "$differed"
