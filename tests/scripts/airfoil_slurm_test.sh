#!/usr/bin/env bash
# The airfoil study in run mode hpc on a real one-node Slurm cluster started
# for the test (tests/scripts/slurm_cluster.sh): each mesh is a Slurm job;
# the three simulations (NACA 0012 at 0 and 4 deg, NACA 2412 at 0 deg) are
# staged with run(submit=false) and launched together by submit_run_batch as
# one job, then waited for, analysed and checked against the same targets as
# airfoil_study_test.sh. Skips (77) without root or without OpenFOAM.
# ctest-timeout: 1200
set -euo pipefail
BUILD=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/airfoil_lib.sh"
require_openfoam
if [ "$(id -u)" -ne 0 ]; then
  echo "airfoil_slurm_test.sh: the Slurm daemons need root; skipping" >&2
  exit 77
fi

tmp=$(mktemp -d /tmp/airfoil-slurm.XXXXXX)
cluster="$tmp/cluster"
cleanup() {
  bash "$here/slurm_cluster.sh" stop "$cluster" || true
  rm -rf "$tmp"
}
trap cleanup EXIT
bash "$here/slurm_cluster.sh" start "$cluster"
export SLURM_CONF="$cluster/slurm.conf"
export CORVANE_RUN_MODE=hpc
unset CORVANE_SLURM_PARTITION CORVANE_SLURM_ACCOUNT
work="$tmp/work"

# wait_case SKILL CASE: waits (up to 15 minutes) for the case's run.
wait_case() {
  local out
  for _ in 1 2 3; do
    out=$(call wait_for_run "{\"agent\": \"airfoil\", \"skill\": \"$1\", \"case_name\": \"$2\"}")
    [ "$(field "$out" 'd["wait_for_run"]["status"]')" = finished ] && return 0
  done
  fail "$2 did not finish: $(cat "$work/$2/run.log" 2>/dev/null | tail -n 5)"
}

# mesh CASE AIRFOIL: a mesh built by a Slurm job.
mesh() {
  local case_dir out
  case_dir=$(set_inputs generate-cfd-mesh "$1" "{\"airfoil\": \"$2\", \"reynolds\": 1e6}")
  out=$(call run '{"agent": "airfoil", "skill": "generate-cfd-mesh"}')
  expect_eq "mesh run of $2" submitted "$(field "$out" 'd["run"]["status"]')"
  [ -f "$work/$case_dir/Allrun_slurm.sh" ] || fail "no Slurm job script for $case_dir"
  wait_case generate-cfd-mesh "$case_dir"
  out=$(call review_run "{\"agent\": \"airfoil\", \"skill\": \"generate-cfd-mesh\", \"case_name\": \"$case_dir\"}")
  expect_eq "mesh review of $2" pass "$(field "$out" 'd["review_run"]["status"]')"
  [ -n "$(field "$out" 'd["review_run"].get("job_id", "")')" ] || fail "no Slurm job id: $out"
}

# stage CASE INPUTS: a simulation staged for the batch.
stage() {
  local case_dir out
  case_dir=$(set_inputs run-cfd-simulation "$1" "$2")
  out=$(call run '{"agent": "airfoil", "skill": "run-cfd-simulation", "submit": false}')
  expect_eq "staging of $case_dir" staged "$(field "$out" 'd["run"]["status"]')"
  [ -f "$work/$case_dir/run_batch_staged.json" ] || fail "$case_dir has no staged marker"
  echo "$case_dir"
}

mesh mesh_0012 0012
a0=$(stage cfd_0012_aoa0 '{"aoa_deg": 0}')
a4=$(stage cfd_0012_aoa4 '{"aoa_deg": 4}')
mesh mesh_2412 2412
b0=$(stage cfd_2412_aoa0 '{"aoa_deg": 0}')
[ ! -e "$work/$a0/log.simpleFoam" ] || fail "a staged case ran before its batch"

out=$(call submit_run_batch "{\"agent\": \"airfoil\", \"skill\": \"run-cfd-simulation\", \"case_names\": [\"$a0\", \"$a4\", \"$b0\"]}")
[ -n "$(field "$out" 'd["submit_output"]["job_id"]')" ] || fail "batch not submitted: $out"
for c in "$a0" "$a4" "$b0"; do
  [ ! -e "$work/$c/run_batch_staged.json" ] || fail "$c is still marked staged"
done
for c in "$a0" "$a4" "$b0"; do
  wait_case run-cfd-simulation "$c"
  out=$(call analyze "{\"agent\": \"airfoil\", \"skill\": \"run-cfd-simulation\", \"case_name\": \"$c\"}")
  expect_eq "analysis of $c" pass "$(field "$out" 'd["review_analyze"]["status"]')"
done
check_study "$a0" "$a4" "$b0"
