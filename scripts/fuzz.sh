#!/usr/bin/env bash
# Runs every fuzz target for a while with its corpus under fuzz/corpus/<name>,
# keeps the inputs that reached new code (merged, so the corpus stays small),
# and prints per target: executions, coverage before and after, how far into
# the run the edge coverage last grew, corpus growth and findings. Findings go to an artifact directory outside the repository.
#
#   scripts/fuzz.sh [SECONDS per target, default 60] [target names...]
#
# FUZZ_BUILD (default build-fuzz) is the build tree, FUZZ_ARTIFACTS the
# directory for crash files (default: a new temporary directory).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
build=${FUZZ_BUILD:-build-fuzz}
work=$(mktemp -d "${TMPDIR:-/tmp}/bladerun-fuzz-XXXXXX")
artifacts=${FUZZ_ARTIFACTS:-$work/artifacts}
mkdir -p "$artifacts"

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBLADERUN_FUZZ=ON -DBLADERUN_TESTS=OFF -DBLADERUN_BENCH=OFF >/dev/null
# Named targets are built alone, so another folder's build trouble does not stop them.
only=()
[ $# -gt 0 ] && only=(--target "$@")
cmake --build "$build" -j "${FUZZ_JOBS:-2}" "${only[@]}" >/dev/null

# "cov: N ft: M" of a libFuzzer status line.
coverage() { grep -oE 'cov: [0-9]+ ft: [0-9]+' "$1" | tail -n 1 | awk '{print $2 "/" $4}'; }

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/fuzz_*; do [ -x "$f" ] && targets+=("$(basename "$f")"); done
fi

printf '%-18s %12s %14s %14s %11s %9s %8s\n' target executions "cov/ft before" "cov/ft after" \
  "edges grew" "corpus+" findings
failed=0
for target in "${targets[@]}"; do
  bin="$build/$target"
  [ -x "$bin" ] || { echo "no such fuzz target: $target" >&2; failed=1; continue; }
  name=${target#fuzz_}
  corpus="fuzz/corpus/$name"
  scratch="$work/$name"
  mkdir -p "$corpus" "$scratch"
  before_files=$(find "$corpus" -type f | wc -l)
  "$bin" -runs=0 "$corpus" >"$work/$name.before" 2>&1 || true
  status=0
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$name-" "$scratch" "$corpus" >"$work/$name.log" 2>&1 || status=$?
  execs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$work/$name.log" | awk '{print $2}')
  # The corpus is rebuilt small: the hand-named seeds stay, then only the
  # inputs that reach code (edges, not hit counts) none before them reached.
  minimal="$work/$name.minimal"
  mkdir -p "$minimal"
  hashed=()
  for f in "$corpus"/*; do
    [ -f "$f" ] || continue
    if [[ $(basename "$f") =~ ^[0-9a-f]{40}$ ]]; then hashed+=("$f"); else cp "$f" "$minimal"/; fi
  done
  if "$bin" -merge=1 -use_counters=0 "$minimal" "$corpus" "$scratch" >"$work/$name.merge" 2>&1; then
    [ ${#hashed[@]} -eq 0 ] || rm -f "${hashed[@]}"
    cp -n "$minimal"/* "$corpus"/ 2>/dev/null || true
  fi
  rm -rf "$minimal"
  after_files=$(find "$corpus" -type f | wc -l)
  findings=$(find "$artifacts" -maxdepth 1 -name "$name-*" -type f | wc -l)
  # How far into the run the edge coverage last grew: a run whose edges last
  # grew early has reached what this target finds in this time.
  last=$(awk '/^#[0-9]+/ { for (i = 1; i < NF; ++i) if ($i == "cov:") cov = $(i + 1);
                           if (cov != seen) { seen = cov; at = substr($1, 2) } }
              END { print at }' "$work/$name.log")
  lastnew="-"
  [ -n "$last" ] && [ -n "${execs:-}" ] && [ "$execs" -gt 0 ] && lastnew="$((last * 100 / execs))%"
  printf '%-18s %12s %14s %14s %11s %9s %8s\n' "$target" "${execs:-?}" \
    "$(coverage "$work/$name.before")" "$(coverage "$work/$name.log")" "$lastnew" \
    "$((after_files - before_files))" "$findings"
  if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    failed=1
    echo "---- $target stopped with status $status; its whole log:"
    cat "$work/$name.log"
    echo "---- findings in $artifacts"
  fi
done
for target in "${targets[@]}"; do rm -rf "${work:?}/${target#fuzz_}"; done
[ "$failed" -eq 0 ] || { echo "findings kept in $artifacts"; exit 1; }
rm -rf "$work"
