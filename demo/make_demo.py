#!/usr/bin/env python3
"""Builds a ready-to-run copy of the Qelmo demo BBS in a new directory.

    make_demo.py TARGET [--record ra|qbbs] [--baud N] [--large-library AREAS]
                 [--qelmo-index PROGRAM | --no-index]

TARGET becomes drive C: of the door (QELMO_DRIVE_C=TARGET):
    BBS/     the BBS system directory and the door's directory (Qelmo.cnf,
             protocol.qx, flsearch.qx, help.qx, DORINFO1.DEF, EXITINFO.BBS)
    FILES/   six file areas with their FILES.BBS lists and files; TEXTS
             has enough entries to page, offline entries, long descriptions
             that wrap, and files dated after the demo caller's last call
             (01-15-24), as do a few files of UTILS
    UPLOADS/ the upload directory (with PRIVATE/), TAPE/ the restore target
    TAPEARCH/BACKUP.TAR  the "tape": a tar archive holding the offline
             TAPEONLY.ZIP, which the configured tape command (tar) restores
             into TAPE/ when a caller asks for it
    BBS/viewzip  the example archive viewer (programs/), a shell script
    SAMPLES/ files to upload: CLEAN.TXT; INFECTED.TXT, which the demo's
             own ClamAV signature database in CLAMAV/ reports; STARS.ZIP,
             which carries its FILE_ID.DIZ; MYLIST.ZIP, a renamed copy of
             LIST90H.ZIP of UTILS

Text files are copied from this directory with their line ends made CR LF,
as the BBS writes them. EXITINFO.BBS is written here, field by field, in
the record length of the build (1307 bytes for qelmo-ra, 644 for qelmoq);
the area files are written here too (real ZIP archives and text files).

--large-library AREAS replaces the area table with AREAS generated areas
(LARGE/AREAnnn) of 2,000 files each, with their FILES.BBS lists, for trying
the listings and searches at scale.

Last, qelmo-index builds the content index of the demo's files into
BBS/qelmo.db, as a sysop does once before the first caller. The program is
the one named by --qelmo-index, else the installed one beside this demo
(share/qelmo/demo -> bin), else build/bin of the source tree, else the one
on PATH; without one (or with --no-index) the demo is written without its
index, and a note says so: the door builds nothing itself then.
"""
import argparse
import hashlib
import datetime
import io
import os
import shutil
import struct
import subprocess
import sys
import tarfile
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


# TEXTS: generated entries. Every seventh file is listed but missing
# (offline), every fifth has a description that wraps to a second line, and
# the first eight are dated after the caller's last call.
TEXT_TOPICS = ["modem init strings", "ANSI art", "FidoNet", "batch files", "BBS etiquette", "Zmodem",
               "CP437 tables", "sysop tips", "door games", "QWK readers", "archivers", "virus scanners"]


