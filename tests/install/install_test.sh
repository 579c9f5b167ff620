#!/usr/bin/env bash
# What the program installs and packages: `cmake --install` puts the program, its menu entry,
# icon, AppStream metadata and manual page in their places; the validators accept the entry and
# the metadata; the .deb made by CPack depends on what the program needs, and the program
# unpacked from it lists the demo catalog exactly as the built one does.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$work/usr" >/dev/null
for file in bin/quorvel-menu share/applications/org.quorvel.menu.desktop \
  share/icons/hicolor/scalable/apps/org.quorvel.menu.svg \
  share/metainfo/org.quorvel.menu.metainfo.xml share/man/man1/quorvel-menu.1; do
  [ -f "$work/usr/$file" ] || fail "not installed: $file"
done
[ -x "$work/usr/bin/quorvel-menu" ] || fail "the program is not executable"
echo "installed: $(cd "$work/usr" && find . -type f | sort | tr '\n' ' ')"

desktop-file-validate "$work/usr/share/applications/org.quorvel.menu.desktop" ||
  fail "desktop-file-validate"
grep -qx 'Name=クオルヴェルメニュー' "$work/usr/share/applications/org.quorvel.menu.desktop" ||
  fail "the menu entry's name"
appstreamcli validate --no-net "$work/usr/share/metainfo/org.quorvel.menu.metainfo.xml" ||
  fail "appstreamcli validate"
# Whole outputs are read before they are searched: grep -q would close the pipe early, and
# pipefail would count the writer's broken pipe as a failure.
manual=$(man -l "$work/usr/share/man/man1/quorvel-menu.1" 2>/dev/null)
grep -q -- '--search KEYWORD' <<<"$manual" || fail "the manual page does not show the options"
for command in --check --make-catalog --utf8 --force; do
  grep -q -- "$command" <<<"$manual" || fail "the manual page does not show $command"
done

mkdir "$work/package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >/dev/null
deb=$(ls "$work/package"/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in xdg-utils fonts-ipafont-gothic libqt6widgets6 libicu72; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "the package does not depend on $needed"
done
contents=$(dpkg-deb -c "$deb")
grep -q './usr/share/applications/org.quorvel.menu.desktop' <<<"$contents" ||
  fail "the package holds no menu entry"

dpkg -x "$deb" "$work/root"
"$work/root/usr/bin/quorvel-menu" --list "$source/examples/demo" >"$work/installed.txt"
"$build/window/quorvel-menu" --list "$source/examples/demo" >"$work/built.txt"
[ "$(wc -l <"$work/installed.txt")" = 8 ] || fail "the installed program listed $(wc -l <"$work/installed.txt") lines"
cmp -s "$work/installed.txt" "$work/built.txt" || fail "the installed program lists other lines"
echo "ok: installed, validated, packaged; the packaged program lists the demo's 8 groups"
