# Sourced by ./test, ./run and bench/run: installs the Debian packages the project needs.

BUILD_PACKAGES=(cmake ninja-build g++ googletest libgtest-dev qt6-base-dev libgl-dev
  fonts-dejavu-core fonts-dejavu-extra socat)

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
