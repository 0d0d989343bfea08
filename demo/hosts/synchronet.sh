#!/bin/sh
# Qelmo under Synchronet. SCFG > External Programs > Online Programs:
#   Command Line        /usr/share/qelmo/demo/hosts/synchronet.sh %f %h
#   Native Executable   Yes        I/O Method  Socket (or Standard)
#   BBS Drop File Type  Door32.sys (or DOOR.SYS, or DORINFO1.DEF with qelmoq)
#   Modify User Data    Yes (DOOR.SYS and DORINFO: the door's changes go back)
# %f is the drop file, %h the socket; Synchronet sets DSZLOG itself.
# Copy this file and set the two lines below for your board.
QELMO_HOME=${QELMO_HOME:-/srv/qelmo}   # drive C: of the door's settings
PROGRAM=${PROGRAM:-qelmo-ra}           # qelmoq for DORINFO1.DEF + EXITINFO.BBS
export QELMO_DRIVE_C="$QELMO_HOME"
export DSZLOG="${DSZLOG:-$QELMO_HOME/BBS/DSZLOG.TXT}"
case "$1" in
  # DOOR.SYS and DORINFO name COM1: the socket Synchronet passes as %h.
  *[Dd][Oo][Oo][Rr]32.[Ss][Yy][Ss]) ;;
  *) [ -n "$2" ] && export QELMO_COM1="fd:$2" ;;
esac
export QELMO_TELNET=no                 # the passthru socket carries no telnet
cd "$QELMO_HOME/BBS" || exit 1
exec "$PROGRAM" Qelmo.cnf --drop-file "$1"
