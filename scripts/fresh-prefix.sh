#!/usr/bin/env bash
# Removes a test's own Wine prefix so that its test program starts in a new
# one (scripts/wine-run.sh makes it on first use).
set -eu
prefix=$1
if [ -d "$prefix" ]; then
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1 || true
  rm -rf "$prefix"
fi
rm -f "$prefix.lock"
