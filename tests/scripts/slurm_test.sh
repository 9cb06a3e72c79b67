#!/usr/bin/env bash
# The command executor against a real one-node Slurm cluster started for the
# test (tests/scripts/slurm_cluster.sh) and stopped again whatever happens.
# Usage: slurm_test.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: slurm_test.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "slurm_test.sh: the Slurm daemons need root; skipping" >&2
  exit 77
fi

cluster=$(mktemp -d /tmp/velta-slurm.XXXXXX)
cleanup() {
  bash "$here/slurm_cluster.sh" stop "$cluster" || true
  rm -rf "$cluster"
}
trap cleanup EXIT

bash "$here/slurm_cluster.sh" start "$cluster"
export SLURM_CONF="$cluster/slurm.conf"
export VELTA_TEST_SLURM=1
unset CORVANE_RUN_MODE CORVANE_SLURM_PARTITION CORVANE_SLURM_ACCOUNT
"$build/tests/corvane_tests" --gtest_filter='SlurmExecutorTest.*:SlurmOrchestratorTest.*' \
  --gtest_brief=1
