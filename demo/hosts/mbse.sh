#!/bin/sh
# Qelmo under MBSE. mbsetup > Menus, a "Run external program" item:
#   Optional data  /usr/share/qelmo/demo/hosts/mbse.sh /U /N
#   Use Comport    Yes    (door.sys then names COM1, not COM0)
#   No door.sys    No
# /U is the caller's home directory with door.sys, /N the node. MBSE runs
# the door on the caller's own terminal: QELMO_COM1=stdio.
QELMO_HOME=${QELMO_HOME:-/srv/qelmo}
PROGRAM=${PROGRAM:-qelmo-ra}
export QELMO_DRIVE_C="$QELMO_HOME"
export QELMO_COM1=stdio
export DSZLOG="$QELMO_HOME/NODE${2:-1}/DSZLOG.TXT"
mkdir -p "$QELMO_HOME/NODE${2:-1}"
cd "$QELMO_HOME/BBS" || exit 1
exec "$PROGRAM" Qelmo.cnf --drop-file "${1%/}/door.sys"
