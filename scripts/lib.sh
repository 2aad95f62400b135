# shellcheck shell=bash
# Shared helpers for scripts/run, scripts/test and scripts/bench.
# Source it; it is not meant to be executed on its own.
#
# After sourcing, the current directory is the repository root and
# DW_CALLER_PWD holds the directory the script was started from.
#
# Environment knobs:
#   DRIFTWOOD_SETUP_DRY_RUN=1  report missing packages and the install
#                              command, but install nothing.

# shellcheck disable=SC2034  # used by the scripts that source this file
DW_CALLER_PWD=$PWD
DW_ROOT=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd -P)
cd -- "$DW_ROOT" || exit 1

export DEBIAN_FRONTEND=noninteractive

# Debian packages needed to configure, build, test and benchmark.
DW_PACKAGES=(
  cmake ninja-build g++ clang pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev libsqlite3-dev libcli11-dev
)

dw_nproc() {
  nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2
}

dw_section() {
  printf '\n==> %s\n' "$*"
}

dw_note() {
  printf 'note: %s\n' "$*"
}

dw_die() {
  printf 'error: %s\n' "$*" >&2
  exit 1
}

# Prints the packages among "$@" that are not installed, one per line.
dw_missing_packages() {
  local pkg status
  for pkg in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    if [[ $status != *"install ok installed"* ]]; then
      printf '%s\n' "$pkg"
    fi
  done
}

dw_apt_lists_empty() {
  local f
  for f in /var/lib/apt/lists/*_Packages*; do
    [[ -e $f ]] && return 1
  done
  return 0
}

# Makes sure the given Debian packages (default: DW_PACKAGES) are installed.
# As root, installs what is missing; otherwise exits with instructions.
# shellcheck disable=SC2120  # arguments are optional
dw_ensure_packages() {
  local -a wanted missing
  if (($# > 0)); then wanted=("$@"); else wanted=("${DW_PACKAGES[@]}"); fi

  if ! command -v dpkg-query >/dev/null 2>&1; then
    dw_note "dpkg-query not found (not a Debian system?); skipping the package check."
    dw_note "make sure these are installed: ${wanted[*]}"
    return 0
  fi

  mapfile -t missing < <(dw_missing_packages "${wanted[@]}")
  ((${#missing[@]} == 0)) && return 0

  local cmd="apt-get install -y --no-install-recommends ${missing[*]}"
  if [[ ${DRIFTWOOD_SETUP_DRY_RUN:-0} == 1 ]]; then
    dw_note "missing packages: ${missing[*]}"
    dw_note "dry run; would run: $cmd"
    return 0
  fi

  if [[ $(id -u) -ne 0 ]]; then
    {
      printf 'error: missing packages: %s\n' "${missing[*]}"
      printf 'install them with:\n  sudo %s\n' "$cmd"
      printf '(or run this script as root to install them automatically)\n'
    } >&2
    exit 1
  fi

  dw_section "installing: ${missing[*]}"
  local updated=0
  if dw_apt_lists_empty; then
    apt-get update || dw_die "apt-get update failed"
    updated=1
  fi
  if ! apt-get install -y --no-install-recommends "${missing[@]}" </dev/null; then
    ((updated)) && dw_die "could not install: ${missing[*]}"
    dw_note "install failed; refreshing the package lists and retrying"
    apt-get update || dw_die "apt-get update failed"
    apt-get install -y --no-install-recommends "${missing[@]}" </dev/null ||
      dw_die "could not install: ${missing[*]}"
  fi

  mapfile -t missing < <(dw_missing_packages "${missing[@]}")
  ((${#missing[@]} == 0)) || dw_die "still missing after install: ${missing[*]}"
}

dw_setup() {
  dw_section "set-up"
  dw_ensure_packages "${DW_PACKAGES[@]}"
  echo "packages ok"
}

# Directory of a configure preset (kept in step with CMakePresets.json).
dw_build_dir() {
  printf '%s/build/%s\n' "$DW_ROOT" "$1"
}

# Configures the given preset unless its build tree is already configured
# with the same preset file. Ninja re-runs CMake by itself whenever
# CMakeLists.txt changes or sources are added/removed, so this only has to
# catch a new or changed CMakePresets.json and a missing/broken build tree.
dw_configure() {
  local preset=$1 dir stamp want
  dir=$(dw_build_dir "$preset")
  stamp=$dir/.driftwood-configure
  want="preset=$preset presets=$(sha256sum CMakePresets.json | cut -d' ' -f1)"

  if [[ -f $dir/build.ninja && -f $dir/CMakeCache.txt && -f $stamp &&
        $(<"$stamp") == "$want" ]]; then
    return 0
  fi

  local -a fresh=()
  # A cache from another preset, compiler or generator cannot be reused.
  [[ -f $dir/CMakeCache.txt ]] && fresh=(--fresh)
  rm -f -- "$stamp"
  cmake --preset "$preset" "${fresh[@]}" || return 1
  printf '%s' "$want" >"$stamp"
}

# Builds a preset; extra arguments go to `cmake --build` (e.g. --target X).
dw_build() {
  local preset=$1
  shift
  dw_configure "$preset" || return 1
  cmake --build --preset "$preset" "$@"
}

# True if the configured build tree of the preset has the given target.
dw_has_target() {
  local dir
  dir=$(dw_build_dir "$1")
  ninja -C "$dir" -t targets all 2>/dev/null | grep -q "^$2: "
}
