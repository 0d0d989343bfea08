#!/bin/sh
# Qelmo under WWIV. wwivconfig > Chains (or a door menu command):
#   Filename   /usr/share/qelmo/demo/hosts/wwiv.sh %E %N
#   Exec mode  the default (no STDIO, no socket flags): the caller's own
#              telnet socket stays open for the door
# %E is door32.sys, %N the instance; WWIV sets DSZLOG itself. Line 4 of
# door32.sys says WWIV, so the door speaks telnet on the socket.
QELMO_HOME=${QELMO_HOME:-/srv/qelmo}
PROGRAM=${PROGRAM:-qelmo-ra}
export QELMO_DRIVE_C="$QELMO_HOME"
export DSZLOG="${DSZLOG:-$QELMO_HOME/NODE${2:-1}/DSZLOG.TXT}"
mkdir -p "$(dirname "$DSZLOG")"
cd "$QELMO_HOME/BBS" || exit 1
exec "$PROGRAM" Qelmo.cnf --drop-file "$1"
