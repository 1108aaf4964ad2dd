#!/usr/bin/env bash
# The Debian package as `cpack -G DEB` builds it passes Debian's package checker with no
# error and no warning; its program is stripped, the debugging information in the
# -dbgsym package; it recommends what the client uses when it is there.
# Usage: debian_package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  exit 1
}
deb=$(ls "$work"/out/varno_*.deb)
dbgsym=$(ls "$work"/out/varno-dbgsym_*.ddeb 2>/dev/null || true)

lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>"$work/lintian.err" ||
  fail "lintian: $(cat "$work/lintian.log" "$work/lintian.err")"

dpkg-deb -x "$deb" "$work/root"
sections=$(readelf -S --wide "$work/root/usr/bin/varno" | grep -Ec '\.(debug_[a-z]+|symtab)\b' || true)
[ "$sections" -eq 0 ] || fail "the packaged program keeps $sections debugging or symbol sections"
if [ -z "$dbgsym" ]; then
  fail "no debugging information package"
else
  dpkg-deb -c "$dbgsym" | grep -q '/usr/lib/debug/.build-id/.*\.debug$' ||
    fail "the debugging information package holds no .build-id file"
fi

recommends=$(dpkg-deb -f "$deb" Recommends)
for wanted in gnome-keyring qt6-wayland; do
  [[ "$recommends" == *"$wanted"* ]] || fail "Recommends: $recommends lacks $wanted"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "1 passed, 0 failed"
