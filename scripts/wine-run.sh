#!/usr/bin/env bash
# Runs a Windows program under Wine in the test prefix of the build tree, made on
# first use with the WIN.INI settings every test relies on.
set -eu
prefix=${KW_WINEPREFIX:-${WINEPREFIX:-$PWD/wineprefix}}
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=en_US.UTF-8
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$prefix/.kw-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.kw-ready" ]; then
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w || true
      "$here/wine-ini.sh" "$prefix"
      touch "$prefix/.kw-ready"
    fi
  ) 9>"$prefix.lock"
fi
exec wine "$@"
