# Shared by the set-up scripts: messages, failure, and the Debian packages that the tool needs.

REPO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$REPO_ROOT/build}
PROGRAM_DIR=$BUILD_DIR/app
PROGRAM=$PROGRAM_DIR/BlobInsertTest

say() { printf '==> %s\n' "$*"; }
die() { printf 'error: %s\n' "$*" >&2; exit 1; }

PACKAGES=(
  cmake g++ make
  qt6-base-dev libgl-dev
  firebird3.0-server firebird-dev libfbclient2 firebird3.0-utils
  libgtest-dev
  # The runner's command line: its options, --help and --config, declared once.
  libcli11-dev
  # The runner's manual page, made from its --help and --version.
  help2man
  fonts-ipafont-gothic
  # The settings reader's fuzz test: clang with its libFuzzer runtime.
  clang libclang-rt-14-dev
)

# Installs whichever of PACKAGES is not installed yet; does nothing when all are there.
install_packages() {
  local missing=()
  for package in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    say "all Debian packages present"
    return
  fi
  [ "$(id -u)" -eq 0 ] || die "packages missing (${missing[*]}); run this command as root to install them"
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null || die "apt-get update failed"
  apt-get install -y -q "${missing[@]}" >/dev/null || die "apt-get install ${missing[*]} failed"
}

# build [FOLDER [CMAKE ARGUMENTS...]]: configures and builds the project, by default in $BUILD_DIR.
build() {
  local folder=${1:-$BUILD_DIR}
  shift || true
  say "building in $folder"
  cmake -S "$REPO_ROOT" -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null ||
    die "cmake configuration failed"
  cmake --build "$folder" -j"$(nproc)" || die "build failed"
}
