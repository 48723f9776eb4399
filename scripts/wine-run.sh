#!/usr/bin/env bash
# Runs a Windows program under Wine in the test prefix of the build tree, made on
# first use with the WIN.INI settings every test relies on.
set -eu
prefix=${KW_WINEPREFIX:-${WINEPREFIX:-$PWD/wineprefix}}
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=en_US.UTF-8
here=$(cd "$(dirname "$0")" && pwd)
# Wine draws caption buttons, menu check marks and arrows with its symbol font
# (Marlett); a prefix made here does not get it by itself, so it is copied in.
fonts=$prefix/drive_c/windows/Fonts
if [ ! -f "$prefix/.kw-ready2" ] || [ ! -f "$fonts/marlett.ttf" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.kw-ready2" ]; then
      wineboot -i >/dev/null 2>&1 || true
      # Windows that Wine frames itself: without a window manager (Xvfb) a
      # window left to one waits seconds for it at every hide.
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
      wineserver -w || true
      "$here/wine-ini.sh" "$prefix"
      touch "$prefix/.kw-ready2"
    fi
    if [ ! -f "$fonts/marlett.ttf" ]; then
      symbols=""
      for d in /usr/share/wine/fonts /usr/lib/wine/fonts /opt/wine*/share/wine/fonts; do
        [ -f "$d/marlett.ttf" ] && symbols=$d/marlett.ttf && break
      done
      if [ -n "$symbols" ]; then
        mkdir -p "$fonts"
        cp "$symbols" "$fonts/marlett.ttf.new" && mv "$fonts/marlett.ttf.new" "$fonts/marlett.ttf"
      else
        echo "wine-run: Wine's marlett.ttf not found: caption buttons will show letters" >&2
      fi
    fi
  ) 9>"$prefix.lock"
fi
exec wine "$@"
