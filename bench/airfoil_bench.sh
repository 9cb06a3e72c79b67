#!/usr/bin/env bash
# Wall time of the airfoil agent: mesh plus one simulation (NACA 0012,
# Re 1e6, Mach 0.1, 4 deg, Spalart-Allmaras) for each mesh density, through
# `corvane call` with both runs in the foreground, against the wall time of
# OpenFOAM's own tutorial incompressible/simpleFoam/airFoil2D (openfoam-
# examples; a ready-made mesh with wall functions) measured in the same run.
# Usage: airfoil_bench.sh [BUILD_DIR]; AIRFOIL_BENCH_DENSITIES="coarse medium"
# limits the densities.
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
bashrc=${CORVANE_OPENFOAM_BASHRC:-/usr/share/openfoam/etc/bashrc}
if [ ! -f "$bashrc" ]; then
  echo "airfoil_bench: OpenFOAM is not installed; nothing measured"
  exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
work="$tmp/work"
unset CORVANE_RUN_MODE

call() { "$BUILD/corvane" --work-dir "$work" call "$@"; }
field() { python3 -c 'import json, sys; d = json.loads(sys.argv[1]); print(eval(sys.argv[2]))' "$1" "$2"; }
now() { date +%s.%N; }
seconds() { python3 -c "print(f'{$2 - $1:.1f}')"; }

printf '%-34s %7s %6s %7s %8s %8s %7s %8s\n' case cells iters "mesh s" "solve s" "total s" Cl Cd
for density in ${AIRFOIL_BENCH_DENSITIES:-coarse medium fine}; do
  t0=$(now)
  call set_skill_inputs "{\"agent\": \"airfoil\", \"skill\": \"generate-cfd-mesh\", \"inputs\": {\"airfoil\": \"0012\", \"reynolds\": 1e6, \"mesh_density\": \"$density\"}, \"case_name\": \"mesh_$density\"}" >/dev/null
  call run '{"agent": "airfoil", "skill": "generate-cfd-mesh"}' >/dev/null
  t1=$(now)
  out=$(call set_skill_inputs "{\"agent\": \"airfoil\", \"skill\": \"run-cfd-simulation\", \"inputs\": {\"aoa_deg\": 4}, \"case_name\": \"cfd_$density\"}")
  case_name=$(field "$out" 'd["case_name"]')
  call set_skill_advanced_parameters '{"agent": "airfoil", "skill": "run-cfd-simulation", "updates": {"run_detached": false}}' >/dev/null
  call run '{"agent": "airfoil", "skill": "run-cfd-simulation"}' >/dev/null
  t2=$(now)
  call analyze '{"agent": "airfoil", "skill": "run-cfd-simulation"}' >/dev/null
  python3 - "$work/$case_name/results.json" "$density" "$(seconds "$t0" "$t1")" "$(seconds "$t1" "$t2")" "$(seconds "$t0" "$t2")" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
c = r["coefficients"]
print(f"{'airfoil ' + sys.argv[2] + ' (NACA 0012, 4 deg)':<34} {r['cells']:>7} {r['iterations']:>6} "
      f"{sys.argv[3]:>7} {sys.argv[4]:>8} {sys.argv[5]:>8} {c['Cl']['mean']:>7.4f} {c['Cd']['mean']:>8.5f}")
PY
done

tutorial=""
for dir in /usr/share/doc/openfoam-examples/examples/incompressible/simpleFoam/airFoil2D \
           /usr/share/openfoam/tutorials/incompressible/simpleFoam/airFoil2D; do
  [ -d "$dir" ] && tutorial=$dir && break
done
if [ -z "$tutorial" ]; then
  echo "reference: the airFoil2D tutorial is not installed (apt-get install openfoam-examples)"
  exit 0
fi
cp -r "$tutorial" "$tmp/airFoil2D"
gunzip -f "$tmp/airFoil2D"/constant/polyMesh/*.gz 2>/dev/null || true
t0=$(now)
# OpenFOAM's bashrc is not written for `set -eu`: source it without.
(cd "$tmp/airFoil2D" && set +eu && . "$bashrc" >/dev/null 2>&1; simpleFoam > log.simpleFoam 2>&1)
t1=$(now)
# Every cell owns a face, so the cells are the highest owner label plus one.
cells=$(python3 - "$tmp/airFoil2D/constant/polyMesh/owner" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
body = text[text.index("}") + 1:]
labels = re.findall(r"\d+", re.sub(r"//.*", "", body))
print(max(int(x) for x in labels[1:]) + 1)
PY
)
iterations=$(grep -c '^Time = ' "$tmp/airFoil2D/log.simpleFoam" || true)
printf '%-34s %7s %6s %7s %8s %8s %7s %8s\n' "OpenFOAM tutorial airFoil2D" "$cells" "$iterations" "-" \
  "$(seconds "$t0" "$t1")" "$(seconds "$t0" "$t1")" "-" "-"
