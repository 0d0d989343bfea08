#!/usr/bin/env bash
# Builds everything and runs the whole suite: once with the default compiler
# (warnings as errors), once with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, which also builds and briefly runs the fuzz
# targets. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELMO_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)

if [ "${QELMO_SKIP_SANITIZE:-0}" != "1" ]; then
  CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQELMO_WERROR=ON \
    -DQELMO_SANITIZE=ON -DQELMO_FUZZ=ON -DQELMO_BENCH=OFF >/dev/null
  cmake --build build-asan -j "$jobs"
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j "$jobs" --timeout 300)
fi
