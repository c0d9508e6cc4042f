#!/usr/bin/env bash
# Runs every fuzz target of a build folder for a while, in parallel: first over the committed
# regression inputs and seeds (a crash there fails at once), then fuzzing from a working corpus
# kept in the build folder. A crash leaves its input in BUILD/fuzz-crashes/TARGET/; once mended,
# copy it under tests/fuzz/regressions/TARGET/ so every later run replays it.
# SECONDS 0 replays the committed inputs only, the same on every run: that is the test gate's form,
# so a crash found by chance never fails an unrelated change; exploring is ./dev fuzz.
# usage: tests/fuzz/run.sh BUILD SECONDS
set -uo pipefail
build=$1 seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
status=0

zip_seeds() { # folder: small archives, one with names that lead out of the folder
  [ -f "$1/package.zip" ] && return
  ziptool -n "$1/package.zip" add games/h.html '<html></html>' add games/v.html v add games/js/a.js x >/dev/null
  ziptool -n "$1/traversal.zip" add ../escape.txt x add ok.txt y add /abs.txt z add a/../../b w >/dev/null
}

run_one() { # target
  local name=$1 bin="$build/tests/fuzz/$1"
  local work="$build/fuzz-corpus/$name" crashes="$build/fuzz-crashes/$name" log="$build/fuzz-logs/$name.log"
  mkdir -p "$work" "$crashes" "$(dirname "$log")"
  [ -d "$here/corpus/$name" ] && cp -n "$here/corpus/$name"/* "$work"/ 2>/dev/null
  [ "$name" = zip_entry_fuzz ] && zip_seeds "$work"
  local replay=("$work")
  [ -d "$here/regressions/$name" ] && replay+=("$here/regressions/$name")
  if ! "$bin" -runs=0 "${replay[@]}" >"$log" 2>&1; then
    echo "$name: FAILED on a regression input or seed (see $log)"; return 1
  fi
  if [ "$seconds" -eq 0 ]; then
    echo "$name: $(grep -o 'INFO: seed corpus: files: [0-9]*' "$log" | grep -o '[0-9]*$' || echo '?') inputs replayed, no crash"
    return 0
  fi
  if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
      -artifact_prefix="$crashes/" -print_final_stats=1 "$work" >>"$log" 2>&1; then
    echo "$name: CRASH found, input in $crashes (see $log)"; return 1
  fi
  local runs; runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  echo "$name: ${runs:-?} executions in ${seconds}s, no crash"
}

pids=()
for bin in "$build"/tests/fuzz/*_fuzz; do
  run_one "$(basename "$bin")" & pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
