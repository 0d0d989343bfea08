#!/bin/sh
# Qelmo under ENiGMA 1/2. A menu entry in config/menus/*.hjson:
#   doorQelmo: {
#     desc: Qelmo
#     module: abracadabra
#     config: {
#       name: Qelmo, dropFileType: DOOR32, io: stdio
#       cmd: /usr/share/qelmo/demo/hosts/enigma.sh
#       args: [ "{dropFilePath}", "{node}" ]
#     }
#   }
# ENiGMA runs stdio doors on a pseudo-terminal (the door makes it raw) and
# sets no DSZLOG: each node gets its own here.
# ENiGMA's door path is not 8-bit clean: menus and listings work, Zmodem
# transfers do not arrive whole (see the guide).
QELMO_HOME=${QELMO_HOME:-/srv/qelmo}
PROGRAM=${PROGRAM:-qelmo-ra}
export QELMO_DRIVE_C="$QELMO_HOME"
export DSZLOG="$QELMO_HOME/NODE${2:-1}/DSZLOG.TXT"
mkdir -p "$QELMO_HOME/NODE${2:-1}"
cd "$QELMO_HOME/BBS" || exit 1
exec "$PROGRAM" Qelmo.cnf --drop-file "$1"
