#!/usr/bin/env bash
# make bench: every benchmark of a build in turn, each printing its figures
# beside the anchors of its run with their goals met or missed.  The count
# of goals is summed at the end; the run fails when a benchmark could not
# measure what it measures (it exits non-zero: a crash, a visit that did not
# get through, a line that would not open) or when there is none to run.  A
# goal missed is reported, not a failure: the figures depend on the machine.
set -uo pipefail
build=${1:?usage: bench.sh BUILD}
ran=0
met=0
missed=0
failed=()
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for bench in "$build"/bench_*; do
  [ -x "$bench" ] || continue
  name=$(basename "$bench")
  echo "== $name"
  "$bench" 2>&1 | tee "$log"
  code=${PIPESTATUS[0]}
  ran=$((ran + 1))
  [ "$code" -eq 0 ] || failed+=("$name (exit $code)")
  goals=$(grep -o 'goals: [0-9]* met, [0-9]* missed' "$log" | tail -1)
  if [ -n "$goals" ]; then
    read -r _ m _ x _ <<<"$goals"
    met=$((met + m))
    missed=$((missed + x))
  elif [ "$code" -eq 0 ]; then
    failed+=("$name (no goals reported)")
  fi
done
if [ "$ran" -eq 0 ]; then
  echo "no benchmarks in $build: Google Benchmark was not found when it was configured"
  exit 1
fi
echo "== $ran benchmarks: $met goals met, $missed missed; ${#failed[@]} failed to run"
for f in "${failed[@]}"; do echo "   failed: $f"; done
[ "${#failed[@]}" -eq 0 ]
