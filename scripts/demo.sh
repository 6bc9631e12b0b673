#!/usr/bin/env bash
# Builds Quorrel, starts the demo site with a small community on a free port of 127.0.0.1 and
# opens the program against it; the site stops when the program ends. Arguments go to the demo
# site (see build/demo/quorrel-demo-site --help), e.g. `bash scripts/demo.sh --closed`.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORREL_BUILD_DIR:-$root/build}"

bash "$root/scripts/build.sh"

coproc SITE { exec "$build/demo/quorrel-demo-site" --albums 4 --topics 4 --comments 12 --posts 10 \
  --portion 5 --portion-delay-ms 300 "$@"; }
site_pid=$SITE_PID
trap 'kill -TERM "$site_pid" 2>/dev/null || true; wait "$site_pid" 2>/dev/null || true' EXIT

port=""
read -r -t 30 port <&"${SITE[0]}" || true
if [ -z "$port" ]; then
  echo "The demo site did not start." >&2
  exit 1
fi

export QUORREL_SITE="http://127.0.0.1:$port/"

# A first start gets the demo community filled in, so "Собрать" runs it right away. An existing
# tools.ini (the user's own settings) is left as it is.
settings="$build/src/app/tools.ini"
if [ ! -e "$settings" ] && [[ " $* " != *" --group-name "* ]]; then
  printf '[param]\r\ngroup=club1\r\nsleep=500\r\nwithcity=1\r\nwithalbums=1\r\nwithtopics=1\r\n' > "$settings"
  chmod 600 "$settings"
fi
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: the program's window needs one (or run under xvfb-run -a)." >&2
fi
echo "Demo site: $QUORREL_SITE"
echo "Community: club1   sign-in: demo@example.com / demo"
"$build/src/app/quorrel"
