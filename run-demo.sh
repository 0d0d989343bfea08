#!/usr/bin/env bash
# Runs the door on the demo BBS in this terminal, in local mode (as the
# sysop at the BBS machine). Installs what it needs, builds, and puts a
# fresh copy of the demo BBS in a temporary directory, which becomes drive
# C: of the door; the repository itself is left as it was.
#
#   ./run-demo.sh            the door (qelmo-ra) as the sysop at the BBS machine
#   ./run-demo.sh --editor   the configuration editor (qxconfig) on the demo's
#                            Qelmo.cnf, protocol.qx and flsearch.qx
set -euo pipefail
mode=door
if [ "${1:-}" = "--editor" ]; then
  mode=editor
elif [ $# -gt 0 ]; then
  echo "usage: $0 [--editor]" >&2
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
else
  "$repo/build/bin/qelmo-ra" || status=$?
  echo
  echo "The demo BBS of this run is in $demo (system log: $demo/BBS/SYSTEM.LOG)."
fi
exit "$status"
