// set_skill_inputs: configures one skill execution end to end, and the input
// resolution it begins with.

#include <filesystem>

#include "corvane/core/corvane.h"
#include "corvane/inputs/input_resolution.h"
#include "velta/errors.h"

namespace corvane {

using velta::Json;

Json Corvane::resolve_skill_inputs(velta::BaseAgent& agent_obj, velta::BaseSkill& skill_obj,
                                   const Json& inputs) {
  return resolve_inputs(agent_obj, skill_obj, inputs,
                        [this](velta::BaseSkill& link, const std::string& param_name) {
                          return lookup_prereq_advanced_value(link, param_name);
                        });
}

std::pair<bool, Json> Corvane::lookup_prereq_advanced_value(velta::BaseSkill& skill_obj,
                                                            const std::string& param_name) {
  AdvancedParametersDocument loaded;
  try {
    loaded = load_skill_advanced_parameters(skill_obj);
  } catch (const velta::ValueError&) {  // also JSONDecodeError
    return {false, nullptr};
  } catch (const velta::KeyError&) {
    return {false, nullptr};
  } catch (const velta::OSError&) {  // also FileNotFoundError
    return {false, nullptr};
  }
  return advanced_entry_value(loaded.document, skill_obj.name(), param_name);
}

// The steps run in a fixed order: the snapshot is written before the
// workflow file, and the case entry is recorded before its phase.
Json Corvane::set_skill_inputs(const std::string& agent, const std::string& skill,
                               const Json& inputs, const std::optional<std::string>& case_name) {
  if (!inputs.is_object()) {
    throw velta::TypeError(std::string("set_skill_inputs() argument 'inputs' must be object, "
                                       "not ") +
                           velta::json_kind_name(inputs));
  }
  auto [agent_obj, skill_obj] = get_agent_skill_objs(agent, skill);
  Json resolved = resolve_skill_inputs(*agent_obj, *skill_obj, inputs);
  skill_obj->set_inputs(resolved);
  const std::string case_dir = set_case_dir(agent, *skill_obj, case_name);
  skill_obj->bind_case_dir(case_dir);

  CaseRecord* record = case_dirs_.find(case_dir);
  if (record == nullptr) record = &case_dirs_.put(case_dir, CaseRecord{agent, {}});
  record->skills.insert(skill_obj->name());
  save_state();

  Json payload = Json::object();
  velta::append_member(payload, "agent", agent);
  velta::append_member(payload, "skill", skill);
  velta::append_member(payload, "case_name",
                       std::filesystem::path(case_dir).filename().string());
  const std::optional<std::string> prereq_skill = skill_obj->get_prereq_skill();
  velta::append_member(payload, "prereq_skill",
                       prereq_skill ? Json(*prereq_skill) : Json(nullptr));

  // The case entry with its inputs, then the phase, in one write.
  record_workflow_phase(agent, skill, *skill_obj, "set_skill_inputs", payload,
                        &skill_obj->inputs);

  Json result = std::move(payload);
  velta::append_member(result, "inputs", skill_obj->inputs);
  return result;
}

}  // namespace corvane
