#!/usr/bin/env bash
# Style and static checks. clang-format (.clang-format) over every C++ file of src, tests,
# bench, demo and fuzz: a file that is not formatted fails. clang-tidy (.clang-tidy) over the
# files of src/, with the compile commands of a build: the build folder is the first argument,
# or $QUORREL_BUILD_DIR, or build/; it is configured when it has no compile_commands.json yet.
# Further arguments go to cmake when it configures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${QUORREL_BUILD_DIR:-$root/build}}"
[ $# -gt 0 ] && shift
cd "$root"

status=0

dirs=()
for d in src tests bench demo fuzz; do
  [ -d "$d" ] && dirs+=("$d")
done
echo "clang-format: checking ${dirs[*]}"
if ! find "${dirs[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
    xargs -0 -r clang-format --dry-run --Werror; then
  echo "clang-format: files above are not formatted (bash scripts/format.sh fixes them)." >&2
  status=1
fi

if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > /dev/null
fi
echo "clang-tidy: checking src/ with $build/compile_commands.json"
# Headers are checked through the files that include them (HeaderFilterRegex of .clang-tidy).
if ! run-clang-tidy -p "$build" -quiet -j "$(nproc)" "^$root/src/.*\.cpp\$"; then
  echo "clang-tidy: findings above." >&2
  status=1
fi
exit $status
