#!/usr/bin/env bash
# ./make.sh test   install what the build needs, build, run every test
# ./make.sh demo   build and run the main job on the bundled sample
# ./make.sh build  only configure and build
#
# ORVU_BUILD_DIR (default build), ORVU_CMAKE_ARGS (extra cmake arguments),
# ORVU_WERROR=1 (warnings are errors), ORVU_NO_INSTALL=1 (never apt-get).
set -euo pipefail
cd "$(dirname "$0")"

BUILD=${ORVU_BUILD_DIR:-build}
PACKAGES=(cmake ninja-build g++ clang llvm libclang-rt-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev libfreetype-dev
  libjpeg62-turbo-dev libssl-dev liblcms2-dev fonts-dejavu-core)

ensure_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "${ORVU_NO_INSTALL:-0}" != 1 ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "make.sh: installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "make.sh: missing packages: ${missing[*]} (install them, or run as root)" >&2
    return 1
  fi
}

configure() {
  local args=(-S . -B "$BUILD" -G Ninja)
  [ "${ORVU_WERROR:-0}" = 1 ] && args+=(-DORVU_WERROR=ON)
  # shellcheck disable=SC2206
  [ -n "${ORVU_CMAKE_ARGS:-}" ] && args+=(${ORVU_CMAKE_ARGS})
  cmake "${args[@]}" >/dev/null
}

build() {
  ensure_packages
  configure
  cmake --build "$BUILD" -j "$(nproc)"
}

demo() {
  build
  local bin="$BUILD/bin"
  if [ -x "$bin/printjob" ] && [ -f samples/jobs/sample.job ]; then
    local out="$BUILD/demo/sample.prn"
    mkdir -p "$BUILD/demo"
    "$bin/printjob" --root "$BUILD/demo/root" --out "$out" samples/jobs/sample.job
    echo "demo: printer file written to $out"
  elif [ -x "$bin/ddddump" ] && [ -f "$BUILD/samples/models/ORVUC550.DDD" ]; then
    # The sample model, with its linked file and resource strings.
    "$bin/ddddump" "$BUILD/samples/models/ORVUC550.DDD"
  elif [ -x "$bin/hostinfo" ]; then
    "$bin/hostinfo"
  else
    echo "demo: nothing to run yet" >&2
    return 1
  fi
}

case "${1:-}" in
  test)
    build
    ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" --timeout 300
    ;;
  demo) demo ;;
  build) build ;;
  *)
    echo "usage: $0 test|demo|build" >&2
    exit 2
    ;;
esac
