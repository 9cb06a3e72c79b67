#include "corvane/core/operation_table.h"

#include <set>

#include "velta/errors.h"

namespace corvane {
namespace {

using velta::Json;

ParamSpec text_param(std::string name, std::string description) {
  return ParamSpec{std::move(name), ParamKind::kString, false, std::nullopt,
                   std::move(description)};
}

bool has_kind(const Json& value, ParamKind kind) {
  switch (kind) {
    case ParamKind::kString: return value.is_string();
    case ParamKind::kBoolean: return value.is_boolean();
    case ParamKind::kInteger: return value.is_number_integer();
    case ParamKind::kNumber: return value.is_number();
    case ParamKind::kArray: return value.is_array();
    case ParamKind::kObject: return value.is_object();
  }
  return false;
}

std::vector<OperationSpec> build_table() {
  std::vector<OperationSpec> table;
  table.push_back(OperationSpec{
      "get_skills",
      "List every skill of every installed agent. Call this first to learn what "
      "can be done. Returns a list of {agent, skill, description, prereq_skill}; "
      "prereq_skill names the skill whose case a dependent skill continues (null "
      "for a standalone skill). Takes no arguments and changes nothing.",
      {},
      /*read_only=*/true,
      /*idempotent=*/true,
      [](Corvane& c, const Arguments&) { return c.get_skills(); }});
  table.push_back(OperationSpec{
      "get_skill_input_info",
      "Describe the inputs of one skill before calling set_skill_inputs. Returns "
      "{agent, skill, prereq_skill, input_info}, where input_info maps each input "
      "name to its description (type, units, default; a default of the form "
      "\"$prereq.<field>\" is inherited from the prerequisite skill's case). "
      "Errors: ValueError for an unknown agent or skill.",
      {text_param("agent", "Agent name as listed by get_skills."),
       text_param("skill", "Skill name as listed by get_skills.")},
      /*read_only=*/true,
      /*idempotent=*/true,
      [](Corvane& c, const Arguments& a) {
        return c.get_skill_input_info(a.string("agent"), a.string("skill"));
      }});
  // ---- Skill inputs and advanced parameters

  // ---- Context documents

  // ---- Phases

  // ---- Utilities

  return table;
}

}  // namespace

std::string Arguments::string(const std::string& name) const {
  return values_.at(name).get<std::string>();
}

std::optional<std::string> Arguments::optional_string(const std::string& name) const {
  const Json& value = values_.at(name);
  if (value.is_null()) return std::nullopt;
  return value.get<std::string>();
}

bool Arguments::flag(const std::string& name) const { return values_.at(name).get<bool>(); }

const char* param_kind_name(ParamKind kind) {
  switch (kind) {
    case ParamKind::kString: return "string";
    case ParamKind::kBoolean: return "boolean";
    case ParamKind::kInteger: return "integer";
    case ParamKind::kNumber: return "number";
    case ParamKind::kArray: return "array";
    case ParamKind::kObject: return "object";
  }
  return "value";
}

const std::vector<OperationSpec>& operation_table() {
  static const std::vector<OperationSpec> table = build_table();
  return table;
}

const OperationSpec* find_operation(std::string_view name) {
  for (const auto& operation : operation_table()) {
    if (operation.name == name) return &operation;
  }
  return nullptr;
}

Arguments check_arguments(const OperationSpec& operation, const Json& args) {
  if (!args.is_object()) {
    throw velta::TypeError(operation.name + "() arguments must be an object, not " +
                           velta::json_kind_name(args));
  }
  std::set<std::string> declared;
  for (const auto& param : operation.params) declared.insert(param.name);
  for (const auto& [name, value] : args.items()) {
    if (!declared.count(name)) {
      throw velta::TypeError(operation.name + "() got an unexpected argument '" + name + "'");
    }
  }
  Json checked = Json::object();
  for (const auto& param : operation.params) {
    auto given = args.find(param.name);
    if (given == args.end()) {
      if (!param.default_value) {
        throw velta::TypeError(operation.name + "() missing required argument: '" +
                               param.name + "'");
      }
      velta::append_member(checked, param.name, *param.default_value);
      continue;
    }
    bool acceptable = has_kind(*given, param.kind) || (param.nullable && given->is_null());
    if (!acceptable) {
      throw velta::TypeError(operation.name + "() argument '" + param.name + "' must be " +
                             (param.nullable ? std::string("null or ") : std::string()) +
                             param_kind_name(param.kind) + ", not " +
                             velta::json_kind_name(*given));
    }
    velta::append_member(checked, param.name, *given);
  }
  return Arguments(std::move(checked));
}

Json call_operation(Corvane& corvane, std::string_view name, const Json& args) {
  const OperationSpec* operation = find_operation(name);
  if (operation == nullptr) {
    throw velta::ValueError("Unknown operation: " + std::string(name));
  }
  return operation->invoke(corvane, check_arguments(*operation, args));
}

}  // namespace corvane
