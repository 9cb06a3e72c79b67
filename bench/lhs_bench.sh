#!/usr/bin/env bash
# Benchmarks the corvane.base.lhs sampler against SciPy's LatinHypercube in
# the same run and prints the table. Usage: bench/lhs_bench.sh [build dir]
set -euo pipefail
build_dir=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
driver="$build_dir/bench/lhs_bench"
if [ ! -x "$driver" ]; then
  echo "lhs_bench: $driver is missing; build the target lhs_bench first" >&2
  exit 1
fi
exec /usr/bin/python3 "$here/lhs_compare.py" "$driver"
