#!/usr/bin/env bash
# Installs what is missing, configures and builds into build/ (or $QUORREL_BUILD_DIR).
# Warnings are errors, so a change that brings one in fails here and in CI alike; pass
# -DQUORREL_WERROR=OFF to build anyway. Everything is built, quorrel_windowfree too: configuring
# and building fail when a library below the window links a window library (cmake/WindowFree.cmake).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORREL_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORREL_WERROR=ON "$@"
cmake --build "$build" --parallel "$(nproc)"
