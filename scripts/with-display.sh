#!/usr/bin/env bash
# Runs a command with an X display: the caller's, or a private Xvfb.
set -eu
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1024x768x24" "$@"
