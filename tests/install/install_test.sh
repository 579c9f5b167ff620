#!/usr/bin/env bash
# What the program installs and packages: `cmake --install` puts the program, its window's
# module, its menu entry,
# icon, AppStream metadata, catalog file type and manual page in their places; the validators
# accept the entry and the metadata, shared-mime-info knows the catalog by its name, and the
# manual page renders without a warning in English and Japanese locales; the .deb made by CPack
# depends on what the program needs, lintian finds no error in it, and the program unpacked
# from it lists the demo catalog exactly as the built one does.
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
for file in bin/quorvel-menu libexec/quorvel-menu/quorvel-menu-window.so \
  share/applications/org.quorvel.menu.desktop \
  share/icons/hicolor/scalable/apps/org.quorvel.menu.svg \
  share/metainfo/org.quorvel.menu.metainfo.xml share/mime/packages/org.quorvel.menu.xml \
  share/man/man1/quorvel-menu.1.gz share/doc/quorvel-menu/copyright \
  share/doc/quorvel-menu/changelog.gz; do
  [ -f "$work/usr/$file" ] || fail "not installed: $file"
done
[ -x "$work/usr/bin/quorvel-menu" ] || fail "the program is not executable"
echo "installed: $(cd "$work/usr" && find . -type f | sort | tr '\n' ' ')"

desktop-file-validate "$work/usr/share/applications/org.quorvel.menu.desktop" ||
  fail "desktop-file-validate"
grep -qx 'Name=クオルヴェルメニュー' "$work/usr/share/applications/org.quorvel.menu.desktop" ||
  fail "the menu entry's name"
entry=$work/usr/share/applications/org.quorvel.menu.desktop
grep -qx 'StartupWMClass=quorvel-menu' "$entry" || fail "the menu entry names no window class"
grep -qx 'MimeType=application/x-quorvel-catalog;' "$entry" || fail "the menu entry opens no catalog"
appstreamcli validate --no-net "$work/usr/share/metainfo/org.quorvel.menu.metainfo.xml" ||
  fail "appstreamcli validate"

# The catalog, by its name alone, is of the menu's type, before text/csv.
update-mime-database "$work/usr/share/mime" >/dev/null 2>&1 || fail "update-mime-database"
grep -qx '60:application/x-quorvel-catalog:quorvelitiran.csv' "$work/usr/share/mime/globs2" ||
  fail "shared-mime-info does not know the catalog: $(grep -i quorvel "$work/usr/share/mime/globs2")"

# The manual page renders without a warning, with all its sections, in both locales. Whole
# outputs are read before they are searched: grep -q would close the pipe early, and pipefail
# would count the writer's broken pipe as a failure.
page=$work/usr/share/man/man1/quorvel-menu.1.gz
for locale in C.UTF-8 ja_JP.UTF-8; do
  locale -a | grep -qix "${locale/UTF-8/utf8}" || fail "the locale $locale is not installed"
  warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings under $locale: $warnings"
  manual=$(LC_ALL=$locale MANWIDTH=80 man -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'CATALOG FORMAT' FILES 'EXIT STATUS'; do
    grep -qx "$section" <<<"$manual" || fail "the manual page has no $section under $locale"
  done
  # One usage a line, and the catalog's name never broken.
  grep -qx '       quorvel-menu --search KEYWORD \[--romaji\] \[FOLDER\]' <<<"$manual" ||
    fail "the usage lines of the manual page under $locale"
  grep -q 'quorvelitiran\.csv' <<<"$manual" || fail "the catalog's name is broken under $locale"
  for command in --check --make-catalog --utf8 --force; do
    grep -q -- "$command" <<<"$manual" || fail "the manual page does not show $command"
  done
done

mkdir "$work/package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >/dev/null
deb=$(ls "$work/package"/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in xdg-utils fonts-ipafont-gothic libqt6svg6 libqt6widgets6 libicu72; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "the package does not depend on $needed"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = "fcitx5-frontend-qt6 | ibus, qt6-translations-l10n, skkdic" ] ||
  fail "the package recommends $(dpkg-deb -f "$deb" Recommends)"
[ "$(dpkg-deb -f "$deb" Suggests)" = "qt6-wayland" ] || fail "the package suggests no qt6-wayland"
description=$(dpkg-deb -f "$deb" Description)
[[ "$description" != *";"* ]] || fail "the description holds a ';'"
# lintian prints its tags and fails on any error. Its note that it runs as root is no tag.
status=0
lint=$(lintian --fail-on error "$deb" 2>&1) || status=$?
lint=$(grep -v 'running with root privileges' <<<"$lint" || true)
echo "lintian: ${lint:-no tags}"
[ "$status" = 0 ] || fail "lintian reports errors (status $status)"
contents=$(dpkg-deb -c "$deb")
grep -q './usr/share/applications/org.quorvel.menu.desktop' <<<"$contents" ||
  fail "the package holds no menu entry"

dpkg -x "$deb" "$work/root"
"$work/root/usr/bin/quorvel-menu" --list "$source/examples/demo" >"$work/installed.txt"
"$build/window/quorvel-menu" --list "$source/examples/demo" >"$work/built.txt"
[ "$(wc -l <"$work/installed.txt")" = 8 ] || fail "the installed program listed $(wc -l <"$work/installed.txt") lines"
cmp -s "$work/installed.txt" "$work/built.txt" || fail "the installed program lists other lines"
# The window opens from the package too, its module found where the package put it: on the
# offscreen platform it stays open until it is stopped.
status=0
QT_QPA_PLATFORM=offscreen timeout 3 "$work/root/usr/bin/quorvel-menu" "$source/examples/demo" \
  2>"$work/window.txt" || status=$?
[ "$status" = 124 ] ||
  fail "the packaged program's window did not stay open (status $status): $(cat "$work/window.txt")"
echo "ok: installed, validated, packaged; the packaged program lists the demo's 8 groups and" \
  "opens its window"
