#!/usr/bin/env bash
# The main job of `make run`: a short demonstration of Corvane from the build
# tree. It installs a demonstration agent package (built from the test kit)
# into a temporary package root, then drives the orchestrator through
# `corvane call`, one process per call, as a model would through MCP.
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
CORVANE="$BUILD/corvane"
demo=$(mktemp -d /tmp/corvane-demo-XXXXXX)
root="$demo/packages"
work="$demo/work"
mkdir -p "$root/velta_wing"
cp "$BUILD/tests/velta_testkit.so" "$root/velta_wing/velta_wing.so"
cat > "$root/velta_wing/testkit.json" <<'JSON'
{"classes": {"WingAgent": {"name": "wing", "skills": [
  {"name": "size-wing", "description": "Size a wing planform for a given lift and span.",
   "commands": ["echo 'sizing the wing' && sleep 1 && echo 'area_m2 = 14.2' > sizing.txt"], "detached": true,
   "input_info": {"span_m": {"type": "number", "description": "Wing span in metres", "default": 12.0},
                  "lift_n": {"type": "number", "description": "Required lift in newtons"}}},
  {"name": "analyse-wing", "description": "Analyse the sized wing.", "prereq_skill": "size-wing",
   "input_info": {"span_m": {"type": "number", "default": "$prereq.span_m"}}}
]}}}
JSON
export CORVANE_PACKAGE_PATH="$root" CORVANE_BUILTIN_PACKAGES=0 CORVANE_WORK_DIR="$work"

step() {
  echo
  echo "\$ corvane call $*"
  "$CORVANE" call "$@" || true
}

echo "Corvane demonstration; working root $work"
step get_skills
step get_skill_input_info '{"agent": "wing", "skill": "analyse-wing"}'
step get_pre_context '{"agent": "wing", "skill": "size-wing"}'
step set_skill_inputs '{"agent": "wing", "skill": "size-wing", "inputs": {"lift_n": 9000}, "case_name": "demo"}'
step run '{"agent": "wing", "skill": "size-wing"}'
step wait_for_run '{"agent": "wing", "skill": "size-wing"}'
step review_run '{"agent": "wing", "skill": "size-wing"}'
step analyze '{"agent": "wing", "skill": "size-wing"}'
step set_skill_inputs '{"agent": "wing", "skill": "analyse-wing", "inputs": {}, "case_name": "demo_analysis"}'
step generate_lhs_samples '{"parameter_bounds": {"span_m": [8, 14], "lift_n": [6000, 12000]}, "n_samples": 4}'
step get_skill_input_info '{"agent": "nope", "skill": "x"}'
echo
echo "Files in the working root:"
ls -la "$work"
[ -f "$work/agent_workflow.json" ] && { echo; echo "agent_workflow.json:"; cat "$work/agent_workflow.json"; echo; }
rm -rf "$demo"
