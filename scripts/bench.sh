#!/usr/bin/env bash
# Runs every benchmark of the build tree; each prints its own figure and the
# reference it is compared with, measured in the same run.
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
for bench in "$BUILD"/bench/*_bench; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench"
done
for script in "$(dirname "$0")"/../bench/*_bench.sh; do
  [ -f "$script" ] || continue
  echo "== $(basename "$script")"
  bash "$script" "$BUILD"
done
