# Sourced by ./test, ./run and bench/run: installs the Debian packages the project needs.

# Building and running (rsvg-convert draws the icon's PNG sizes).
BUILD_PACKAGES=(cmake ninja-build g++ googletest libgtest-dev qt6-base-dev libgl-dev zlib1g-dev
  fonts-dejavu-core fonts-dejavu-extra libfontconfig-dev socat librsvg2-bin
  liblua5.4-dev libpcre2-dev)
# ./test beyond the build: the distribution's default clang with its fuzzer run-time, and the
# tools that build the Debian package and check the desktop entry, metainfo and manual page;
# clang-format for the format check.
# And the end-to-end check of the real program under a window manager (tests/e2e).
# ser2net serves a socat pseudo-terminal on the loopback address for the tests and benchmarks of
# ports on other machines. A font with CJK characters, for the pane's wide characters. The
# accessibility bus and a screen reader's Python bindings, on a private D-Bus session, read the
# running program as a screen reader does (tests/e2e/screen_reader.sh). lrzsz is the other end of
# the file transfer tests and benchmarks.
TEST_PACKAGES=(clang clang-format libclang-rt-dev dpkg-dev file desktop-file-utils appstream man-db
  xvfb openbox xdotool x11-utils imagemagick ser2net fonts-droid-fallback
  dbus at-spi2-core python3-pyatspi libmodbus-dev pkg-config
  lrzsz)

ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  if [ -z "${VOVAREDU_APT_UPDATED:-}" ]; then
    apt-get update -qq
    export VOVAREDU_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}
