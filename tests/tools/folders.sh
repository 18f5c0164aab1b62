#!/usr/bin/env bash
# Each tool handed a folder where it reads a file says which and exits 1:
# a folder read through a stream buffer threw out of the tool (an abort).
#   folders.sh BINDIR MODELDIR MODELSOURCEDIR
set -u
bin=$1 models=$2 sources=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
expect() {  # expect NAME WORDS-IN-ERROR -- COMMAND...
  local name=$1 words=$2
  shift 3
  "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  if [ $rc -ne 1 ] || ! grep -q "$words" "$work/err"; then
    echo "FAIL $name: exit $rc, said: $(head -c 300 "$work/err")"
    fails=$((fails + 1))
  fi
}
mkdir "$work/dir" "$work/model"
cp "$models/ORVUC550.DDD" "$work/model/"
mkdir "$work/model/ORVUC55L.DDD"          # the linked file is a folder
mkdir "$work/src" "$work/src/logo.dib"    # a picture the source takes whole
cp "$sources"/* "$work/src/" 2>/dev/null

expect "ddddump of a folder" "is a folder" -- "$bin/ddddump" "$work/dir"
expect "dddc of a folder" "is a folder" -- "$bin/dddc" -o "$work" "$work/dir"
expect "dddc with a folder as a picture" "logo.dib: is a folder" -- "$bin/dddc" -o "$work" "$work/src/orvuc550.ddds"
expect "xlread of a folder" "is a folder" -- "$bin/xlread" "$work/dir"
expect "printjob of a folder" "is a folder" -- "$bin/printjob" "$work/dir" "$work/out.prn"
printf 'document "Folder"\ndevmode "%s"\npage\nend\n' "$work/dir" >"$work/job.txt"
expect "printjob with a folder as its DEVMODE" "dir: is a folder" -- "$bin/printjob" "$work/job.txt" "$work/out.prn"
# The linked file as a folder is said, and the model is still listed.
"$bin/ddddump" "$work/model/ORVUC550.DDD" >"$work/out" 2>"$work/err"
rc=$?
if [ $rc -gt 1 ] || ! grep -q "ORVUC55L.DDD: is a folder" "$work/err"; then
  echo "FAIL ddddump with a linked folder: exit $rc, said: $(head -c 300 "$work/err")"
  fails=$((fails + 1))
fi
[ $fails -eq 0 ] && echo "every tool refused its folders"
exit $((fails > 0))
