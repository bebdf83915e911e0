#!/usr/bin/env bash
# check-package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/sirtan-console_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "no package made"
echo "package: $(basename "$deb")"

dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/files"
expected=(
  ./usr/bin/sirtanpult ./usr/bin/devsim ./usr/bin/sirtan-post
  ./usr/lib/sirtan/libkeypulse.so ./usr/lib/sirtan/libsirtanwinmsg.so
  ./usr/share/sirtan/sounds/sirena.wav ./usr/share/sirtan/sounds/100.wav
  ./usr/share/applications/sirtan.desktop ./usr/share/icons/hicolor/scalable/apps/sirtan.svg
)
[ -x "$build/bin/schemafix" ] && expected+=(./usr/bin/schemafix)
for f in "${expected[@]}"; do
  grep -qx -- "$f" "$work/files" || fail "$f missing from the package"
done

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version) != $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for d in libqt6widgets6 libfbclient2 libasound2 firebird3.0-server-core libqt6gui6; do
  grep -q "$d" <<<"$depends" || fail "dependency $d not declared"
done

dpkg-deb -x "$deb" "$work/root"
# No display, no program folder of its own: --version and --help answer and exit.
out=$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/home" \
        "$work/root/usr/bin/sirtanpult" --version) || fail "--version failed"
grep -q "$version" <<<"$out" || fail "--version said: $out"
help=$(env -u DISPLAY HOME="$work/home" "$work/root/usr/bin/sirtanpult" --help) || fail "--help failed"
grep -q -- "--version" <<<"$help" || fail "--help said: $help"
[ ! -e "$work/home/.local/share/sirtan/sirtan.gdb" ] || fail "--version touched the program folder"
echo "ok"
