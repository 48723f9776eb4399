#!/usr/bin/env bash
# Runs a test program under Wine in a Wine prefix of its own: made new for
# this run, so that nothing an earlier run left shows through, and ended with
# the run, with every program the test started in it.
set -eu
prefix=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
end_prefix() {
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1 || true
}
if [ -d "$prefix" ]; then
  end_prefix
  rm -rf "$prefix"
fi
rm -f "$prefix.lock"
status=0
KW_WINEPREFIX=$prefix "$here/wine-run.sh" "$@" || status=$?
end_prefix
exit $status
