#!/usr/bin/env bash
# Applies clang-format (.clang-format at the root) in place to every C++ file of src, tests,
# bench, demo and fuzz.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
dirs=()
for d in src tests bench demo fuzz; do
  [ -d "$d" ] && dirs+=("$d")
done
find "${dirs[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z | xargs -0 -r clang-format -i
