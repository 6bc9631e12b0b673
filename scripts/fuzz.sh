#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang 15, the address and undefined-behaviour
# sanitizers into build-fuzz/ (or $QUORREL_BUILD_DIR-fuzz) and runs each one for SECONDS
# (default 60). Each target's corpus lives in the build folder, seeded from fuzz/seeds/<target>/;
# crash inputs are left in <build>/crashes/<target>/. Fails when any target crashes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORREL_BUILD_DIR:-$root/build}-fuzz"
seconds="${1:-60}"
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-15 \
  -DQUORREL_FUZZ=ON -DQUORREL_BUILD_TESTS=OFF -DQUORREL_BUILD_BENCH=OFF
nice cmake --build "$build" --parallel "$(nproc)"

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
status=0
failed=()
for target in "$build"/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name="$(basename "$target")"
  name="${name#fuzz_}"
  corpus="$build/corpus/$name"
  crashes="$build/crashes/$name"
  mkdir -p "$corpus" "$crashes"
  [ -d "$root/fuzz/seeds/$name" ] && cp -n "$root/fuzz/seeds/$name"/* "$corpus"/ 2>/dev/null || true
  echo "== fuzz_$name: ${seconds}s"
  # One job per target: the machine's other core stays for whatever else runs.
  if ! nice "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=25 -print_final_stats=1 \
      -artifact_prefix="$crashes/" "$corpus" 2>"$build/fuzz-$name.log"; then
    status=1
    failed+=("$name")
    grep -E 'ERROR|runtime error|fuzz check failed|SUMMARY|Test unit written' "$build/fuzz-$name.log" >&2 || true
  fi
  grep -E '^#[0-9]+.*DONE|^stat::number_of_executed_units|^stat::average_exec_per_sec' "$build/fuzz-$name.log" || true
done
if [ $status -ne 0 ]; then
  echo "fuzz: crashes in ${failed[*]} (inputs under $build/crashes/, logs $build/fuzz-*.log)" >&2
fi
exit $status
