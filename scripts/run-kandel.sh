#!/usr/bin/env bash
# Starts KANDEL.EXE of a Win64 build tree under Wine, in that tree's prefix
# (made on first use with the settings the tests rely on). Without arguments
# for KANDEL it opens the sample application samples/LOAN.KWD.
# Usage: scripts/run-kandel.sh [build/win] [arguments for KANDEL...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/win}" && pwd)
shift || true
exe=$build/desktop/KANDEL.EXE
if [ ! -f "$exe" ]; then
  echo "no $exe: build the Win64 tree first (make win)" >&2
  exit 1
fi
if [ $# -eq 0 ]; then
  # Wine shows the Linux file system as drive Z:.
  sample=$(cd "$here/../samples" && pwd)/LOAN.KWD
  set -- "Z:$(printf '%s' "$sample" | tr / '\\')"
fi
export KW_WINEPREFIX=$build/wineprefix
# KANDEL finds its home folder from the current folder first.
cd "$build/desktop"
exec "$here/wine-run.sh" "$exe" "$@"
