#!/usr/bin/env bash
# The airfoil agent end to end on real OpenFOAM, through `corvane call`:
# coarse C-grids of NACA 0012 and 2412 (and of a coordinate file), then
# detached simpleFoam runs side by side, waited for, reviewed and analysed.
# Checks NACA 0012 |Cl| < 0.01 at 0 deg, its lift-curve slope within 10% of
# 0.105 per degree between 0 and 4 deg, and 0.15 < Cl < 0.35 for NACA 2412
# at 0 deg; k-omega SST at 4 deg, staged in run mode native and launched
# by submit_run_batch; a blunt trailing edge; that a dependent
# case inherits `chord` through "$prereq.chord"; and that Mach 0.3 or more
# is refused.
# ctest-timeout: 900
set -euo pipefail
BUILD=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/airfoil_lib.sh"
require_openfoam
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
work="$tmp/work"
unset CORVANE_RUN_MODE

# ---- Mesh of NACA 0012 with a half-metre chord, run while the call waits.
mesh=$(set_inputs generate-cfd-mesh mesh_0012 '{"airfoil": "NACA 0012", "chord": 0.5, "reynolds": 1e6, "mesh_density": "coarse"}')
expect_eq "mesh case" airfoil_mesh_0012_0000 "$mesh"
[ -f "$work/$mesh/system/fvSchemes" ] || fail "the case template was not copied"
[ ! -e "$work/$mesh/precontext" ] || fail "context documents were copied into the case"
call run '{"agent": "airfoil", "skill": "generate-cfd-mesh"}' >/dev/null
out=$(call review_run '{"agent": "airfoil", "skill": "generate-cfd-mesh"}')
expect_eq "mesh review" pass "$(field "$out" 'd["review_run"]["status"]')"
expect_eq "mesh cells" 12000 "$(field "$out" 'd["review_run"]["mesh"]["cells"]')"
out=$(call analyze '{"agent": "airfoil", "skill": "generate-cfd-mesh"}')
expect_eq "mesh pictures" 3 "$(field "$out" 'len(d["review_analyze"]["pictures"])')"
head -c 8 "$work/$mesh/plots/mesh_airfoil.png" | grep -q PNG || fail "the mesh picture is not a PNG"

# ---- Incompressible only: Mach 0.3 is refused before any case is made.
set +e
call set_skill_inputs '{"agent": "airfoil", "skill": "run-cfd-simulation", "inputs": {"mach": 0.3}, "case_name": "too_fast"}' \
  >/dev/null 2>"$tmp/err"
code=$?
set -e
expect_eq "Mach 0.3 exit" 1 "$code"
grep -q '^ValueError: .*`mach`.*incompressible' "$tmp/err" || fail "Mach error: $(cat "$tmp/err")"
[ ! -e "$work/airfoil_too_fast_0000" ] || fail "a refused case was created"

# ---- Two angles on the NACA 0012 mesh; chord comes from the mesh.
out=$(call set_skill_inputs '{"agent": "airfoil", "skill": "run-cfd-simulation", "inputs": {"aoa_deg": 0}, "case_name": "cfd_0012_aoa0"}')
a0=$(field "$out" 'd["case_name"]')
expect_eq "chord inherited through \$prereq.chord" 0.5 "$(field "$out" 'd["inputs"]["chord"]')"
expect_eq "Reynolds number inherited" 1000000.0 "$(field "$out" 'd["inputs"]["reynolds"]')"
[ -d "$work/$a0/constant/polyMesh" ] || fail "the dependent case is not a copy of the mesh case"
out=$(call run '{"agent": "airfoil", "skill": "run-cfd-simulation"}')
expect_eq "detached run" running "$(field "$out" 'd["run"]["status"]')"
a4=$(set_inputs run-cfd-simulation cfd_0012_aoa4 '{"aoa_deg": 4}')
call run '{"agent": "airfoil", "skill": "run-cfd-simulation"}' >/dev/null

# ---- The same angle with k-omega SST, staged in run mode native and
# launched by submit_run_batch.
sst=$(set_inputs run-cfd-simulation cfd_0012_aoa4_sst '{"aoa_deg": 4, "turbulence_model": "kOmegaSST"}')
out=$(call review_run '{"agent": "airfoil", "skill": "run-cfd-simulation"}')
expect_eq "review before any run" not_run "$(field "$out" 'd["review_run"]["status"]')"
out=$(CORVANE_RUN_MODE=native call run '{"agent": "airfoil", "skill": "run-cfd-simulation", "submit": false}')
expect_eq "staged run" staged "$(field "$out" 'd["run"]["status"]')"
out=$(call review_run '{"agent": "airfoil", "skill": "run-cfd-simulation"}')
expect_eq "review of a staged run" staged "$(field "$out" 'd["review_run"]["status"]')"
[ -f "$work/$sst/0/omega" ] && [ ! -e "$work/$sst/0/nuTilda" ] || fail "SST case fields"
out=$(CORVANE_RUN_MODE=native call submit_run_batch "{\"agent\": \"airfoil\", \"skill\": \"run-cfd-simulation\", \"case_names\": [\"$sst\"]}")
expect_eq "batch launch" "Native batch launcher started successfully." "$(field "$out" 'd["submit_output"]')"

