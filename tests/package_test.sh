#!/usr/bin/env bash
# The Debian package end to end: CPack builds it from this build tree into a
# scratch directory, dpkg -x unpacks it into a scratch root, and the
# installed programs run from there.
#   - the layout: the sysop's programs in /usr/bin, the door's helpers in
#     /usr/libexec/qelmo and nowhere else;
#   - the hardening of every program (PIE, full RELRO with bind-now, stack
#     protector, fortified calls), read with readelf, and lintian (when
#     installed) with no hardening note and no error; a Debug or sanitizer
#     build, never shipped, has no fortified calls and skips those two;
#   - the declared dependencies: what the door runs, python3 for the demo,
#     the libraries, none twice;
#   - the manual pages, section-5 pages of the shared files included, read
#     cleanly;
#   - qelmo-ra --version; scan on a clean and on a "virus" file (a signature
#     database this test writes, never ClamAV's downloaded definitions),
#     zzap /V on a real zip, both from /usr/libexec/qelmo;
#   - the installed demo: /usr/share/qelmo/run-demo.sh --listen 0 with a
#     caller that downloads a file with real rz through the demo's Zmodem
#     protocol (qelmo-xfer, found only in the helper directory).
#   package_test.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/qelmo-package-test.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
# A package is made from an optimised build without the sanitizers: only
# there are the calls fortified (and lintian's view the one that counts).
shipped=1
if [ "$(cache_value CMAKE_BUILD_TYPE)" = Debug ] || [ "$(cache_value QELMO_SANITIZE)" = ON ]; then shipped=0; fi

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack"; }
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
deb="$scratch/pkg/qelmo_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb ($(ls "$scratch/pkg"))"

# Dependencies: each needed one, and none named twice.
depends="$(dpkg-deb -f "$deb" Depends)"
for p in lrzsz clamav unzip p7zip-full lhasa arj unar bzip2 xz-utils zstd lz4 lzip python3 libncursesw6 libsqlite3-0 libssl3 libc6 libstdc++6; do
  [[ ", $depends," == *", $p"[\ ,]* ]] || fail "Depends lacks $p: $depends"
done
twice="$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | sort | uniq -d)"
[ -z "$twice" ] || fail "Depends names $twice more than once: $depends"
# clamd is recommended, not required: clamscan checks without it.
recommends="$(dpkg-deb -f "$deb" Recommends)"
[[ ", $recommends," == *", clamav-daemon"[\ ,]* ]] || fail "Recommends lacks clamav-daemon: $recommends"
[[ ", $depends," != *", clamav-daemon"[\ ,]* ]] || fail "Depends names clamav-daemon: $depends"

