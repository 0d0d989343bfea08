#!/usr/bin/env bash
# Runs the door on the demo BBS in this terminal, in local mode (as the
# sysop at the BBS machine). Puts a fresh copy of the demo BBS in a
# temporary directory, which becomes drive C: of the door, says where it is
# at the start and removes it at the end (unless --keep); the demo's own
# files are left as they were.
#
#   ./run-demo.sh            the door (qelmo-ra) as the sysop at the BBS machine
#   ./run-demo.sh --editor   the configuration editor (qxconfig) on the demo's
#                            Qelmo.cnf, protocol.qx and flsearch.qx
#   ./run-demo.sh --listen PORT
#                            the door for one caller who connects to
#                            127.0.0.1:PORT with a raw TCP connection (a
#                            Zmodem-capable terminal such as SyncTERM or
#                            qodem); this terminal shows the sysop's screen,
#                            as in local mode. PORT 0 picks a free port.
#   ./run-demo.sh --listen-telnet PORT [--utf8]
#                            the same for a caller who connects with telnet
#                            (telnet 127.0.0.1 PORT, SyncTERM in telnet mode):
#                            the door runs on "telnet:fd:N"; with --utf8 it
#                            also speaks UTF-8 to the caller (QELMO_CHARSET),
#                            for an ordinary terminal emulator
#   --keep                   (with any of the above) keep the demo copy
#
# In a source tree it installs what it needs and builds first; installed
# (share/qelmo/run-demo.sh of the package) it runs the installed programs.
# QELMO_DEMO_BIN=DIR runs the programs in DIR as they are, building nothing.
set -euo pipefail
usage="usage: $0 [--editor | --listen PORT | --listen-telnet PORT [--utf8]] [--keep]"
mode=door
port=
keep=0
line=fd
charset=cp437
while [ $# -gt 0 ]; do
  case "$1" in
    --editor) [ "$mode" = door ] || { echo "$usage" >&2; exit 2; }; mode=editor ;;
    --listen)
      [ "$mode" = door ] && [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] || { echo "$usage" >&2; exit 2; }
      mode=listen
      port=$2
      shift ;;
    --listen-telnet)
      [ "$mode" = door ] && [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] || { echo "$usage" >&2; exit 2; }
      mode=listen
      port=$2
      line=telnet:fd
      shift ;;
    --utf8) charset=utf-8 ;;
    --keep) keep=1 ;;
    -h|--help) sed -n '2,27s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
if [ "$charset" != cp437 ] && [ "$line" != telnet:fd ]; then echo "$usage" >&2; exit 2; fi
here="$(cd "$(dirname "$0")" && pwd)"
if [ -n "${QELMO_DEMO_BIN:-}" ]; then
  bin="$(cd "$QELMO_DEMO_BIN" && pwd)"
elif [ -f "$here/CMakeLists.txt" ]; then
  (
    cd "$here"
    ./scripts/install-deps.sh
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build --target qelmo-ra qelmoq qxconfig qelmo-xfer scan zzap qelmo-index
  )
  bin="$here/build/bin"
else
  bin="$(cd "$here/../../bin" && pwd)"
fi

demo="$(mktemp -d "${TMPDIR:-/tmp}/qelmo-demo.XXXXXX")"
finish() {
  if [ "$keep" = 1 ]; then
    echo "The demo BBS of this run is kept in $demo (system log: $demo/BBS/SYSTEM.LOG)."
  else
    rm -rf "$demo"
    echo "The demo BBS copy $demo has been removed (--keep keeps it)."
  fi
}
trap finish EXIT
# A closed terminal or a kill still removes the copy: exit through the trap.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
index=()
if [ -x "$bin/qelmo-index" ]; then index=(--qelmo-index "$bin/qelmo-index"); fi
python3 "$here/demo/make_demo.py" "$demo" "${index[@]}"
if [ "$keep" = 1 ]; then
  echo "This run's copy of the demo BBS is $demo; it is kept at the end."
else
  echo "This run's copy of the demo BBS is $demo; it is removed at the end (--keep keeps it)."
fi
export QELMO_DRIVE_C="$demo"
export DSZLOG="$demo/BBS/DSZLOG.TXT"
# The upload check scans with the demo's own signature database (one
# signature, for SAMPLES/INFECTED.TXT), so it works without ClamAV's.
export QELMO_CLAMAV_DB="$demo/CLAMAV"
cd "$demo/BBS"
status=0
if [ "$mode" = editor ]; then
  "$bin/qxconfig" || status=$?
  echo "The files the editor saved are in $demo/BBS."
elif [ "$mode" = listen ]; then
  # The demo caller on COM1, and COM1 the accepted connection. The listener
  # is given with -c, not on stdin, so the door's stdin stays this terminal
  # and the sysop's screen and keys work as in local mode.
  sed -i 's/^COM0\r$/COM1\r/' DORINFO1.DEF
  listener='
import os, socket, subprocess, sys
port, door, line, charset = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(1)
kind = "raw TCP" if line == "fd" else f"telnet, {charset}"
print(f"Waiting for a caller on 127.0.0.1:{server.getsockname()[1]} ({kind})...", flush=True)
try:
    conn, _ = server.accept()
except KeyboardInterrupt:
    sys.exit(130)
server.close()
fd = conn.fileno()
os.set_inheritable(fd, True)
env = dict(os.environ, QELMO_COM1=f"{line}:{fd}", QELMO_CHARSET=charset)
sys.exit(subprocess.call([door], env=env, pass_fds=(fd,)))
'
  python3 -c "$listener" "$port" "$bin/qelmo-ra" "$line" "$charset" || status=$?
  echo
else
  "$bin/qelmo-ra" || status=$?
  echo
fi
exit "$status"
