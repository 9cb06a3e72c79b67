#!/usr/bin/env bash
# `corvane call set_skill_inputs` in one process and the advanced parameters
# of the bound case in the next: the snapshot carries the binding over.
set -euo pipefail
BUILD=$(cd "$1" && pwd)
. "$(dirname "$0")/lib.sh"
CORVANE="$BUILD/corvane"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export CORVANE_BUILTIN_PACKAGES=0
export CORVANE_PACKAGE_PATH="$tmp/root"
work="$tmp/work"

install_testkit_package "$tmp/root" velta_wing \
  '{"WingAgent": {"name": "wing", "skills": [
     {"name": "sizing", "asset_package": "velta_wing.assets",
      "input_info": {"span": {"type": "number"}, "planform": {"default": "tapered"}}},
     {"name": "loads", "prereq_skill": "sizing", "asset_package": "velta_wing.assets",
      "input_info": {"span": {"default": "$prereq.span"},
                     "n_panels": {"default": "$prereq.n_panels"}}}]}}'
assets="$tmp/root/velta_wing/assets"
mkdir -p "$assets/precontext" "$assets/postcontext" "$assets/template"
echo "## Summary" > "$assets/precontext/sizing.md"
echo "## Summary" > "$assets/postcontext/sizing.md"
printf 'span = 1\n' > "$assets/template/wing.cfg"
cat > "$assets/advanced_parameters.json" <<'JSON'
{"sizing": {"n_panels": {"value": 40, "description": "spanwise panels"}},
 "loads": {"safety_factor": {"value": 1.5}}}
JSON

out=$("$CORVANE" --work-dir "$work" call set_skill_inputs \
  '{"agent": "wing", "skill": "sizing", "inputs": {"span": 12.5}, "case_name": "sizing_12m"}')
expected='{
  "agent": "wing",
  "skill": "sizing",
  "case_name": "wing_sizing_12m_0000",
  "prereq_skill": null,
  "inputs": {
    "span": 12.5,
    "planform": "tapered"
  }
}'
expect_eq "set_skill_inputs result" "$expected" "$out"
[ -f "$work/wing_sizing_12m_0000/template/wing.cfg" ] || fail "assets not copied"
[ ! -e "$work/wing_sizing_12m_0000/precontext" ] || fail "precontext copied into the case"
[ -f "$work/agent_state.json" ] || fail "no snapshot"
[ -f "$work/agent_workflow.json" ] || fail "no workflow file"

# A new process reads the case-local copy of the bound case.
out=$("$CORVANE" --work-dir "$work" call get_skill_advanced_parameters \
  '{"agent": "wing", "skill": "sizing"}')
expected='{
  "agent": "wing",
  "skill": "sizing",
  "case_name": "wing_sizing_12m_0000",
  "source": "case",
  "advanced_parameters": {
    "n_panels": {
      "value": 40,
      "description": "spanwise panels"
    }
  }
}'
expect_eq "advanced parameters after restart" "$expected" "$out"

# A change to that copy, then a dependent skill in a third process inherits
# both the standard input and the changed advanced parameter.
"$CORVANE" --work-dir "$work" call set_skill_advanced_parameters \
  '{"agent": "wing", "skill": "sizing", "updates": {"n_panels": 64}}' > /dev/null
out=$("$CORVANE" --work-dir "$work" call set_skill_inputs \
  '{"agent": "wing", "skill": "loads", "inputs": {}, "case_name": "wing_loads"}')
expected='{
  "agent": "wing",
  "skill": "loads",
  "case_name": "wing_loads_0000",
  "prereq_skill": "sizing",
  "inputs": {
    "span": 12.5,
    "n_panels": 64
  }
}'
expect_eq "dependent set_skill_inputs" "$expected" "$out"
cmp -s "$work/wing_sizing_12m_0000/template/wing.cfg" "$work/wing_loads_0000/template/wing.cfg" \
  || fail "dependent case is not a copy of the prerequisite case"

# A refused case name exits 1 with the error line and creates nothing.
set +e
"$CORVANE" --work-dir "$work" call set_skill_inputs \
  '{"agent": "wing", "skill": "sizing", "inputs": {}, "case_name": "a/b"}' \
  > "$tmp/out" 2> "$tmp/err"
code=$?
set -e
expect_eq "path separator exit" 1 "$code"
case "$(cat "$tmp/err")" in
  "ValueError: case_name \`a/b\` must not contain a path separator"*) ;;
  *) fail "path separator message: $(cat "$tmp/err")" ;;
esac
expect_eq "cases on disk" "wing_loads_0000 wing_sizing_12m_0000" \
  "$(cd "$work" && ls -d wing_* | tr '\n' ' ' | sed 's/ $//')"
echo PASS
