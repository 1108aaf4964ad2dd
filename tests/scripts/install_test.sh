#!/usr/bin/env bash
# An installation to a temporary prefix, as `cmake --install` makes it and the Debian
# package carries it: the program with its desktop entry, icons, AppStream metadata,
# spelling dictionaries and manual page, each valid; and the installed program points
# the web engine at the installed dictionaries.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
work=$(mktemp -d)
client=""
cleanup() {
  if [ -n "$client" ]; then
    { kill -KILL "$client" && wait "$client"; } 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

prefix="$work/prefix"
share="$prefix/share"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

for file in bin/varno share/applications/varno.desktop share/metainfo/app.varno.Varno.metainfo.xml \
            share/icons/hicolor/scalable/apps/varno.svg share/man/man1/varno.1.gz \
            share/doc/varno/copyright share/doc/varno/changelog.gz; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done

# The icon at each size desktops ask for, of that size.
for size in 48 64 128 256; do
  icon="$share/icons/hicolor/${size}x${size}/apps/varno.png"
  found=$(python3 -c 'import struct, sys
data = open(sys.argv[1], "rb").read(24)
print("%dx%d" % struct.unpack(">II", data[16:24]) if data[:8] == b"\x89PNG\r\n\x1a\n" else "not a PNG")' "$icon" 2>&1) ||
    found="missing"
  [ "$found" = "${size}x${size}" ] || fail "icon ${size}x${size}: $found"
done

# Every dictionary the build converted, and each named in the copyright file with the
# package it comes from.
dictionaries="$share/varno/qtwebengine_dictionaries"
built=$(cd "$build/qtwebengine_dictionaries" && ls -- *.bdic 2>/dev/null | sort || true)
installed=$(cd "$dictionaries" 2>/dev/null && ls -- *.bdic 2>/dev/null | sort || true)
[ -n "$built" ] || fail "the build converted no dictionary"
[ "$built" = "$installed" ] || fail "installed dictionaries: [$installed], converted: [$built]"
hunspell=$(grep -o '^======== [^:]*\.dic' "$share/doc/varno/copyright" | wc -l)
[ "$hunspell" -ge "$(echo "$built" | wc -w)" ] ||
  fail "the copyright file covers $hunspell Hunspell dictionaries of $(echo "$built" | wc -w)"

# The metadata as software centres and desktops read it; its newest release is this
# version.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
appstreamcli validate --no-net "$share/metainfo/app.varno.Varno.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/appstream.log")"
release=$(grep -o '<release version="[^"]*"' "$share/metainfo/app.varno.Varno.metainfo.xml" | head -1)
[ "$release" = "<release version=\"$version\"" ] || fail "newest release in the metainfo: $release, not $version"
desktop-file-validate "$share/applications/varno.desktop" || fail "desktop-file-validate"
warnings=$(man --warnings -l "$share/man/man1/varno.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page: $warnings"

# The installed program, away from the build: no session, no service to reach. Once its
# login screen is painted it starts the web engine, pointed at the installed dictionaries.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" LOCALAPPDATA="$work/data"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QTWEBENGINE_DICTIONARIES_PATH DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen VARNO_SERVICE_ORIGIN=http://127.0.0.1:9 QT_LOGGING_RULES="varno.web.debug=true"
"$prefix/bin/varno" >"$work/client.log" 2>&1 &
client=$!
pointed=""
for _ in $(seq 600); do
  grep -q 'spelling dictionaries in' "$work/client.log" && { pointed=$(grep -m1 'spelling dictionaries in' "$work/client.log"); break; }
  kill -0 "$client" 2>/dev/null || break
  sleep 0.2
done
case "$pointed" in
  *"\"$dictionaries\""*) ;;
  *) fail "the installed program did not point the engine at $dictionaries:"; tail -20 "$work/client.log" ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "1 passed, 0 failed"
