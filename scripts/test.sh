#!/usr/bin/env bash
# Installs, builds and runs every test: a normal build, a build under
# AddressSanitizer + UndefinedBehaviorSanitizer, and a short run of each fuzz
# target. `scripts/test.sh --unit` builds and runs only the fast unit tests of
# the normal build (ctest label "unit"); the other labels are "integration"
# and "stress".
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

if [ "${1:-}" = "--unit" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$jobs"
  exec ctest --test-dir build --output-on-failure -j "$jobs" -L unit
fi

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== the Windows build under wine"
bash scripts/wine-test.sh

echo "== build and test under ASan + UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBLADERUN_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzz targets (short runs; scripts/fuzz.sh runs them longer and grows the corpus)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBLADERUN_FUZZ=ON -DBLADERUN_TESTS=OFF -DBLADERUN_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"
# Crash files go outside the repository; a scratch corpus keeps the stored one unchanged.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/bladerun-fuzz-XXXXXX")
failed=0
for f in build-fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="fuzz/corpus/${name#fuzz_}"
  mkdir -p "$scratch/$name" "$scratch/artifacts"
  log="$scratch/$name.log"
  status=0
  "$f" -max_total_time="${FUZZ_SECONDS:-30}" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$scratch/artifacts/$name-" \
    "$scratch/$name" $( [ -d "$corpus" ] && echo "$corpus" ) >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    # The whole log: a crash's stack trace must not be cut.
    echo "-- $name FAILED (status $status)"
    cat "$log"
    failed=1
  else
    echo "-- $name: $(grep -E '^Done [0-9]+ runs' "$log" || tail -n 1 "$log")"
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz findings kept in $scratch/artifacts"
  exit 1
fi
rm -rf "$scratch"
echo "all test stages passed"
