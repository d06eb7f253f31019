#!/usr/bin/env bash
# How this machine runs 32-bit (i386) programs, for the 32-bit Windows
# suite under Wine. Sourced by test.sh:
#   korval_i386_setup   sets KORVAL_I386 to "native", "emulated" or "none",
#                       and KORVAL_I386_WHY to a line saying how or why not
#   korval_i386_undo    removes what korval_i386_setup registered
#
# Native: a tiny i386 program (written here, byte by byte, so that nothing
# 32-bit has to be installed to ask) runs and exits as it should.
# Emulated: where it does not, qemu-i386 is registered with binfmt_misc as
# the interpreter of i386 programs (flag F: opened once, at registration),
# after installing qemu-user 10 or later (Debian 12's own 7.2 cannot run
# Wine: on Debian 12 it comes from bookworm-backports, which is added to
# apt's sources if it is not there). The registration (and binfmt_misc's
# mount, if it was mounted for it) is taken back when the suite ends, so
# the machine is left as it was.
#
# KORVAL_I386_NATIVE_CHECK=fail makes the native check fail, so that the
# emulated way can be tried on a machine whose kernel runs i386 programs.
set -euo pipefail

KORVAL_BINFMT=/proc/sys/fs/binfmt_misc
KORVAL_BINFMT_NAME=korval-qemu-i386
KORVAL_I386_REGISTERED=""
KORVAL_BINFMT_MOUNTED=""

# Writes an i386 ELF program that exits with status 42: "mov bl, 42;
# mov eax, 1 (exit); int 0x80", in one loadable segment.
korval_write_i386_probe() {
  local elf=(
    # ELF header: 32-bit, little-endian, executable, i386, entry 0x08048054
    '\x7fELF\x01\x01\x01\x00' '\x00\x00\x00\x00\x00\x00\x00\x00'
    '\x02\x00\x03\x00\x01\x00\x00\x00' '\x54\x80\x04\x08'
    '\x34\x00\x00\x00' '\x00\x00\x00\x00' '\x00\x00\x00\x00'
    '\x34\x00\x20\x00\x01\x00\x28\x00\x00\x00\x00\x00'
    # program header: loaded at 0x08048000, 93 bytes, read and execute
    '\x01\x00\x00\x00' '\x00\x00\x00\x00' '\x00\x80\x04\x08' '\x00\x80\x04\x08'
    '\x5d\x00\x00\x00' '\x5d\x00\x00\x00' '\x05\x00\x00\x00' '\x00\x10\x00\x00'
    # code
    '\x31\xdb\xb3\x2a\x31\xc0\x40\xcd\x80'
  )
  local part
  : >"$1"
  for part in "${elf[@]}"; do printf "$part" >>"$1"; done
  chmod +x "$1"
}

# Whether the probe runs here, now (natively or through a registration).
korval_i386_probe_runs() {
  local probe status=0
  # Beside the sources, not in /tmp, which may be mounted noexec.
  probe=$(mktemp "$PWD/.korval-i386-probe-XXXXXX")
  korval_write_i386_probe "$probe"
  "$probe" 2>/dev/null || status=$?
  rm -f "$probe"
  [ "$status" -eq 42 ]
}

# The binfmt_misc entry that already takes i386 programs, if any.
korval_i386_binfmt_entry() {
  local entry
  for entry in "$KORVAL_BINFMT"/*; do
    [ -f "$entry" ] && grep -q '^magic 7f454c4601010100000000000000000002000300' "$entry" 2>/dev/null &&
      grep -qx enabled "$entry" && { echo "$entry"; return 0; }
  done
  return 1
}

# qemu-i386 of version 10 or later, installed if need be; prints its path.
korval_i386_qemu() {
  local qemu version
  qemu=$(command -v qemu-i386-static || command -v qemu-i386 || true)
  if [ -z "$qemu" ] || ! "$qemu" --version | grep -qE 'version (1[0-9]|[2-9][0-9])\.'; then
    local options=()
    # shellcheck disable=SC1091
    if [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" = bookworm ]; then
      if ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        echo "Adding bookworm-backports to apt's sources (/etc/apt/sources.list.d/korval-bookworm-backports.sources)" >&2
        korval_sudo tee /etc/apt/sources.list.d/korval-bookworm-backports.sources >/dev/null <<'EOF'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
      fi
      korval_sudo apt-get -o DPkg::Lock::Timeout=900 update -qq >&2
      options=(-t bookworm-backports)
    fi
    # Without its recommendations: qemu-user-binfmt would register every
    # architecture for good.
    korval_apt_install "${options[@]}" --no-install-recommends -- qemu-user >&2 || return 1
    qemu=$(command -v qemu-i386-static || command -v qemu-i386 || true)
  fi
  [ -n "$qemu" ] || return 1
  version=$("$qemu" --version | sed -n '1s/.*version \([0-9.]*\).*/\1/p')
  case "$version" in
    [1-9][0-9].*) echo "$qemu" ;;
    *) echo "qemu-i386 $version is older than 10.0, which Wine needs" >&2 && return 1 ;;
  esac
}

