#!/usr/bin/env python3
"""Builds a ready-to-run copy of the Qelmo demo BBS in a new directory.

    make_demo.py TARGET [--record ra|qbbs] [--baud N]

TARGET becomes drive C: of the door (QELMO_DRIVE_C=TARGET):
    BBS/     the BBS system directory and the door's directory (Qelmo.cnf,
             protocol.qx, flsearch.qx, help.qx, DORINFO1.DEF, EXITINFO.BBS)
    FILES/   five file areas with their FILES.BBS lists and files
    UPLOADS/ the upload directory (with PRIVATE/), TAPE/ the restore target

Text files are copied from this directory with their line ends made CR LF,
as the BBS writes them. EXITINFO.BBS is written here, field by field, in
the record length of the build (1307 bytes for qelmo-ra, 644 for qelmoq);
the area files are written here too (real ZIP archives and text files).
"""
import argparse
import datetime
import io
import os
import struct
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))

RECORD_LENGTHS = {"ra": 1307, "qbbs": 644}

# The demo caller: holds flag A1 (downloads), not B1 (members) nor D2
# (ratio exempt); 5 downloads of 480 K against 3 uploads of 120 K.
CALLER = {
    "uploads": 3,
    "downloads": 5,
    "upload_k": 120,
    "download_k": 480,
    "k_today": 0,
    "time_limit": 60,
    "daily_download_limit": 2000,
    "last_call_date": "01-15-24",
    "attribute": 0x00,
    "flags": (0x01, 0x00, 0x00, 0x00),
}

OFFSETS = {
    "baud": 0,
    "uploads": 377,
    "downloads": 379,
    "upload_k": 381,
    "download_k": 383,
    "k_today": 385,
    "time_limit": 435,
    "daily_download_limit": 451,
}


def exit_info_record(length, baud):
    record = bytearray(length)
    # The user's name where the BBS keeps it, so the bytes the door does not
    # know are not all zero (the door must hand them back unchanged).
    name = b"Demo Caller"
    record[1] = len(name)
    record[2:2 + len(name)] = name
    struct.pack_into("<h", record, OFFSETS["baud"], baud)
    for field in ("uploads", "downloads", "upload_k", "download_k", "k_today", "time_limit",
                  "daily_download_limit"):
        struct.pack_into("<h", record, OFFSETS[field], CALLER[field])
    record[351] = 8
    record[352:360] = CALLER["last_call_date"].encode("ascii")
    record[360] = CALLER["attribute"]
    record[361:365] = bytes(CALLER["flags"])
    return bytes(record)


def copy_text(source, target):
    with open(source, "rb") as f:
        data = f.read()
    data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    with open(target, "wb") as f:
        f.write(data)


def text_file(body):
    return (body.strip("\n").replace("\n", "\r\n") + "\r\n").encode("cp437")


def zip_archive(members):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, contents in members:
            info = zipfile.ZipInfo(name, date_time=(1994, 6, 1, 12, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, contents)
    return buffer.getvalue()


def filler(title, lines):
    return "\r\n".join(f"{title} - line {i + 1}" for i in range(lines)).encode("ascii") + b"\r\n"


# Files of each area; TAPEONLY.ZIP is listed in utils but kept offline.
AREA_FILES = {
    "UTILS": {
        "LHA213.ZIP": lambda: zip_archive([("LHA.DOC", filler("LHA 2.13", 400)), ("LHA.EXE", bytes(range(256)) * 40)]),
        "PKZ204G.ZIP": lambda: zip_archive([("PKZIP.DOC", filler("PKZIP 2.04g", 900))]),
        "DISKTOOL.ZIP": lambda: zip_archive([("DISKTOOL.DOC", filler("Disk tools", 250))]),
        "LIST90H.ZIP": lambda: zip_archive([("LIST.DOC", filler("LIST 9.0h", 120))]),
        "QEDIT30.ZIP": lambda: zip_archive([("QEDIT.DOC", filler("QEdit 3.0", 300))]),
    },
    "FREE": {
        "WELCOME.TXT": lambda: text_file("""
Welcome to the Qelmo Demo BBS!

This system runs the Qelmo file door. Pick L at the door's menu to list
the file areas, tag files while you browse, and press D to download.
"""),
        "RULES.TXT": lambda: text_file("""
1. Upload what you may share.
2. Describe your uploads.
3. Be kind to the sysop.
"""),
        "BBSLIST.ZIP": lambda: zip_archive([("BBSLIST.TXT", filler("BBS list", 60))]),
    },
    "GAMES": {
        "TETRIS.ZIP": lambda: zip_archive([("TETRIS.DOC", filler("Tetris", 80))]),
        "CHESS.ZIP": lambda: zip_archive([("CHESS.DOC", filler("Chess", 150))]),
    },
    "MEMBERS": {
        "MEMBERS.TXT": lambda: text_file("Minutes of the meeting: the coffee fund is empty again."),
        "NODELIST.ZIP": lambda: zip_archive([("NODELIST.TXT", filler("Nodelist", 500))]),
    },
    "SYSOP": {
        "BACKUP.ZIP": lambda: zip_archive([("QELMO.CNF", b"backup\r\n")]),
    },
}


def build(target, record, baud):
    if os.path.exists(target) and os.listdir(target):
        sys.exit(f"make_demo.py: {target} is not empty")
    bbs = os.path.join(target, "BBS")
    os.makedirs(bbs, exist_ok=True)
    for name in sorted(os.listdir(os.path.join(HERE, "bbs"))):
        copy_text(os.path.join(HERE, "bbs", name), os.path.join(bbs, name))
    with open(os.path.join(bbs, "EXITINFO.BBS"), "wb") as f:
        f.write(exit_info_record(RECORD_LENGTHS[record], baud))
    for area, files in AREA_FILES.items():
        directory = os.path.join(target, "FILES", area)
        os.makedirs(directory, exist_ok=True)
        copy_text(os.path.join(HERE, "files", area.lower(), "FILES.BBS"), os.path.join(directory, "FILES.BBS"))
        stamp = datetime.datetime(1994, 6, 1, 12, 0, 0).timestamp()
        for name, make in files.items():
            path = os.path.join(directory, name)
            with open(path, "wb") as f:
                f.write(make())
            os.utime(path, (stamp, stamp))
    for directory in ("UPLOADS/PRIVATE", "TAPE"):
        os.makedirs(os.path.join(target, directory), exist_ok=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("target")
    parser.add_argument("--record", choices=sorted(RECORD_LENGTHS), default="ra",
                        help="EXITINFO.BBS length: ra (qelmo-ra, 1307) or qbbs (qelmoq, 644)")
    parser.add_argument("--baud", type=int, default=0, help="connection speed in the record; 0 local")
    args = parser.parse_args()
    build(args.target, args.record, args.baud)


if __name__ == "__main__":
    main()