def texts_area(directory):
    lines = [" Text files and documents", " -------------------------"]
    for i in range(1, 61):
        name = f"TXT{i:04d}.ZIP"
        topic = TEXT_TOPICS[i % len(TEXT_TOPICS)]
        if i % 5 == 0:
            description = (f"[{i % 9}] A long guide to {topic}, from the first steps to the finer points "
                           f"that every caller asks about sooner or later")
        else:
            description = f"[{i % 9}] Notes on {topic}, part {i}"
        lines.append(f"{name:<13}{description}")
        if i % 7 == 0:
            continue  # offline: listed, not in the directory
        path = os.path.join(directory, name)
        with open(path, "wb") as f:
            f.write(zip_archive([(f"TXT{i:04d}.TXT", filler(f"Notes on {topic}", 20 + i * 7))]))
        when = datetime.datetime(2024, 2, 1 + i % 20, 12, 0, 0) if i <= 8 else datetime.datetime(1993, 5, 1 + i % 28, 12, 0, 0)
        os.utime(path, (when.timestamp(), when.timestamp()))
    with open(os.path.join(directory, "FILES.BBS"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp437"))


def large_library(target, areas):
    """AREAS areas of 2,000 files each; the area table lists only them."""
    records = []
    for a in range(1, areas + 1):
        directory = os.path.join(target, "LARGE", f"AREA{a:03d}")
        os.makedirs(directory, exist_ok=True)
        lines = []
        for f in range(1, 2001):
            name = f"L{a:03d}{f:04d}.ZIP"
            path = os.path.join(directory, name)
            open(path, "wb").close()
            when = datetime.datetime(2024, 3, 1, 12) if (a * 2000 + f) % 1000 == 0 else datetime.datetime(2019, 6, 1, 12)
            os.utime(path, (when.timestamp(), when.timestamp()))
            word = "quasar" if (a * 2000 + f) % 1000 == 0 else "file"
            lines.append(f"{name:<13}[{f % 50}] Generated {word} number {f} of area {a}")
        with open(os.path.join(directory, "FILES.BBS"), "wb") as out:
            out.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
        records.append(f'"C:\\LARGE\\AREA{a:03d}","Generated area {a}",10,"XX","N"')
    with open(os.path.join(target, "BBS", "flsearch.qx"), "wb") as out:
        out.write(("\r\n".join(records) + "\r\n").encode("ascii"))


def tape_archive(directory):
    """The stand-in for the tape: TAPEONLY.ZIP, listed in UTILS but offline."""
    os.makedirs(directory, exist_ok=True)
    data = zip_archive([("CDINDEX.TXT", filler("CD-ROM index", 200))])
    with tarfile.open(os.path.join(directory, "BACKUP.TAR"), "w") as archive:
        info = tarfile.TarInfo("TAPEONLY.ZIP")
        info.size = len(data)
        info.mtime = int(datetime.datetime(1993, 1, 10, 12, 0, 0).timestamp())
        archive.addfile(info, io.BytesIO(data))


# The demo's own ClamAV signature database (no definitions are ever
# downloaded): one signature for a harmless sample a caller can upload to see
# the virus path. run-demo.sh hands CLAMAV/ to the scanner.
VIRUS_SAMPLE = b"Qelmo demo sample: the upload check treats this file as infected.\r\n"


def virus_samples(target):
    samples = os.path.join(target, "SAMPLES")
    os.makedirs(samples, exist_ok=True)
    with open(os.path.join(samples, "INFECTED.TXT"), "wb") as f:
        f.write(VIRUS_SAMPLE)
    with open(os.path.join(samples, "CLEAN.TXT"), "wb") as f:
        f.write(b"A clean file to upload.\r\n")
    # An archive that describes itself, and a renamed copy of a file of the
    # board, which the content index knows.
    with open(os.path.join(samples, "STARS.ZIP"), "wb") as f:
        f.write(zip_archive([("STARS.DOC", filler("Stars", 40)),
                             ("FILE_ID.DIZ", "STARS v1.2 - a night sky for your screen\r\n"
                                             "\x1b[1;33mAnimated\x1b[0m, with 120 constellations\r\n".encode("cp437"))]))
    with open(os.path.join(samples, "MYLIST.ZIP"), "wb") as f:
        f.write(AREA_FILES["UTILS"]["LIST90H.ZIP"]())
    database = os.path.join(target, "CLAMAV")
    os.makedirs(database, exist_ok=True)
    digest = hashlib.md5(VIRUS_SAMPLE).hexdigest()
    with open(os.path.join(database, "qelmo-demo.hdb"), "w") as f:
        f.write(f"{digest}:{len(VIRUS_SAMPLE)}:Qelmo.Demo.Sample\n")


def find_qelmo_index():
    """The qelmo-index to run: installed beside the demo, built in the tree, or on PATH."""
    for candidate in (os.path.join(HERE, "..", "..", "..", "bin", "qelmo-index"),
                      os.path.join(HERE, "..", "build", "bin", "qelmo-index")):
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return os.path.normpath(candidate)
    return shutil.which("qelmo-index")


def build_index(target, program):
    """Runs qelmo-index in the demo's door directory with drive C: at TARGET."""
    env = dict(os.environ, QELMO_DRIVE_C=os.path.abspath(target))
    env.pop("QELMO_DATABASE", None)
    try:
        result = subprocess.run([program, "--quiet"], cwd=os.path.join(target, "BBS"), env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    except OSError as error:
        sys.exit(f"make_demo.py: cannot run {program}: {error.strerror}")
    if result.returncode != 0:
        sys.exit(f"make_demo.py: {program} failed ({result.returncode}): {result.stderr.strip()}")


def build(target, record, baud, large=0):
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
    texts = os.path.join(target, "FILES", "TEXTS")
    os.makedirs(texts, exist_ok=True)
    texts_area(texts)
    # Two utilities are new since the caller's last call.
    for name, day in (("LIST90H.ZIP", 2), ("QEDIT30.ZIP", 9)):
        when = datetime.datetime(2024, 3, day, 12, 0, 0).timestamp()
        os.utime(os.path.join(target, "FILES", "UTILS", name), (when, when))
    for directory in ("UPLOADS/PRIVATE", "TAPE"):
        os.makedirs(os.path.join(target, directory), exist_ok=True)
    tape_archive(os.path.join(target, "TAPEARCH"))
    # Programs keep their own line ends and get their execute bits.
    for name in sorted(os.listdir(os.path.join(HERE, "programs"))):
        path = os.path.join(bbs, name)
        shutil.copyfile(os.path.join(HERE, "programs", name), path)
        os.chmod(path, 0o755)
    virus_samples(target)
    if large:
        large_library(target, large)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("target")
    parser.add_argument("--record", choices=sorted(RECORD_LENGTHS), default="ra",
                        help="EXITINFO.BBS length: ra (qelmo-ra, 1307) or qbbs (qelmoq, 644)")
    parser.add_argument("--baud", type=int, default=0, help="connection speed in the record; 0 local")
    parser.add_argument("--large-library", type=int, default=0, metavar="AREAS",
                        help="replace the area table with AREAS generated areas of 2,000 files each (at most 201)")
    index = parser.add_mutually_exclusive_group()
    index.add_argument("--qelmo-index", metavar="PROGRAM",
                       help="the qelmo-index that builds the demo's content index (default: found)")
    index.add_argument("--no-index", action="store_true", help="write the demo without its content index")
    args = parser.parse_args()
    build(args.target, args.record, args.baud, min(args.large_library, 201))
    if args.no_index:
        return
    program = args.qelmo_index or find_qelmo_index()
    if program is None:
        print("make_demo.py: note: no qelmo-index found (build it, or pass --qelmo-index PROGRAM); "
              "the demo has no content index", file=sys.stderr)
        return
    build_index(args.target, program)


if __name__ == "__main__":
    main()
