#!/usr/bin/env bash
# Runs the door on the demo BBS in this terminal, in local mode (as the
# sysop at the BBS machine). Installs what it needs, builds, and puts a
# fresh copy of the demo BBS in a temporary directory, which becomes drive
# C: of the door; the repository itself is left as it was.
#
#   ./run-demo.sh            the door (qelmo-ra) as the sysop at the BBS machine
#   ./run-demo.sh --editor   the configuration editor (qxconfig) on the demo's
#                            Qelmo.cnf, protocol.qx and flsearch.qx
#   ./run-demo.sh --listen PORT
#                            the door for one caller who connects to
#                            127.0.0.1:PORT with a raw TCP connection (a
#                            Zmodem-capable terminal such as SyncTERM or
#                            qodem); this terminal shows the sysop's screen
#   ./run-demo.sh --listen-telnet PORT [--utf8]
#                            the same for a caller who connects with telnet
#                            (telnet 127.0.0.1 PORT, SyncTERM in telnet mode):
#                            the door runs on "telnet:fd:N"; with --utf8 it
#                            also speaks UTF-8 to the caller (QELMO_CHARSET),
#                            for an ordinary terminal emulator
set -euo pipefail
mode=door
port=
line=fd
charset=cp437
if [ "${1:-}" = "--editor" ] && [ $# -eq 1 ]; then
  mode=editor
elif [ "${1:-}" = "--listen" ] && [ $# -eq 2 ] && [[ "$2" =~ ^[0-9]+$ ]]; then
  mode=listen
  port=$2
elif [ "${1:-}" = "--listen-telnet" ] && [[ "${2:-}" =~ ^[0-9]+$ ]] &&
     { [ $# -eq 2 ] || { [ $# -eq 3 ] && [ "$3" = "--utf8" ]; }; }; then
  mode=listen
  port=$2
  line=telnet:fd
  [ $# -eq 3 ] && charset=utf-8
elif [ $# -gt 0 ]; then
  echo "usage: $0 [--editor | --listen PORT | --listen-telnet PORT [--utf8]]" >&2
  exit 2
fi
repo="$(cd "$(dirname "$0")" && pwd)"
cd "$repo"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target qelmo-ra qelmoq qxconfig qelmo-xfer scan zzap

demo="$(mktemp -d "${TMPDIR:-/tmp}/qelmo-demo.XXXXXX")"
python3 demo/make_demo.py "$demo"
export QELMO_DRIVE_C="$demo"
export DSZLOG="$demo/BBS/DSZLOG.TXT"
# The upload check scans with the demo's own signature database (one
# signature, for SAMPLES/INFECTED.TXT), so it works without ClamAV's.
export QELMO_CLAMAV_DB="$demo/CLAMAV"
cd "$demo/BBS"
status=0
if [ "$mode" = editor ]; then
  "$repo/build/bin/qxconfig" || status=$?
  echo "The files the editor saved are in $demo/BBS."
elif [ "$mode" = listen ]; then
  # The demo caller on COM1, and COM1 the accepted connection.
  sed -i 's/^COM0\r$/COM1\r/' DORINFO1.DEF
  python3 - "$port" "$repo/build/bin/qelmo-ra" "$line" "$charset" <<'PY' || status=$?
import os, socket, subprocess, sys
port, door, line, charset = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(1)
kind = "raw TCP" if line == "fd" else f"telnet, {charset}"
print(f"Waiting for a caller on 127.0.0.1:{port} ({kind})...", flush=True)
conn, _ = server.accept()
server.close()
fd = conn.fileno()
os.set_inheritable(fd, True)
env = dict(os.environ, QELMO_COM1=f"{line}:{fd}", QELMO_CHARSET=charset)
sys.exit(subprocess.call([door], env=env, pass_fds=(fd,)))
PY
  echo
  echo "The demo BBS of this run is in $demo (system log: $demo/BBS/SYSTEM.LOG)."
else
  "$repo/build/bin/qelmo-ra" || status=$?
  echo
  echo "The demo BBS of this run is in $demo (system log: $demo/BBS/SYSTEM.LOG)."
fi
exit "$status"
