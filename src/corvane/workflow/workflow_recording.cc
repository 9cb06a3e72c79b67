#include "corvane/workflow/workflow_recording.h"

#include <utility>

#include "velta/errors.h"

namespace corvane {
namespace {

using velta::Json;

bool starts_with(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

[[noreturn]] void throw_not_object(const std::string& what, const Json& value) {
  throw velta::TypeError(what + " in the workflow document must be an object, not " +
                         velta::json_kind_name(value));
}

// The member of object named key, appending `initial` first when absent.
Json& member_or_add(Json& object, const std::string& key, Json initial) {
  auto it = object.find(key);
  if (it != object.end()) return *it;
  velta::append_member(object, key, std::move(initial));
  return object.back();
}

}  // namespace

std::string case_name_of(const std::string& case_dir) {
  size_t end = case_dir.find_last_not_of('/');
  if (end == std::string::npos) return std::string();
  size_t start = case_dir.rfind('/', end);
  start = start == std::string::npos ? 0 : start + 1;
  return case_dir.substr(start, end + 1 - start);
}

Json& ensure_case_entry(Json& workflow, const std::string& agent, const std::string& skill,
                        const Json& prereq_skill, const std::string& case_dir,
                        const Json* inputs) {
  const std::string name = case_name_of(case_dir);
  if (!workflow.is_object()) throw_not_object("The workflow document", workflow);
  Json& cases = member_or_add(workflow, "cases", Json::object());
  if (!cases.is_object()) throw_not_object("`cases`", cases);
  Json& entry = member_or_add(cases, name, Json::object());
  if (!entry.is_object()) throw_not_object("The case entry `" + name + "`", entry);
  entry["agent"] = agent;
  entry["skill"] = skill;
  entry["prereq_skill"] = prereq_skill;
  if (inputs != nullptr) entry["inputs"] = *inputs;
  member_or_add(entry, "phases", Json::object());
  return entry;
}

bool is_empty_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return true;
    case Json::value_t::boolean: return !value.get<bool>();
    case Json::value_t::number_integer: return value.get<int64_t>() == 0;
    case Json::value_t::number_unsigned: return value.get<uint64_t>() == 0;
    case Json::value_t::number_float: return value.get<double>() == 0.0;
    case Json::value_t::string: return value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return value.empty();
    default: return false;
  }
}

Json sanitized_result(const Json& result) {
  Json sanitized = Json::object();
  for (const auto& [key, value] : result.items()) {
    if (key == "agent" || key == "skill" || key == "case_name") continue;
    velta::append_member(sanitized, key, value);
  }
  return sanitized;
}

Json recorded_status(const Json& sanitized) {
  Json status = sanitized.value("status", Json(nullptr));
  for (const auto& [key, value] : sanitized.items()) {
    if (!value.is_object()) continue;
    auto nested = value.find("status");
    if (nested == value.end()) continue;
    status = *nested;
    break;
  }
  if (status.is_null()) return "pass";
  return status;
}

void record_phase_entry(Json& case_entry, const std::string& case_name,
                        const std::string& phase, const Json& result,
                        const std::string& recorded_at) {
  if (!result.is_object()) throw_not_object("A recorded phase result", result);
  // Check every place that will be written before writing any of them.
  auto phases_it = case_entry.find("phases");
  if (phases_it != case_entry.end() && !phases_it->is_object()) {
    throw_not_object("`phases` of case `" + case_name + "`", *phases_it);
  }
  if (phases_it != case_entry.end()) {
    auto phase_it = phases_it->find(phase);
    if (phase_it != phases_it->end() && !phase_it->is_object()) {
      throw_not_object("Phase `" + phase + "` of case `" + case_name + "`", *phase_it);
    }
  }
  Json& phases = member_or_add(case_entry, "phases", Json::object());
  Json& entry = member_or_add(phases, phase, Json::object());

  Json sanitized = sanitized_result(result);
  entry["status"] = recorded_status(sanitized);
  entry["last_recorded_at"] = recorded_at;

  if (phase == "set_skill_inputs") {
    entry.erase("commands");
    entry.erase("latest_return");
    entry.erase("return_history");
  } else if (starts_with(phase, "review")) {
    sanitized.erase("phase");
    sanitized.erase("status");
    if (sanitized.empty()) {
      entry.erase("latest_return");
    } else {
      entry["latest_return"] = std::move(sanitized);
    }
    entry.erase("commands");
    entry.erase("return_history");
  } else {
    entry.erase("latest_return");
    entry.erase("return_history");
    auto commands = entry.find("commands");
    if (commands != entry.end() && is_empty_value(*commands)) entry.erase("commands");
    auto note = sanitized.find("note");
    if (note != sanitized.end()) {
      entry["note"] = *note;
    } else {
      entry.erase("note");
    }
  }
}

}  // namespace corvane
