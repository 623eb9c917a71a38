#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given seconds each, from its
# seed corpus in tests/fuzz/corpus/<target>/.  New inputs go to
# <build>/corpus/<target>/, never into the sources; a finding (crash, broken
# invariant, leak, an input slower than 10 s) fails the run and leaves the
# input in <build>/findings/<target>/.
set -uo pipefail
build=${1:?usage: run.sh BUILD [SECONDS]}
seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
passed=0
failed=0
for bin in "$build"/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  target=${name#fuzz_}
  case $target in
    telnet) dict=telnet.dict ;;
    *) dict=ansi.dict ;;
  esac
  mkdir -p "$build/corpus/$target" "$build/findings/$target" "$here/corpus/$target"
  log="$build/$name.log"
  if "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -dict="$here/$dict" -artifact_prefix="$build/findings/$target/" \
      "$build/corpus/$target" "$here/corpus/$target" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
    echo "$name: ${runs:-?} runs in ${seconds} s, no finding"
    passed=$((passed + 1))
  else
    echo "$name: FINDING (log $log, input in $build/findings/$target/)"
    tail -n 40 "$log"
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
