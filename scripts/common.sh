# Shared by run.sh and test.sh: installs the Debian packages that are missing and builds the
# program in build/. Sourced, not run.

# The packages a build and its tests need; run.sh and test.sh add their own. The SVG plugin
# draws the window's icon; fontconfig tells the window's fonts by any of their names.
QUORVEL_BUILD_PACKAGES="cmake g++ make pkg-config libicu-dev libgtest-dev qt6-base-dev
  libfontconfig-dev libqt6svg6 fonts-ipafont-gothic xdg-utils qt6-translations-l10n"
# A real X server without a screen, the tools that drive it and take screenshots, a window
# manager and the tools that read what it sets, and the accessibility bus with its Python
# client; FUSE and its library, for the slow network share the tests mount.
QUORVEL_X_PACKAGES="xvfb xdotool x11-xserver-utils imagemagick openbox wmctrl x11-utils
  dbus dbus-x11 at-spi2-core gir1.2-atspi-2.0 python3-gi python3-pyatspi fuse3 libfuse3-dev"
# What CPack needs to make the Debian package: `file` and dpkg-shlibdeps (dpkg-dev).
QUORVEL_DEB_PACKAGES="file dpkg-dev"
# The validators of the desktop entry, the AppStream metadata, the catalog's file type and the
# package, man for the manual page and the Japanese locale it is read in.
QUORVEL_PACKAGE_PACKAGES="$QUORVEL_DEB_PACKAGES desktop-file-utils appstream shared-mime-info
  lintian man-db locales"
# Debian's SKK dictionary, which the romaji search reads at run time; the tests run against it
# once besides their own small dictionary.
QUORVEL_TEST_PACKAGES="skkdic"
# clang's libFuzzer and sanitizer runtimes, for the fuzzer of the catalog reader.
QUORVEL_FUZZ_PACKAGES="clang libfuzzer-14-dev libclang-rt-14-dev"

# Installs every package named that is not installed yet, with sudo when not root.
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing the missing Debian packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q \
    -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
}

# Generates the locale named (ja_JP.UTF-8) when it is not there yet, with sudo when not root.
ensure_locale() {
  local name=$1
  locale -a | grep -qix "${name/UTF-8/utf8}" && return 0
  echo "Generating the locale $name"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" sed -i "s/^# *\($name \)/\1/" /etc/locale.gen
  "${sudo[@]}" locale-gen >/dev/null
}

# Configures and builds into the folder given (build/ by default) with the extra CMake
# arguments given after it.
build_program() {
  local dir=${1:-build}
  shift || true
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="${QUORVEL_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)"
}
