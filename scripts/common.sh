# Shared by run.sh and test.sh: installs the Debian packages that are missing and builds the
# program in build/. Sourced, not run.

# The packages a build and its tests need; run.sh and test.sh add their own.
QUORVEL_BUILD_PACKAGES="cmake g++ make pkg-config libicu-dev libgtest-dev qt6-base-dev
  fonts-ipafont-gothic xdg-utils qt6-translations-l10n help2man"
# A real X server without a screen, and the tools that drive it and take screenshots.
QUORVEL_X_PACKAGES="xvfb xdotool x11-xserver-utils imagemagick"
# The validators of the desktop entry and the AppStream metadata, man for the manual page, and
# dpkg-shlibdeps for the dependencies of the Debian package.
QUORVEL_PACKAGE_PACKAGES="desktop-file-utils appstream dpkg-dev man-db"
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
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
    "${missing[@]}"
}

# Configures and builds into the folder given (build/ by default) with the extra CMake
# arguments given after it.
build_program() {
  local dir=${1:-build}
  shift || true
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="${QUORVEL_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)"
}