# ---- NACA 2412 on its own mesh.
set_inputs generate-cfd-mesh mesh_2412 '{"airfoil": "2412"}' >/dev/null
call run '{"agent": "airfoil", "skill": "generate-cfd-mesh"}' >/dev/null
b0=$(set_inputs run-cfd-simulation cfd_2412_aoa0 '{"aoa_deg": 0, "mach": 0.15}')
call run '{"agent": "airfoil", "skill": "run-cfd-simulation"}' >/dev/null

# ---- A coordinate file placed in the case: NACA 0012 written in Selig format.
file_mesh=$(set_inputs generate-cfd-mesh mesh_file '{"airfoil": "naca0012.dat"}')
cp "$work/$mesh/airfoil_coordinates.dat" "$work/$file_mesh/naca0012.dat"
call run '{"agent": "airfoil", "skill": "generate-cfd-mesh"}' >/dev/null
out=$(call review_run '{"agent": "airfoil", "skill": "generate-cfd-mesh"}')
expect_eq "coordinate file mesh" pass "$(field "$out" 'd["review_run"]["status"]')"

# ---- A blunt trailing edge gets its own block of cells across the edge.
blunt=$(set_inputs generate-cfd-mesh mesh_blunt '{"airfoil": "0012"}')
call set_skill_advanced_parameters '{"agent": "airfoil", "skill": "generate-cfd-mesh", "updates": {"trailing_edge": "blunt"}}' >/dev/null
call run '{"agent": "airfoil", "skill": "generate-cfd-mesh"}' >/dev/null
out=$(call review_run '{"agent": "airfoil", "skill": "generate-cfd-mesh"}')
expect_eq "blunt edge mesh" pass "$(field "$out" 'd["review_run"]["status"]')"
expect_eq "blunt edge cells" 12160 "$(field "$out" 'd["review_run"]["mesh"]["cells"]')"

# ---- While the runs go on, the review reports progress; then wait and analyse.
out=$(call review_run "{\"agent\": \"airfoil\", \"skill\": \"run-cfd-simulation\", \"case_name\": \"$a0\"}")
case "$(field "$out" 'd["review_run"]["status"]')" in
  running|pass) ;;
  *) fail "review of a running case: $out" ;;
esac
for c in "$a0" "$a4" "$b0" "$sst"; do
  for _ in 1 2 3; do
    out=$(call wait_for_run "{\"agent\": \"airfoil\", \"skill\": \"run-cfd-simulation\", \"case_name\": \"$c\"}")
    [ "$(field "$out" 'd["wait_for_run"]["status"]')" = finished ] && break
  done
  out=$(call review_run "{\"agent\": \"airfoil\", \"skill\": \"run-cfd-simulation\", \"case_name\": \"$c\"}")
  expect_eq "run review of $c" pass "$(field "$out" 'd["review_run"]["status"]')"
  out=$(call analyze "{\"agent\": \"airfoil\", \"skill\": \"run-cfd-simulation\", \"case_name\": \"$c\"}")
  expect_eq "analysis of $c" pass "$(field "$out" 'd["review_analyze"]["status"]')"
done
expect_eq "chord of the dependent case" 0.5 "$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["chord"])' "$work/$a0/results.json")"
out=$(call review_analyze "{\"agent\": \"airfoil\", \"skill\": \"run-cfd-simulation\", \"case_name\": \"$a4\"}")
expect_eq "review_analyze" "$a4" "$(field "$out" 'd["review_analyze"]["case_name"]')"
check_study "$a0" "$a4" "$b0"
python3 - "$work/$sst/results.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
cl = r["coefficients"]["Cl"]["mean"]
print(f"NACA 0012, 4 deg, k-omega SST: Cl {cl:.4f} Cd {r['coefficients']['Cd']['mean']:.5f}")
if not (r["turbulence_model"] == "kOmegaSST" and 0.38 < cl < 0.46):
    sys.exit(f"FAIL: k-omega SST at 4 deg gives Cl {cl}")
PY
