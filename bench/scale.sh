#!/usr/bin/env bash
# How the whole road grows with the job: prints the mixed page (text, shapes,
# one small image) 10, 100 and 1000 times (or the counts given) through
# tools/printjob to the simulated printer and shows, per run, the wall time,
# CPU time, system time and peak memory of the whole process.
#   bench/scale.sh [PAGES...]      ORVU_BUILD_DIR picks the build (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${ORVU_BUILD_DIR:-build}
[ -x "$BUILD/bin/printjob" ] || { echo "scale.sh: build first (./make.sh build)" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "scale.sh: needs /usr/bin/time (Debian package time)" >&2; exit 1; }
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10 100 1000)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

job() {
  echo 'document "Scaling job"'
  echo 'color on'
  for ((p = 1; p <= $1; p++)); do
    cat <<PAGE
page
  rect 300 300 4200 200 #1F4E79
  text 320 700 120 #000000 "Mixed page $p: text, shapes and one image"
  text 320 1000 60 #404040 "The quick brown fox jumps over the lazy dog 0123456789"
  line 300 1200 4500 1200 #C00000 8
  polygon fill #70AD47 600,1400 1400,1400 1000,2100
  polygon stroke #ED7D31 2000,1400 3200,1400 3200,2400 2000,2400
  image 3600 1400 300 300
end
PAGE
  done
}

printf '%8s %9s %9s %9s %8s %12s %10s\n' pages wall_s cpu_s sys_s sys_% peak_MiB printer_MB
for n in "${counts[@]}"; do
  job "$n" >"$work/job.txt"
  rm -rf "$work/root" "$work/out.prn"
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" \
    "$BUILD/bin/printjob" --root "$work/root" "$work/job.txt" "$work/out.prn" >"$work/log" 2>&1 ||
    { tail -20 "$work/log"; exit 1; }
  read -r wall user sys rss <"$work/time"
  size=$(stat -c %s "$work/out.prn")
  awk -v n="$n" -v w="$wall" -v u="$user" -v s="$sys" -v r="$rss" -v b="$size" 'BEGIN {
    c = u + s; pct = (c > 0) ? 100 * s / c : 0; printf "%8d %9.2f %9.2f %9.2f %7.1f%% %12.1f %10.2f\n", n, w, c, s, pct, r / 1024, b / 1e6 }'
done