korval_i386_setup() {
  if [ "${KORVAL_I386_NATIVE_CHECK:-}" != fail ] && korval_i386_probe_runs; then
    local entry
    if entry=$(korval_i386_binfmt_entry); then
      KORVAL_I386=emulated
      KORVAL_I386_WHY="through $(sed -n 's/^interpreter //p' "$entry"), already registered as $entry"
    else
      KORVAL_I386=native
      KORVAL_I386_WHY="the kernel runs i386 programs"
    fi
    return 0
  fi
  KORVAL_I386=none
  if [ "$(id -u)" -ne 0 ] && ! sudo -n true 2>/dev/null; then
    KORVAL_I386_WHY="this kernel runs no i386 program, and registering an emulator needs root"
    return 0
  fi
  if [ ! -e "$KORVAL_BINFMT/register" ] &&
    korval_sudo mount -t binfmt_misc binfmt_misc "$KORVAL_BINFMT" 2>/dev/null; then
    KORVAL_BINFMT_MOUNTED=$KORVAL_BINFMT
  fi
  if [ ! -e "$KORVAL_BINFMT/register" ]; then
    KORVAL_I386_WHY="this kernel runs no i386 program, and binfmt_misc is not available to register qemu-i386"
    korval_i386_undo
    return 0
  fi
  local qemu why
  if ! qemu=$(korval_i386_qemu 2>/tmp/korval-qemu.$$); then
    why=$(tail -1 /tmp/korval-qemu.$$)
    rm -f /tmp/korval-qemu.$$
    KORVAL_I386_WHY="this kernel runs no i386 program, and no qemu-user 10 could be installed (${why:-apt failed})"
    return 0
  fi
  cat /tmp/korval-qemu.$$ && rm -f /tmp/korval-qemu.$$
  [ ! -e "$KORVAL_BINFMT/$KORVAL_BINFMT_NAME" ] || echo -1 | korval_sudo tee "$KORVAL_BINFMT/$KORVAL_BINFMT_NAME" >/dev/null
  local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  if ! echo ":$KORVAL_BINFMT_NAME:M::$magic:$mask:$qemu:F" |
    korval_sudo tee "$KORVAL_BINFMT/register" >/dev/null 2>&1; then
    KORVAL_I386_WHY="this kernel runs no i386 program, and binfmt_misc refused to register $qemu"
    return 0
  fi
  KORVAL_I386_REGISTERED="$KORVAL_BINFMT/$KORVAL_BINFMT_NAME"
  if ! korval_i386_probe_runs; then
    korval_i386_undo
    KORVAL_I386_WHY="this kernel runs no i386 program, and none ran through $qemu either"
    return 0
  fi
  KORVAL_I386=emulated
  KORVAL_I386_WHY="through $qemu ($("$qemu" --version | head -1)), registered as $KORVAL_I386_REGISTERED (flag F)"
}

korval_i386_undo() {
  if [ -n "$KORVAL_I386_REGISTERED" ] && [ -e "$KORVAL_I386_REGISTERED" ]; then
    echo -1 | korval_sudo tee "$KORVAL_I386_REGISTERED" >/dev/null
    echo "Unregistered $KORVAL_I386_REGISTERED"
  fi
  KORVAL_I386_REGISTERED=""
  if [ -n "$KORVAL_BINFMT_MOUNTED" ]; then
    korval_sudo umount "$KORVAL_BINFMT_MOUNTED" 2>/dev/null || true
  fi
  KORVAL_BINFMT_MOUNTED=""
}
