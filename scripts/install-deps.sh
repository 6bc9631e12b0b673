#!/usr/bin/env bash
# Installs, when missing, every Debian package that the build, the tests, the benchmarks
# (bench/window_vs_terminal.sh: Xvfb and xdotool), the demo, the style checks (scripts/lint.sh, scripts/format.sh), the fuzzers
# (scripts/fuzz.sh: clang 15 with libFuzzer) and the install test's validators of the desktop
# files and of the service unit need. Safe to run
# again: packages already present are skipped.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
  libqt6sql6-sqlite libqt6sql6-psql libqt6opengl6-dev libgl-dev
  libpq-dev libsqlite3-dev
  postgresql
  qt6-qpa-plugins
  libcpp-httplib-dev libssl-dev zlib1g-dev
  qtkeychain-qt6-dev libsecret-1-0
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool dbus-x11 tinyproxy
  dbus-daemon gnome-keyring libsecret-tools
  python3 fonts-dejavu-core
  desktop-file-utils appstream systemd
  clang-format clang-tidy
  clang-15 libfuzzer-15-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && { echo "All build packages present."; exit 0; }

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
