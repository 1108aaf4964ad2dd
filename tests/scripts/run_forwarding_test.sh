#!/usr/bin/env bash
# The README's forwarding example against the client that scripts/run started: a later
# start from another terminal hands its link to that client and ends with 0. The build
# is the one ctest runs (VARNO_BUILD_DIR), whichever preset made it.
set -euo pipefail
tree=$(cd "$(dirname "$0")/../.." && pwd)
cd "$tree"
export VARNO_BUILD_DIR=${VARNO_BUILD_DIR:-$tree/build/default}
if [ ! -x "$VARNO_BUILD_DIR/varno" ] || [ ! -x "$VARNO_BUILD_DIR/tools/dev-service/varno-dev-service" ]; then
  echo "the build $VARNO_BUILD_DIR has no client or stand-in service"
  exit 1
fi
work=$(mktemp -d)
runner=""
cleanup() {
  [ -n "$runner" ] && kill -TERM -- "-$runner" 2>/dev/null || true
  sleep 0.5
  [ -n "$runner" ] && kill -KILL -- "-$runner" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The terminal of a user: a runtime folder of its own, no session bus, no display.
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export HOME="$work/home" LOCALAPPDATA="$work/data"
mkdir -p "$HOME"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen VARNO_DEV_PORT=$((20000 + RANDOM % 20000))

setsid bash scripts/run >"$work/run.log" 2>&1 &
runner=$!
for _ in $(seq 300); do
  [ -S "$XDG_RUNTIME_DIR/varno-client.socket" ] && break
  kill -0 "$runner" 2>/dev/null || break
  sleep 0.2
done
if [ ! -S "$XDG_RUNTIME_DIR/varno-client.socket" ]; then
  echo "the client that scripts/run started listens elsewhere (or did not start):"
  tail -20 "$work/run.log"
  exit 1
fi

rc=0
timeout 20 "$VARNO_BUILD_DIR/varno" 'varno://settings/general' >"$work/later.log" 2>&1 || rc=$?
if [ "$rc" -ne 0 ]; then
  echo "the later start ended with $rc:"
  cat "$work/later.log"
  exit 1
fi
echo "1 passed, 0 failed"
