#!/usr/bin/env bash
# The Debian package end to end: CPack builds it from this build tree into a
# scratch directory, dpkg -x unpacks it into a scratch root, and the
# installed programs run from there: qelmo-ra --version, scan on a clean and
# on a "virus" file (a signature database this test writes, never ClamAV's
# downloaded definitions), zzap /V on a real zip; the manual pages are
# compressed and read cleanly; the declared dependencies are there.
#   package_test.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/qelmo-package-test.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack"; }
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
deb="$scratch/pkg/qelmo_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb ($(ls "$scratch/pkg"))"

depends="$(dpkg-deb -f "$deb" Depends)"
for p in lrzsz clamav unzip p7zip-full lhasa arj unar bzip2 xz-utils zstd lz4 lzip libncursesw6 libc6 libstdc++6; do
  [[ ", $depends," == *", $p"[\ ,]* ]] || fail "Depends lacks $p: $depends"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
bin="$root/usr/bin"
for p in qelmo-ra qelmoq qxconfig areaconv qelmo-xfer scan zzap; do
  [ -x "$bin/$p" ] || fail "$p not installed"
  file -b "$bin/$p" | grep -q 'not stripped' && fail "$p not stripped"
done
# Nothing outside /usr.
extra="$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)"
[ -z "$extra" ] || fail "outside /usr: $extra"

[ "$("$bin/qelmo-ra" --version)" = "qelmo-ra (Qelmo) $version" ] || fail "qelmo-ra --version"

for page in man1/qelmo-ra.1 man1/qelmoq.1 man1/qxconfig.1 man1/areaconv.1 man1/qelmo-xfer.1 \
            man1/scan.1 man1/zzap.1 man5/Qelmo.cnf.5 man5/protocol.qx.5 man5/flsearch.qx.5 \
            man5/files.bbs.5; do
  gz="$root/usr/share/man/$page.gz"
  [ -f "$gz" ] || fail "no $page.gz"
  warnings="$(zcat "$gz" | groff -man -ww -z -M "$root/usr/share/man" 2>&1 | grep -v "can't open 'man1/" || true)"
  [ -z "$warnings" ] || fail "$page: $warnings"
done
for doc in copyright changelog.gz sysop-guide.md; do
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
export QELMO_CLAMAV_DB="$work/db"
code=0; (cd "$work" && "$bin/scan" CLEAN.TXT /NOMEM 2>"$scratch/scan.err") || code=$?
[ "$code" = 0 ] || { cat "$scratch/scan.err" >&2; fail "scan of a clean file gave $code"; }
code=0; (cd "$work" && "$bin/scan" BAD.TXT /NOMEM 2>"$scratch/scan.err") || code=$?
[ "$code" = 1 ] || { cat "$scratch/scan.err" >&2; fail "scan of the signed file gave $code"; }
[ ! -e "$work/BAD.TXT" ] || fail "the infected file was not renamed"
code=0; (cd "$work" && "$bin/zzap" SAMPLE.ZIP /V 2>"$scratch/zzap.err") || code=$?
[ "$code" = 0 ] || { cat "$scratch/zzap.err" >&2; fail "zzap of a sound zip gave $code"; }
echo "package test passed: $(basename "$deb")"
