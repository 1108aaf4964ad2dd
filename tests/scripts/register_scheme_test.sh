#!/usr/bin/env bash
# scripts/register-scheme for a checkout whose path holds characters the desktop entry
# format and the shell treat specially: the entry validates, and a link opened through
# it reaches the program unchanged.
set -euo pipefail
source_tree=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The launch as the desktop entry specification describes it: the string value's escapes,
# then the quoted arguments, then the field codes.
launch_per_spec() {
  python3 - "$1" "$2" <<'PY'
import subprocess, sys
entry, link = sys.argv[1], sys.argv[2]
line = next(l for l in open(entry, encoding="utf-8").read().splitlines() if l.startswith("Exec="))
value, i, raw = "", 0, line[len("Exec="):]
while i < len(raw):
    if raw[i] == "\\" and i + 1 < len(raw):
        value += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(raw[i + 1], "\\" + raw[i + 1]); i += 2
    else:
        value += raw[i]; i += 1
args, current, quoted, i, started = [], "", False, 0, False
while i < len(value):
    c = value[i]
    if quoted:
        if c == "\\" and value[i + 1] in '"`$\\': current += value[i + 1]; i += 2; continue
        if c == '"': quoted = False
        else: current += c
    elif c == '"': quoted = started = True
    elif c == " ":
        if started: args.append(current); current, started = "", False
    else: current += c; started = True
    i += 1
if started: args.append(current)
out = []
for a in args:
    if a == "%u": out.append(link); continue
    out.append(a.replace("%%", "%"))
subprocess.run(out, check=True)
PY
}

check_checkout() {
  local checkout=$1 how=$2
  mkdir -p "$checkout/scripts" "$checkout/packaging/linux" "$checkout/assets/images" "$checkout/build/default"
  cp "$source_tree/scripts/register-scheme" "$checkout/scripts/"
  cp "$source_tree/packaging/linux/varno.desktop.in" "$checkout/packaging/linux/"
  cp "$source_tree/assets/images/varno_logo_256.png" "$checkout/assets/images/"
  # A stand-in for the client that notes what it was started with.
  printf '#!/usr/bin/env bash\nprintf "%%s\\n" "$0" "$@" >"$VARNO_STUB_RECORD"\n' >"$checkout/build/default/varno"
  chmod +x "$checkout/build/default/varno"

  "$checkout/scripts/register-scheme" >/dev/null
  local entry="$XDG_DATA_HOME/applications/varno.desktop"
  desktop-file-validate "$entry"
  rm -f "$VARNO_STUB_RECORD"
  local link='varno://settings/general?a=1&b=%20'
  if [ "$how" = gio ]; then
    gio launch "$entry" "$link"
  else
    launch_per_spec "$entry" "$link"
  fi
  for _ in $(seq 50); do [ -s "$VARNO_STUB_RECORD" ] && break; sleep 0.1; done
  local expected
  expected=$(printf '%s\n' "$checkout/build/default/varno" "$link")
  if [ "$(cat "$VARNO_STUB_RECORD" 2>/dev/null)" != "$expected" ]; then
    echo "started as:"; cat "$VARNO_STUB_RECORD" || true; echo "expected:"; echo "$expected"
    grep '^Exec=' "$entry"
    exit 1
  fi
  "$checkout/scripts/register-scheme" --remove >/dev/null
  [ ! -e "$entry" ]
}

export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" HOME="$work/home"
export VARNO_STUB_RECORD="$work/record"
mkdir -p "$HOME"
odd='odd & path | $HOME "quoted" `x` back\slash'
check_checkout "$work/$odd 100%" spec
# GLib's own launcher, as desktops use it (it cannot start programs with a % in their path).
if command -v gio >/dev/null; then
  check_checkout "$work/$odd" gio
fi
echo "1 passed, 0 failed"
