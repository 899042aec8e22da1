#!/usr/bin/env bash
# Longer fuzzing campaigns: builds the fuzz preset (clang) and runs each target in turn, one
# process at a time, for the given seconds (default 600), from its committed seeds and the
# inputs earlier runs found (build/fuzz/fuzz/corpus/<target>/).
#   bash scripts/fuzz.sh [seconds] [target...]     targets: csv_import ini query_gbk dialect report_template number
# Prints the executions of each run and appends them to build/fuzz/fuzz-runs.log; a crash leaves
# its input in build/fuzz/fuzz/artifacts/ and makes the script fail at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(csv_import ini query_gbk dialect report_template number)

# A small quarantine and no allocation stacks nearly double the speed of these allocation-heavy
# targets; a crash is re-run below with ASan's full defaults for the complete report.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16:malloc_context_size=0}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" >/dev/null
out=build/fuzz/fuzz
log=build/fuzz/fuzz-runs.log
status=0
for t in "${targets[@]}"; do
  # The same input size limits as the CTest runs (fuzz/CMakeLists.txt).
  case "$t" in
    csv_import|report_template) max_len=2048 ;;
    number) max_len=64 ;;
    *) max_len=1024 ;;
  esac
  opts=(-max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048
        -artifact_prefix="$out/artifacts/$t-")
  [ -f "fuzz/dict/$t.dict" ] && opts+=(-dict="fuzz/dict/$t.dict")
  mkdir -p "$out/corpus/$t" "$out/artifacts"
  rc=0
  "$out/fuzz_$t" "${opts[@]}" "$out/corpus/$t" "fuzz/corpus/$t" >"$out/$t.log" 2>&1 || rc=$?
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$out/$t.log" | tail -1 | awk '{print $2}')
  result=ok
  [ "$rc" -eq 0 ] || { result=crash; status=1; }
  echo "$(date -u +%Y-%m-%dT%H:%MZ) $t ${execs:-0} $result" >>"$log"
  printf '%-16s %12s executions  %s\n' "$t" "${execs:-0}" "$result"
  if [ "$result" != ok ]; then
    grep -E 'ERROR|runtime error|property failed|Test unit written' "$out/$t.log" | head -5
    input=$(grep -o "Test unit written to .*" "$out/$t.log" | tail -1 | sed 's/Test unit written to //')
    [ -n "$input" ] && ASAN_OPTIONS= "$out/fuzz_$t" "$input" >"$out/$t.crash.log" 2>&1 || true
    [ -n "$input" ] && echo "  full report: $out/$t.crash.log"
  fi
done
echo "Executions so far per target (all runs in $log):"
awk '{sum[$2]+=$3} END {for (t in sum) printf "  %-16s %12d\n", t, sum[t]}' "$log" | sort
exit $status
