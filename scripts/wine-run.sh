#!/bin/sh
# Runs a Windows program of the build under Wine, as the tests do:
#   WINEPREFIX=DIR scripts/wine-run.sh --win32|--win64|--wow64 PROGRAM.exe [ARGUMENTS...]
# --win32 runs a 32-bit program in a 32-bit prefix with 32-bit Wine;
# --win64 a 64-bit program in a 64-bit prefix with wine64 alone, so that it
# runs where no 32-bit program can; --wow64 a 32-bit program in a 64-bit
# prefix, where it can start 64-bit programs too.
# The prefix belongs to the build (CTest sets it); it is made on first use,
# once even when several tests start together. Wine prints no debug
# output (KORVAL_WINEDEBUG, if set, is Wine's WINEDEBUG instead), and the
# prefix gets no Mono or Gecko installer. A program runs
# without a display (so that nothing can wait for a click) unless
# KORVAL_WINE_DISPLAY=xvfb asks for a private Xvfb of its own.
set -eu
: "${WINEPREFIX:?set WINEPREFIX to the build's Wine prefix}"
case "${1:-}" in
  --win32) WINEARCH=win32 loader=wine ;;
  --win64)
    WINEARCH=win64 loader=/usr/lib/wine/wine64
    WINELOADER=$loader
    export WINELOADER
    ;;
  --wow64) WINEARCH=win64 loader=wine ;;
  *) echo "wine-run.sh: say --win32, --win64 or --wow64 first" >&2 && exit 2 ;;
esac
shift
WINEDEBUG=${KORVAL_WINEDEBUG:--all}
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEARCH WINEDLLOVERRIDES

# A new prefix is a copy of one made once per build and Wine arch: making
# a prefix takes longer than most test programs.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  template="$(dirname "$WINEPREFIX")/wineprefix-template-$WINEARCH"
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$template/system.reg" ]; then
      WINEPREFIX=$template env -u DISPLAY "$loader" wineboot --init >/dev/null 2>&1 || true
      WINEPREFIX=$template wineserver -w
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      rm -rf "$WINEPREFIX.new"
      cp -a "$template" "$WINEPREFIX.new"
      rm -rf "$WINEPREFIX"
      mv "$WINEPREFIX.new" "$WINEPREFIX"
    fi
  ) 9>"$template.lock"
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
"$loader" "$@" || status=$?
exit $status
