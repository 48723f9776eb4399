#!/usr/bin/env bash
# Runs a test program under Wine in a Wine prefix of its own: made new for
# this run, so that nothing an earlier run left shows through, and ended with
# the run, with every program the test started in it. The prefix goes with
# the run too (each holds a whole Windows folder: hundreds of megabytes).
set -eu
prefix=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
end_prefix() {
  if [ -d "$prefix" ]; then
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1 || true
  fi
  rm -rf "$prefix" "$prefix.lock"
}
end_prefix
status=0
KW_WINEPREFIX=$prefix "$here/wine-run.sh" "$@" || status=$?
end_prefix
exit $status
