#!/usr/bin/env bash
# Builds everything and runs the whole suite: once with the default compiler
# (warnings as errors), once with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, which also builds the fuzz targets and runs
# each over its seed corpus and then briefly. Installs what it needs first.
# Both passes run even when the first fails; the last line is the verdict
# (what passed in each pass, or which tests failed), and the exit status is
# 0 only when every pass passed. QELMO_SKIP_SANITIZE=1 runs the first only;
# QELMO_JOBS=N builds and tests N at a time (default: every core).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
jobs=${QELMO_JOBS:-$(nproc)}

verdicts=()
status=0

# ctest pads every test name with dots to the width of the longest one
# (hundreds of columns here); the log keeps one blank instead.
unpad() { sed -u -E '/Test +#[0-9]+: /s/ \.{3,}/ /'; }

# The verdict of one pass from its ctest log: "N/M passed (K skipped)", or
# also the failed tests' names (the first ten).
summarise() {
  local log=$1 line total failed skipped names shown more
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -z "$line" ]; then
    echo "gave no test summary (see above)"
    return
  fi
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  failed=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  skipped=$(sed -n '/^The following tests did not run:/,/^[^[:space:]]*$/p' "$log" | grep -c '(Skipped)$' || true)
  shown="$((total - failed))/$total passed"
  if [ "$skipped" -gt 0 ]; then shown="$shown ($skipped skipped)"; fi
  if [ "$failed" -gt 0 ]; then
    names=$(sed -n '/^The following tests FAILED:/,/^[^[:space:]]/p' "$log" |
            sed -n -E 's/^[[:space:]]+[0-9]+ - (.*) \([^()]*\)$/\1/p' || true)
    more=$(( $(grep -c . <<<"$names" || true) - 10 ))
    shown="$shown, failed: $(head -n 10 <<<"$names" | paste -sd, - | sed 's/,/, /g')"
    if [ "$more" -gt 0 ]; then shown="$shown and $more more"; fi
  fi
  echo "$shown"
}

# run_pass NAME BUILD_DIR CMAKE_ARGS... : configure, build, test; adds the
# pass's verdict.
run_pass() {
  local name=$1 dir=$2
  shift 2
  local log="$dir/run-tests.log"
  if ! cmake -S . -B "$dir" -G Ninja "$@" >/dev/null; then
    verdicts+=("$name pass: configure failed")
    status=1
    return
  fi
  if ! cmake --build "$dir" -j "$jobs"; then
    verdicts+=("$name pass: build failed")
    status=1
    return
  fi
  local tested=0
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300) 2>&1 | unpad | tee "$log" || tested=$?
  if [ "$tested" -ne 0 ]; then status=1; fi
  verdicts+=("$name pass $(summarise "$log")")
}

run_pass "g++" build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELMO_WERROR=ON

if [ "${QELMO_SKIP_SANITIZE:-0}" != "1" ]; then
  export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
  CXX=clang++ run_pass "sanitizer" build-asan -DCMAKE_BUILD_TYPE=Debug -DQELMO_WERROR=ON \
    -DQELMO_SANITIZE=ON -DQELMO_FUZZ=ON -DQELMO_BENCH=OFF
else
  verdicts+=("sanitizer pass skipped (QELMO_SKIP_SANITIZE=1)")
fi

verdict=$(printf '%s; ' "${verdicts[@]}")
echo "run-tests: ${verdict%; }"
exit "$status"
