#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build (clang, -DORVU_FUZZ=ON).
#
#   tests/fuzz/run.sh campaign SECONDS [BUILD]   every target for SECONDS,
#       in parallel up to the machine's cores (ORVU_JOBS bounds them); new
#       inputs are kept in tests/fuzz/corpus/<target>/, minimised back into
#       it at the end; a crash is written to tests/fuzz/crashes/<target>-*.
#   tests/fuzz/run.sh ci RUNS SECONDS [BUILD]    every target over its kept
#       corpus and its regression inputs, then RUNS random runs (at most
#       SECONDS) from a fixed seed; the first failure ends the run.
#
# A target's regression inputs are the files in tests/fuzz/crashes/ named
# <target>-*: once a crash is mended its input stays there as a test case.
set -euo pipefail
cd "$(dirname "$0")/../.."

mode=${1:-}
corpus_root=tests/fuzz/corpus
crashes=tests/fuzz/crashes
shopt -s nullglob

targets() {
  local build=$1
  for f in "$build"/fuzz/*; do
    [ -x "$f" ] && [ -f "$f" ] && basename "$f"
  done
}

regressions() {
  local name=$1
  for c in "$crashes/$name"-*; do printf '%s\n' "$c"; done
}

common=(-rss_limit_mb=2048 -timeout=10 -print_final_stats=1)

campaign_one() {
  local build=$1 name=$2 secs=$3 log=$4
  local dir=$corpus_root/$name
  mkdir -p "$dir" "$crashes"
  local work
  work=$(mktemp -d)
  # New inputs go to a scratch folder first; the merge keeps only those that
  # add coverage.
  if ! "$build/fuzz/$name" "${common[@]}" -max_total_time="$secs" -artifact_prefix="$crashes/$name-" \
      "$work" "$dir" >"$log" 2>&1; then
    echo "!! $name: crash, see $log and $crashes/$name-*"
    rm -rf "$work"
    return 1
  fi
  local rate
  rate=$(grep -o 'exec/s: [0-9]*' "$log" | tail -1 || true)
  # Edges alone decide what is kept, so that the kept corpus stays small.
  "$build/fuzz/$name" -merge=1 -use_counters=0 "${common[@]}" "$dir" "$work" >>"$log" 2>&1 || true
  rm -rf "$work"
  echo "-- $name: $(find "$dir" -type f | wc -l) corpus entries, ${rate:-no rate}"
}

ci_one() {
  local build=$1 name=$2 runs=$3 secs=$4 log=$5
  local work seeds=() regs=()
  work=$(mktemp -d)
  [ -d "$corpus_root/$name" ] && seeds+=("$corpus_root/$name")
  mapfile -t regs < <(regressions "$name")
  # The regression inputs first, each once; then the random run that starts
  # from the kept corpus.
  if [ ${#regs[@]} -gt 0 ] && ! "$build/fuzz/$name" "${common[@]}" "${regs[@]}" >"$log" 2>&1; then
    echo "!! $name: a regression input fails"; tail -60 "$log"; rm -rf "$work"; return 1
  fi
  if ! "$build/fuzz/$name" -seed=1 -runs="$runs" -max_total_time="$secs" "${common[@]}" \
      -artifact_prefix="$work/" "$work" "${seeds[@]}" >"$log" 2>&1; then
    echo "!! $name"; tail -60 "$log"; rm -rf "$work"; return 1
  fi
  echo "-- $name: $(grep -o 'exec/s: [0-9]*' "$log" | tail -1 || true)"
  rm -rf "$work"
}

case "$mode" in
  campaign)
    secs=${2:-600}
    build=${3:-build-fuzz}
    jobs=${ORVU_JOBS:-$(nproc)}
    logs=$(mktemp -d)
    echo "fuzz: every target for ${secs}s, ${jobs} at a time; logs in $logs"
    fail=0
    pids=()
    for name in $(targets "$build"); do
      while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || fail=1; done
      campaign_one "$build" "$name" "$secs" "$logs/$name.log" &
      pids+=($!)
    done
    for p in "${pids[@]}"; do wait "$p" || fail=1; done
    exit $fail
    ;;
  ci)
    runs=${2:-20000}
    secs=${3:-15}
    build=${4:-build-fuzz}
    jobs=${ORVU_JOBS:-$(nproc)}
    logs=$(mktemp -d)
    fail=0
    n=0
    for name in $(targets "$build"); do
      while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || fail=1; done
      ci_one "$build" "$name" "$runs" "$secs" "$logs/$name.log" &
      n=$((n + 1))
    done
    while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || fail=1; done
    rm -rf "$logs"
    [ $fail = 0 ] || { echo "fuzz: a target failed"; exit 1; }
    echo "fuzz: $n targets passed"
    ;;
  *)
    echo "usage: $0 campaign SECONDS [BUILD] | ci RUNS SECONDS [BUILD]" >&2
    exit 2
    ;;
esac
