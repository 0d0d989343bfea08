#!/bin/sh
# Qelmo under Maximus NG. A menu option (an underscore stands for a blank):
#   Xtern_Door32  /usr/share/qelmo/demo/hosts/maximus.sh_%#_%k
# %# is the node's temp directory, which holds door32.sys; %k the task.
# The descriptor on door32.sys line 2 is maxtel's socket, which carries the
# caller's raw telnet: QELMO_TELNET=yes.
QELMO_HOME=${QELMO_HOME:-/srv/qelmo}
PROGRAM=${PROGRAM:-qelmo-ra}
export QELMO_DRIVE_C="$QELMO_HOME"
export QELMO_TELNET=yes
export DSZLOG="$QELMO_HOME/NODE${2:-1}/DSZLOG.TXT"
mkdir -p "$QELMO_HOME/NODE${2:-1}"
cd "$QELMO_HOME/BBS" || exit 1
exec "$PROGRAM" Qelmo.cnf --drop-file "${1%/}/door32.sys"