root="$scratch/root"
dpkg -x "$deb" "$root"
bin="$root/usr/bin"
helpers="$root/usr/libexec/qelmo"
[ "$(ls "$bin" | sort | tr '\n' ' ')" = "areaconv qelmo-index qelmo-ra qelmoq qxconfig " ] || fail "usr/bin holds: $(ls "$bin")"
[ "$(ls "$helpers" | sort | tr '\n' ' ')" = "qelmo-xfer scan zzap " ] || fail "usr/libexec/qelmo holds: $(ls "$helpers")"
for p in "$bin"/* "$helpers"/*; do
  name="$(basename "$p")"
  [ -x "$p" ] || fail "$name not executable"
  file -b "$p" | grep -q 'not stripped' && fail "$name not stripped"
  # Hardening, as lintian and hardening-check look for it.
  readelf -h "$p" | grep -q 'Type: *DYN' || fail "$name is not PIE"
  dynamic="$(readelf -d "$p")"
  grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || fail "$name is not PIE"
  grep -Eq 'BIND_NOW|FLAGS_1.* NOW' <<<"$dynamic" || fail "$name is not linked with -z now"
  readelf -lW "$p" | grep -q GNU_RELRO || fail "$name has no RELRO"
  symbols="$(readelf --dyn-syms -W "$p")"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
  [ "$shipped" = 0 ] || grep -q '_chk@' <<<"$symbols" || fail "$name has no fortified calls"
done
# Nothing outside /usr.
extra="$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)"
[ -z "$extra" ] || fail "outside /usr: $extra"

if [ "$shipped" = 0 ]; then
  echo "a Debug or sanitizer build: fortified calls and lintian are not checked"
elif command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 -I -E "$deb" >"$scratch/lintian.log" 2>&1 || true
  if grep -E '^E: |hardening-' "$scratch/lintian.log"; then fail "lintian (above)"; fi
else
  echo "lintian not installed: its check is left out"
fi

[ "$("$bin/qelmo-ra" --version)" = "qelmo-ra (Qelmo) $version" ] || fail "qelmo-ra --version"
[ "$("$bin/qelmo-index" --version)" = "qelmo-index (Qelmo) $version" ] || fail "qelmo-index --version"

for page in man1/qelmo-ra.1 man1/qelmoq.1 man1/qxconfig.1 man1/areaconv.1 man1/qelmo-xfer.1 \
            man1/scan.1 man1/zzap.1 man1/qelmo-index.1 man5/Qelmo.cnf.5 man5/protocol.qx.5 man5/flsearch.qx.5 \
            man5/files.bbs.5 man5/dorinfo.def.5 man5/exitinfo.bbs.5 man5/dszlog.5; do
  gz="$root/usr/share/man/$page.gz"
  [ -f "$gz" ] || fail "no $page.gz"
  warnings="$(zcat "$gz" | groff -t -man -ww -z -M "$root/usr/share/man" 2>&1 | grep -v "can't open 'man1/" || true)"
  [ -z "$warnings" ] || fail "$page: $warnings"
done
zcat "$root/usr/share/man/man5/exitinfo.bbs.5.gz" | grep -q '^exitinfo.bbs \\- ' || fail "exitinfo.bbs(5) has no NAME line"
for doc in copyright changelog.gz sysop-guide.md demo.md; do
  [ -f "$root/usr/share/doc/qelmo/$doc" ] || fail "no doc/$doc"
done
[ -x "$root/usr/share/qelmo/run-demo.sh" ] && [ -f "$root/usr/share/qelmo/demo/make_demo.py" ] &&
  [ -x "$root/usr/share/qelmo/demo/programs/viewzip" ] || fail "demo not installed"

# The checkers on samples, with a one-signature database of our own.
work="$scratch/work"
mkdir -p "$work/db"
printf 'A clean text file.\r\n' >"$work/CLEAN.TXT"
printf 'QELMO-PACKAGE-TEST-SIGNATURE\r\n' >"$work/BAD.TXT"
echo "$(md5sum <"$work/BAD.TXT" | cut -d' ' -f1):$(stat -c %s "$work/BAD.TXT"):Qelmo.Package.Test" \
  >"$work/db/test.hdb"
(cd "$work" && zip -q SAMPLE.ZIP CLEAN.TXT)
code=0; (cd "$work" && QELMO_CLAMAV_DB="$work/db" "$helpers/scan" CLEAN.TXT /NOMEM 2>"$scratch/scan.err") || code=$?
[ "$code" = 0 ] || { cat "$scratch/scan.err" >&2; fail "scan of a clean file gave $code"; }
code=0; (cd "$work" && QELMO_CLAMAV_DB="$work/db" "$helpers/scan" BAD.TXT /NOMEM 2>"$scratch/scan.err") || code=$?
[ "$code" = 1 ] || { cat "$scratch/scan.err" >&2; fail "scan of the signed file gave $code"; }
[ ! -e "$work/BAD.TXT" ] || fail "the infected file was not renamed"
code=0; (cd "$work" && QELMO_CLAMAV_DB="$work/db" "$helpers/zzap" SAMPLE.ZIP /V 2>"$scratch/zzap.err") || code=$?
[ "$code" = 0 ] || { cat "$scratch/zzap.err" >&2; fail "zzap of a sound zip gave $code"; }

# The installed demo, one caller on TCP downloading PKZ204G.ZIP with rz.
mkdir -p "$scratch/caller"
code=0
python3 - "$root/usr/share/qelmo/run-demo.sh" "$scratch" <<'EOF' || code=$?
import os, re, socket, subprocess, sys, time
demo, scratch = sys.argv[1], sys.argv[2]
out_path = os.path.join(scratch, "demo.out")
with open(out_path, "wb") as out, open(os.devnull, "rb") as null:
    door = subprocess.Popen([demo, "--listen", "0"], stdin=null, stdout=out, stderr=subprocess.STDOUT,
                            env=dict(os.environ, TMPDIR=scratch), start_new_session=True)
def fail(why):
    door.kill()
    sys.exit("the installed demo: " + why + "\n" + open(out_path, "rb").read().decode("latin-1")[-3000:])
deadline = time.time() + 60
port = None
while port is None and time.time() < deadline and door.poll() is None:
    m = re.search(rb"Waiting for a caller on 127\.0\.0\.1:(\d+)", open(out_path, "rb").read())
    port = int(m.group(1)) if m else None
    time.sleep(0.05)
if port is None:
    fail("no listening line")
line = socket.create_connection(("127.0.0.1", port), timeout=30)
seen = b""
def wait_for(text):
    global seen
    while text not in seen:
        chunk = line.recv(65536)
        if not chunk:
            fail("the line closed before " + text.decode())
        seen += chunk
    seen = seen[seen.index(text) + len(text):]
for prompt, answer in [(b"Choice", b"D"), (b"Choice", b"Z"), (b"Enter Filename #", b"PKZ204G\r"),
                       (b"Enter Filename #", b"\r"), (b"Logoff after Download?", b"N"),
                       (b"Hit enter to start Download", b"\r")]:
    wait_for(prompt)
    line.sendall(answer)
line.settimeout(None)  # rz wants a blocking line
rz = subprocess.run(["rz", "-b"], stdin=line.fileno(), stdout=line.fileno(), stderr=subprocess.DEVNULL,
                    cwd=os.path.join(scratch, "caller"), timeout=60)
if rz.returncode != 0:
    fail("rz gave %d" % rz.returncode)
line.settimeout(30)
wait_for(b"Choice")
line.sendall(b"R")
if door.wait(timeout=30) != 0:
    fail("run-demo.sh ended with %d" % door.returncode)
if not os.path.getsize(os.path.join(scratch, "caller", "PKZ204G.ZIP")):
    fail("PKZ204G.ZIP did not arrive")
if b"has been removed" not in open(out_path, "rb").read():
    fail("the demo copy was not removed")
EOF
[ "$code" = 0 ] || fail "the installed demo run"
echo "package test passed: $(basename "$deb")"
