#!/usr/bin/env bash
# How the whole road grows with the job: prints the mixed page (text, shapes,
# one small image) 10, 100 and 1000 times (or the counts given) through
# tools/printjob to the simulated printer and shows, per run, the wall time,
# CPU time, system time and peak memory of the whole process, and then the
# road's own CPU and system time: the whole less the simulated printer's
# thread (its socket reads and file writes, which on a desk are the
# printer's, not the computer's). A 10,000-page run needs some 5 GB of free
# disk (the script says so when it has not).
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

# The mixed page (bench/mixed.page, its number at @N@) n times.
job() {
  echo 'document "Scaling job"'
  echo 'color on'
  awk -v n="$1" '{ line[NR] = $0 } END {
    for (p = 1; p <= n; p++) for (i = 1; i <= NR; i++) { l = line[i]; gsub(/@N@/, p, l); print l } }' bench/mixed.page
}

printf '%8s %9s %9s %9s %8s %12s %10s %10s | %9s %9s %9s %9s %8s\n' pages wall_s cpu_s sys_s sys_% peak_MiB \
  printer_MB pages/cpu_s prn_cpu_s prn_sys_s road_cpu road_sys road_sys%
for n in "${counts[@]}"; do
  # While the job despools, its spool file and the printer's file (some
  # 156 KB a page each) are both on disk: refuse a run that cannot fit.
  need=$((n * 500 + 100000))
  free=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  [ "$free" -gt "$need" ] || { echo "scale.sh: $n pages need about $((need / 1024)) MiB on $work, $((free / 1024)) MiB free" >&2; exit 1; }
  job "$n" >"$work/job.txt"
  rm -f "$work/out.prn"
  # The runner makes its own host root (under $work) and removes it, as a
  # plain run does; the printer's file is then moved to OUTFILE, not copied.
  TMPDIR=$work /usr/bin/time -f '%e %U %S %M' -o "$work/time" \
    "$BUILD/bin/printjob" --printer-times "$work/printer" "$work/job.txt" "$work/out.prn" >"$work/log" 2>&1 ||
    { tail -20 "$work/log"; exit 1; }
  read -r wall user sys rss <"$work/time"
  pu=$(awk '$1 == "user" { print $2 }' "$work/printer")
  ps=$(awk '$1 == "system" { print $2 }' "$work/printer")
  [ -n "$pu" ] && [ -n "$ps" ] || { echo "scale.sh: printjob wrote no printer times" >&2; exit 1; }
  size=$(stat -c %s "$work/out.prn")
  awk -v n="$n" -v w="$wall" -v u="$user" -v s="$sys" -v r="$rss" -v b="$size" -v pu="$pu" -v ps="$ps" 'BEGIN {
    c = u + s; pct = (c > 0) ? 100 * s / c : 0
    # time(1) rounds to hundredths: a road share never goes below zero.
    rc = c - pu - ps; rs = s - ps; if (rc < 0) rc = 0; if (rs < 0) rs = 0
    rpct = (rc > 0) ? 100 * rs / rc : 0
    printf "%8d %9.2f %9.2f %9.2f %7.1f%% %12.1f %10.2f %10.1f | %9.2f %9.2f %9.2f %9.2f %7.1f%%\n", n, w, c, s, pct,
      r / 1024, b / 1e6, (c > 0) ? n / c : 0, pu + ps, ps, rc, rs, rpct }'
  rm -f "$work/out.prn"
done
