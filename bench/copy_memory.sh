#!/usr/bin/env bash
# One copy's own memory at each step of an item, to try engine switches one at a time: the
# Pss_Anon and Pss_Shmem summed over the copy's processes (what a further copy cannot share with
# the first), while bench_site holds a copy idle, with 1,000 comments loaded, and released.
#
#   bench/copy_memory.sh build new "--js-flags=--lite-mode"   # with the measures, plus switches
#   bench/copy_memory.sh build old                              # as before the measures
#
# A copy as before the measures takes no switches from the third argument, but does take them
# from QTWEBENGINE_CHROMIUM_FLAGS, to try a switch without the rest of the measures.
#
# Portions of 100 comments: the same page in fewer pulses.
set -euo pipefail
build="$1" measures="$2"
export QT_QPA_PLATFORM=offscreen QUORREL_BENCH_TRY_FLAGS="${3:-}" QUORREL_BENCH_PORTION=100
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
coproc DEMO { exec "$build/demo/quorrel-demo-site" --port 0 --albums 1 --comments 1000 --portion 100 2>/dev/null; }
demo=$DEMO_PID
read -r port <&"${DEMO[0]}"
coproc COPY { exec "$build/bench/bench_site" --hold-copy "http://127.0.0.1:$port/" "$measures" 2>/dev/null; }
copy=$COPY_PID
tree() { echo "$1"; for c in $(pgrep -P "$1"); do tree "$c"; done; }
show() {
    for p in $(tree "$copy"); do cat "/proc/$p/smaps_rollup" 2>/dev/null || true; done |
        awk -v step="$1" '/^Pss_Anon:/{a+=$2}/^Pss_Shmem:/{s+=$2}END{printf "%-8s anon %.1f MB  shmem %.1f MB\n", step, a/1024, s/1024}'
}
step() {
    [ -n "$1" ] && echo "$1" >&"${COPY[1]}"
    read -r answer <&"${COPY[0]}"
    [ "$answer" = ready ] || { echo "$2: $answer" >&2; }
}
step "" idle; sleep 15; show idle
step first first
step all all; sleep 15; show loaded
step release released; sleep 15; show released
kill "$copy" "$demo"
