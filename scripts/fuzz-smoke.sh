#!/usr/bin/env bash
# Replays every fuzz target's saved corpus and runs it briefly (CI's bounded run).
set -eu
build=$1
secs=${KW_FUZZ_SECONDS:-20}
here=$(cd "$(dirname "$0")/.." && pwd)
status=0
found=0
passed=0
failed=0
# Inputs that fail are kept here, out of the source tree.
artifacts=$(cd "$build" && pwd)/fuzz-artifacts
mkdir -p "$artifacts"
for bin in "$build"/fuzz/*; do
  [ -x "$bin" ] && [ -f "$bin" ] || continue
  found=1
  name=$(basename "$bin")
  corpus="$here/tests/fuzz/corpus/$name"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus/." "$work/" 2>/dev/null || true
  echo "fuzz $name: ${secs}s"
  if ! "$bin" -max_total_time="$secs" -print_final_stats=0 -artifact_prefix="$artifacts/$name-" "$work" \
      >"$work.log" 2>&1; then
    echo "FUZZ FAILURE in $name"; tail -40 "$work.log"; status=1; failed=$((failed + 1))
  else
    grep -E '^(Done|#[0-9]+ *DONE)' "$work.log" | tail -1 || true
    passed=$((passed + 1))
  fi
  rm -rf "$work" "$work.log"
done
if [ $found = 1 ]; then echo "fuzz targets: $passed passed, $failed failed"; else echo "no fuzz targets"; fi
exit $status
