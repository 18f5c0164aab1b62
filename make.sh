#!/usr/bin/env bash
# ./make.sh test   install what the build needs, build, run every test
# ./make.sh demo   build and run the main job on the bundled sample
# ./make.sh build  only configure and build
# ./make.sh fuzz [SECONDS]  build the fuzz targets (clang, build-fuzz) and run
#                  every one for SECONDS (default 600), keeping new corpus
#                  entries in tests/fuzz/corpus/ and crashes in tests/fuzz/crashes/
# ./make.sh bench  build, then run every benchmark (ORVU_BENCH_ARGS are passed on)
#
# ORVU_BUILD_DIR (default build), ORVU_CMAKE_ARGS (extra cmake arguments),
# ORVU_WERROR=1 (warnings are errors), ORVU_NO_INSTALL=1 (never apt-get),
# ORVU_JOBS (parallel build jobs, default all cores). ccache is used when present.
set -euo pipefail
cd "$(dirname "$0")"

BUILD=${ORVU_BUILD_DIR:-build}
# One package a line, so that additions side by side merge cleanly.
PACKAGES=(
  cmake
  ninja-build
  g++
  clang
  llvm
  libclang-rt-dev
  pkg-config
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  libsqlite3-dev
  libfreetype-dev
  libjpeg62-turbo-dev
  libssl-dev
  liblcms2-dev
  fonts-dejavu-core
  fonts-liberation
  time
  libpng-dev
  ghostscript
)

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
  if command -v ccache >/dev/null; then
    args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  # shellcheck disable=SC2206
  [ -n "${ORVU_CMAKE_ARGS:-}" ] && args+=(${ORVU_CMAKE_ARGS})
  cmake "${args[@]}" >/dev/null
}

build() {
  ensure_packages
  configure
  cmake --build "$BUILD" -j "${ORVU_JOBS:-$(nproc)}"
}

demo() {
  build
  local out="$BUILD/demo/sample.prn"
  rm -rf "$BUILD/demo"
  mkdir -p "$BUILD/demo"
  # The sample job through the whole driver set to the simulated printer;
  # the host root (registry, driver directory, spool) stays for a look.
  "$BUILD/bin/printjob" --root "$BUILD/demo/root" samples/jobs/sample.job "$out"
  echo "demo: what reached the printer, $out:"
  # Its readable parts: the PJL wrapper, the ZJCL header, the stream header
  # (sed reads to the end, so the pipe is never cut short under pipefail).
  strings -n 6 "$out" | sed -n '1,/HP-PCL XL/p'
  # What the stream prints, read back by the project's PCL XL reader.
  "$BUILD/bin/xlread" "$out"
}

fuzz() {
  ensure_packages
  local secs=${1:-600}
  BUILD=${ORVU_FUZZ_BUILD_DIR:-build-fuzz}
  # Everything, not just the targets: some run over the sample model and
  # the modules it binds, which the build makes.
  export CC=clang CXX=clang++
  ORVU_CMAKE_ARGS="-DORVU_FUZZ=ON ${ORVU_CMAKE_ARGS:-}" configure
  cmake --build "$BUILD" -j "${ORVU_JOBS:-$(nproc)}"
  tests/fuzz/run.sh campaign "$secs" "$BUILD"
}

case "${1:-}" in
  fuzz) fuzz "${2:-600}" ;;
  test)
    build
    ctest --test-dir "$BUILD" --output-on-failure -j "${ORVU_JOBS:-$(nproc)}" --timeout 300
    ;;
  demo) demo ;;
  bench)
    build
    shopt -s nullglob
    for b in "$BUILD"/bin/*_bench; do
      echo "== $(basename "$b")"
      # shellcheck disable=SC2086
      "$b" ${ORVU_BENCH_ARGS:-}
    done
    ;;
  build) build ;;
  *)
    echo "usage: $0 test|demo|build|bench" >&2
    exit 2
    ;;
esac
