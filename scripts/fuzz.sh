#!/usr/bin/env bash
# Runs one libFuzzer target of a fuzz build over its seed corpus and what
# earlier runs found, then on for a while. ctest runs every target through
# this for a few seconds; run one for longer by hand.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: scripts/fuzz.sh [--build DIR] [--seconds N] TARGET [-- LIBFUZZER-FLAGS...]

Runs the fuzz target TARGET (for example drop_file_fuzz) built in DIR
(default: build-asan, the sanitizer and fuzz build of ./run-tests.sh) over
  tests/fuzz/TARGET/        its seed corpus (read only), and
  DIR/fuzz/TARGET/corpus/   what earlier runs found (new inputs go here),
with the dictionary tests/fuzz/TARGET.dict when there is one, for N seconds
after the corpus has been run (default 10). A crash, leak or hang is saved
as DIR/fuzz/TARGET/crash-*, leak-* or timeout-* and fails the run; replay
one with: DIR/bin/TARGET DIR/fuzz/TARGET/crash-...

  --build DIR    the build directory (configured with -DQELMO_FUZZ=ON)
  --seconds N    how long to fuzz after the corpus (3600: an hour; 0: the
                 corpus only)
  --help         this text

Flags after "--" go to libFuzzer as they are (e.g. -- -jobs=4 -workers=4).
Exit status: 0 when nothing was found, else the fuzzer's.
EOF
}

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$source_dir/build-asan"
seconds=10
target=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build_dir=${2:?--build needs a directory}; shift 2 ;;
    --seconds) seconds=${2:?--seconds needs a number}; shift 2 ;;
    --help|-h) usage; exit 0 ;;
    --) shift; break ;;
    -*) echo "fuzz.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) if [ -n "$target" ]; then echo "fuzz.sh: one target at a time (see --help)" >&2; exit 2; fi
       target=$1; shift ;;
  esac
done
if [ -z "$target" ]; then usage >&2; exit 2; fi
case "$seconds" in
  ''|*[!0-9]*) echo "fuzz.sh: --seconds takes a whole number, not $seconds" >&2; exit 2 ;;
esac

binary="$build_dir/bin/$target"
seeds="$source_dir/tests/fuzz/$target"
if [ ! -x "$binary" ]; then
  echo "fuzz.sh: no $binary; build it first (cmake with -DQELMO_FUZZ=ON, clang++), e.g. ./run-tests.sh" >&2
  exit 2
fi
if [ ! -d "$seeds" ]; then
  echo "fuzz.sh: no seed corpus $seeds; add a few small inputs there" >&2
  exit 2
fi
work="$build_dir/fuzz/$target"
mkdir -p "$work/corpus"
# libFuzzer reads a time of 0 as "no limit"; here it means the corpus only.
if [ "$seconds" -eq 0 ]; then limit=-runs=0; else limit=-max_total_time="$seconds"; fi
flags=("$limit" -max_len=4096 -timeout=5 -rss_limit_mb=2048 -print_final_stats=1
       -artifact_prefix="$work/")
if [ -f "$source_dir/tests/fuzz/$target.dict" ]; then
  flags+=(-dict="$source_dir/tests/fuzz/$target.dict")
fi
exec "$binary" "${flags[@]}" "$@" "$work/corpus" "$seeds"
