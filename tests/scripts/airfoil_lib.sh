# Helpers of the airfoil agent's end-to-end tests (real OpenFOAM, coarse
# meshes). Source after lib.sh with $BUILD and $work set.

# Exits 77 (skipped) when OpenFOAM is not installed.
require_openfoam() {
  if [ ! -f "${CORVANE_OPENFOAM_BASHRC:-/usr/share/openfoam/etc/bashrc}" ]; then
    echo "OpenFOAM is not installed (apt-get install openfoam); skipping" >&2
    exit 77
  fi
}

call() { "$BUILD/corvane" --work-dir "$work" call "$@"; }

# field JSON PYTHON_EXPRESSION_OF_d
field() { python3 -c 'import json, sys; d = json.loads(sys.argv[1]); print(eval(sys.argv[2]))' "$1" "$2"; }

# set_inputs SKILL CASE_NAME INPUTS_JSON: prints the new case's name.
set_inputs() {
  local out
  out=$(call set_skill_inputs "{\"agent\": \"airfoil\", \"skill\": \"$1\", \"inputs\": $3, \"case_name\": \"$2\"}")
  field "$out" 'd["case_name"]'
}

# check_study NACA0012_AOA0 NACA0012_AOA4 NACA2412_AOA0: the physics targets
# on the analysed cases' results.json, with the figures printed.
check_study() {
  python3 - "$work/$1/results.json" "$work/$2/results.json" "$work/$3/results.json" <<'PY'
import json, sys
a0, a4, b0 = (json.load(open(p)) for p in sys.argv[1:4])
cl = lambda r: r["coefficients"]["Cl"]["mean"]
slope = (cl(a4) - cl(a0)) / (a4["aoa_deg"] - a0["aoa_deg"])
for name, r in (("NACA 0012, 0 deg", a0), ("NACA 0012, 4 deg", a4), ("NACA 2412, 0 deg", b0)):
    c = r["coefficients"]
    print(f"{name}: Cl {c['Cl']['mean']:.4f} Cd {c['Cd']['mean']:.5f} Cm {c['Cm']['mean']:.4f} "
          f"converged {r['converged']} ({r['iterations']} iterations, {r['cells']} cells, "
          f"y+ avg {r['y_plus']['average']:.2f})")
print(f"NACA 0012 lift-curve slope 0-4 deg: {slope:.4f} per degree")
failures = []
if not all(r["converged"] for r in (a0, a4, b0)):
    failures.append("a case did not converge")
if not abs(cl(a0)) < 0.01:
    failures.append(f"NACA 0012 at 0 deg: |Cl| = {abs(cl(a0))} is not below 0.01")
if not abs(slope - 0.105) <= 0.1 * 0.105:
    failures.append(f"lift-curve slope {slope} is not within 10% of 0.105 per degree")
if not 0.15 < cl(b0) < 0.35:
    failures.append(f"NACA 2412 at 0 deg: Cl = {cl(b0)} is not between 0.15 and 0.35")
if not all(r["y_plus"]["average"] < 2 for r in (a0, a4, b0)):
    failures.append("wall y+ does not average below 2: the first cell is not sized for y+ of 1")
if not b0["coefficients"]["Cm"]["mean"] < 0:
    failures.append("NACA 2412: a positively cambered section must pitch nose down")
for r in (a0, a4, b0):
    for plot in r["plots"]:
        with open(plot) as f:
            if "<svg" not in f.read(2000):
                failures.append(f"{plot} is not an SVG picture")
if failures:
    sys.exit("FAIL: " + "; ".join(failures))
PY
}
