#!/bin/sh
# Runs a Windows program of the build under Wine, as the tests do:
#   WINEPREFIX=DIR scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
# The prefix belongs to the build (CTest sets it); it is made on first use,
# once even when several tests start together. Wine prints no debug
# output, and the prefix gets no Mono or Gecko installer. A program runs
# without a display (so that nothing can wait for a click) unless
# KORVAL_WINE_DISPLAY=xvfb asks for a private Xvfb of its own.
set -eu
: "${WINEPREFIX:?set WINEPREFIX to the build's Wine prefix}"
WINEDEBUG=-all
WINEARCH=win32
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEARCH WINEDLLOVERRIDES

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      env -u DISPLAY wine wineboot --init >/dev/null 2>&1 || true
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi

xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT INT TERM

if [ "${KORVAL_WINE_DISPLAY:-}" = "xvfb" ]; then
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/korval-xvfb-XXXXXX")
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  display=""
  read -r display <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$display" ]; then
    echo "wine-run.sh: Xvfb did not start" >&2
    exit 1
  fi
  DISPLAY=":$display"
  export DISPLAY
else
  unset DISPLAY WAYLAND_DISPLAY
fi

status=0
wine "$@" || status=$?
exit $status
