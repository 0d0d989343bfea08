#!/usr/bin/env bash
# Runs the door on the demo BBS in this terminal, in local mode (as the
# sysop at the BBS machine). Installs what it needs, builds, and puts a
# fresh copy of the demo BBS in a temporary directory, which becomes drive
# C: of the door; the repository itself is left as it was.
set -euo pipefail
repo="$(cd "$(dirname "$0")" && pwd)"
cd "$repo"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target qelmo-ra qelmoq

demo="$(mktemp -d "${TMPDIR:-/tmp}/qelmo-demo.XXXXXX")"
python3 demo/make_demo.py "$demo"
export QELMO_DRIVE_C="$demo"
export DSZLOG="$demo/BBS/DSZLOG.TXT"
cd "$demo/BBS"
status=0
"$repo/build/bin/qelmo-ra" || status=$?
echo
echo "The demo BBS of this run is in $demo (system log: $demo/BBS/SYSTEM.LOG)."
exit "$status"
