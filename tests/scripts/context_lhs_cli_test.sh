#!/usr/bin/env bash
# Context documents and LHS sample sets through `corvane call`, each call a
# new process: the shared pre-context shipped in the build tree, a skill's
# pre- and post-context, and two sample sets recorded in the workflow file.
set -euo pipefail
BUILD=$(cd "$1" && pwd)
. "$(dirname "$0")/lib.sh"
CORVANE="$BUILD/corvane"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
json() { /usr/bin/python3 -c "import json, sys; d = json.load(sys.stdin); print($1)"; }

install_testkit_package "$tmp/root" velta_wing \
  '{"WingAgent": {"name": "wing", "skills": [{"name": "sizing", "asset_package": "velta_wing.assets"}]}}'
mkdir -p "$tmp/root/velta_wing/assets/precontext" "$tmp/root/velta_wing/assets/postcontext"
printf '## Summary\r\nAsk for the span.\r\n## Goal\r\nwing goal\r\n' \
  > "$tmp/root/velta_wing/assets/precontext/sizing.md"
printf 'Intro\n## Summary\nRead the mass first.\n## Plots\nplot it\n' \
  > "$tmp/root/velta_wing/assets/postcontext/sizing.md"
# The test-kit package comes first; the built-in roots supply corvane.base.
export CORVANE_PACKAGE_PATH="$tmp/root" CORVANE_BUILTIN_PACKAGES=1
call() { "$CORVANE" --work-dir "$tmp/work" call "$@"; }

pre=$(call get_pre_context '{"agent": "wing", "skill": "sizing"}')
expect_eq "pre status" instructions "$(echo "$pre" | json 'd["status"]')"
expect_eq "shared part first" True \
  "$(echo "$pre" | json 'd["instructions"].startswith("Before you call `set_skill_inputs`")')"
expect_eq "skill part last" True \
  "$(echo "$pre" | json 'd["instructions"].endswith("\n\nAsk for the span.")')"
expect_eq "sections" True \
  "$(echo "$pre" | json '"Goal" in d["available_sections"] and "Run mode" in d["available_sections"]')"
goal=$(call get_pre_context '{"agent": "wing", "skill": "sizing", "section": "Goal"}')
expect_eq "goal section ends with the skill's" True \
  "$(echo "$goal" | json 'd["instructions"].endswith("\n\nwing goal")')"

post=$(call get_post_context '{"agent": "wing", "skill": "sizing", "section": "Plots"}')
expect_eq "post" "plot it|Plots|['Plots']" \
  "$(echo "$post" | json '"|".join([d["postcontext"], d["section"], str(d["available_sections"])])')"

set +e
call get_pre_context '{"agent": "wing", "skill": "sizing", "section": "Mesh"}' 2>"$tmp/err" >/dev/null
code=$?
set -e
expect_eq "unknown section exit" 1 "$code"
grep -q '^ValueError: Unknown section `Mesh`. Available sections: Summary, Goal, ' "$tmp/err" \
  || fail "unknown section line: $(cat "$tmp/err")"

first=$(call generate_lhs_samples '{"parameter_bounds": {"span": [8, 12], "aspect": [6, 10]}, "n_samples": 4}')
second=$(call generate_lhs_samples '{"parameter_bounds": {"span": [8, 12]}, "n_samples": 2}')
expect_eq "first sample set" "lhs_samples_0000 4 [8.0 12.0]" \
  "$(echo "$first" | json 'd["sample_name"], len(d["samples"]), d["parameter_bounds"]["span"]' | tr -d "(),'")"
expect_eq "second sample set" lhs_samples_0001 "$(echo "$second" | json 'd["sample_name"]')"
[ -f "$tmp/work/lhs_samples_0000/training_samples.json" ] || fail "no sample file"
expect_eq "sample file matches the result" True "$(/usr/bin/python3 -c "
import json
f = json.load(open('$tmp/work/lhs_samples_0000/training_samples.json'))
r = json.loads('''$first''')
print(f['samples'] == r['samples'] and f['sampling_method'] == 'lhs' and f['seed'] == 0)")"
expect_eq "utilities" "lhs_samples_0000 [8 12] lhs_samples_0001" "$(json \
  '" ".join([list(d["utilities"])[0], str(d["utilities"]["lhs_samples_0000"]["parameter_bounds"]["span"]).replace(",", ""), list(d["utilities"])[1]])' \
  < "$tmp/work/agent_workflow.json")"
# A count too large for 64 bits is refused as too large, not wrapped.
set +e
call generate_lhs_samples '{"parameter_bounds": {"span": [8, 12]}, "n_samples": 18446744073709551615}' \
  2>"$tmp/err" >/dev/null
code=$?
set -e
expect_eq "huge n_samples exit" 1 "$code"
grep -qx 'ValueError: n_samples must be at most 100000.' "$tmp/err" \
  || fail "huge n_samples: $(cat "$tmp/err")"
echo "context_lhs_cli_test: ok"
