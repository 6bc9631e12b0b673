#!/usr/bin/env bash
# Builds the window-free tests (ctest label "windowfree": no widgets, no web engine, no real
# program) with the address and undefined-behaviour sanitizers into build-asan/ (or
# $QUORREL_BUILD_DIR-asan) and runs them. Arguments go to ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORREL_BUILD_DIR:-$root/build}-asan"
bash "$root/scripts/install-deps.sh"
# -O1 keeps the instrumented build and the runs short; -g1 is enough for the reports' stacks.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DQUORREL_SANITIZE=ON -DQUORREL_WERROR=ON -DQUORREL_BUILD_BENCH=OFF
# With them the program made of the window-free libraries alone, which fails when one of them
# needs a window library (cmake/WindowFree.cmake).
cmake --build "$build" --target quorrel_windowfree_tests quorrel_windowfree --parallel "$(nproc)"

# Qt keeps some allocations until the process ends; leaks at exit are not what this run looks for.
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest -L windowfree --output-on-failure --timeout 900 "$@"
