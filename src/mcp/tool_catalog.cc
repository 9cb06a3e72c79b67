#include "mcp/tool_catalog.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace corvane::mcp {
namespace {

using velta::Json;
using velta::append_member;

Json type_of(const char* type) { return Json{{"type", type}}; }
Json nullable(const char* type) { return Json{{"type", Json::array({type, "null"})}}; }
Json list_of(Json items) { return Json{{"type", "array"}, {"items", std::move(items)}}; }
Json any_value() { return Json::object(); }

Json phase_payload() {
  return Json{{"type", "object"},
              {"properties",
               {{"phase", type_of("string")},
                {"status", type_of("string")},
                {"note", type_of("string")}}},
              {"required", Json::array({"phase", "status", "note"})}};
}

using Shape = std::vector<std::pair<std::string, Json>>;

// agent, skill, case_name and one payload: the result of every phase.
Shape phase_result(const char* payload_key, Json payload) {
  return {{"agent", type_of("string")},
          {"skill", type_of("string")},
          {"case_name", type_of("string")},
          {payload_key, std::move(payload)}};
}

// The result members of every operation whose result has a fixed shape.
const std::map<std::string, Shape>& result_shapes() {
  static const std::map<std::string, Shape> shapes = {
      {"get_skill_input_info",
       {{"agent", type_of("string")},
        {"skill", type_of("string")},
        {"prereq_skill", nullable("string")},
        {"input_info", type_of("object")}}},
      {"set_skill_inputs",
       {{"agent", type_of("string")},
        {"skill", type_of("string")},
        {"case_name", type_of("string")},
        {"prereq_skill", nullable("string")},
        {"inputs", type_of("object")}}},
      {"get_skill_advanced_parameters",
       {{"agent", type_of("string")},
        {"skill", type_of("string")},
        {"case_name", nullable("string")},
        {"source", type_of("string")},
        {"advanced_parameters", any_value()}}},
      {"set_skill_advanced_parameters",
       {{"agent", type_of("string")},
        {"skill", type_of("string")},
        {"case_name", nullable("string")},
        {"updated_parameters", type_of("object")}}},
      {"get_pre_context",
       {{"agent", type_of("string")},
        {"skill", type_of("string")},
        {"section", nullable("string")},
        {"status", type_of("string")},
        {"available_sections", list_of(type_of("string"))},
        {"instructions", type_of("string")}}},
      {"get_post_context",
       {{"agent", type_of("string")},
        {"skill", type_of("string")},
        {"status", type_of("string")},
        {"section", nullable("string")},
        {"available_sections", list_of(type_of("string"))},
        {"postcontext", type_of("string")}}},
      {"run", phase_result("run", phase_payload())},
      {"submit_run_batch",
       {{"agent", type_of("string")},
        {"skill", type_of("string")},
        {"case_names", list_of(type_of("string"))},
        {"batch_name", type_of("string")},
        {"submit_output", any_value()}}},
      {"review_run", phase_result("review_run", type_of("object"))},
      {"wait_for_run", phase_result("wait_for_run", phase_payload())},
      {"analyze", phase_result("review_analyze", type_of("object"))},
      {"review_analyze", phase_result("review_analyze", type_of("object"))},
      {"generate_lhs_samples",
       {{"operation", type_of("string")},
        {"sample_name", type_of("string")},
        {"output_file", type_of("string")},
        {"n_samples", type_of("integer")},
        {"seed", type_of("integer")},
        {"parameter_bounds", type_of("object")},
        {"samples", type_of("array")}}},
  };
  return shapes;
}

Json error_shape() {
  return Json{{"type", "object"},
              {"properties", {{"type", type_of("string")}, {"message", type_of("string")}}},
              {"required", Json::array({"type", "message"})}};
}

Json annotations(const OperationSpec& operation) {
  Json out = Json::object();
  if (operation.read_only) {
    append_member(out, "readOnlyHint", true);
  } else {
    // Nothing an operation does deletes or overwrites earlier work: cases
    // are only ever added.
    append_member(out, "destructiveHint", false);
  }
  if (operation.idempotent) append_member(out, "idempotentHint", true);
  return out;
}

}  // namespace

Json input_schema(const OperationSpec& operation) {
  Json properties = Json::object();
  Json required = Json::array();
  for (const auto& param : operation.params) {
    const char* kind = param_kind_name(param.kind);
    Json property = param.nullable ? nullable(kind) : type_of(kind);
    if (param.kind == ParamKind::kArray) {
      // Some clients refuse an array schema without items.
      append_member(property, "items",
                    param.name == "case_names" ? type_of("string") : any_value());
    }
    if (!param.description.empty()) append_member(property, "description", param.description);
    if (param.default_value) {
      append_member(property, "default", *param.default_value);
    } else {
      required.push_back(param.name);
    }
    append_member(properties, param.name, std::move(property));
  }
  Json schema = Json::object();
  append_member(schema, "type", "object");
  append_member(schema, "properties", std::move(properties));
  if (!required.empty()) append_member(schema, "required", std::move(required));
  append_member(schema, "additionalProperties", false);
  return schema;
}

Json output_schema(const OperationSpec& operation) {
  auto found = result_shapes().find(operation.name);
  if (found == result_shapes().end()) return nullptr;
  Json properties = Json::object();
  Json result_keys = Json::array();
  for (const auto& [key, schema] : found->second) {
    append_member(properties, key, schema);
    result_keys.push_back(key);
  }
  append_member(properties, "error", error_shape());
  Json schema = Json::object();
  append_member(schema, "type", "object");
  append_member(schema, "properties", std::move(properties));
  append_member(schema, "anyOf",
                Json::array({Json{{"required", std::move(result_keys)}},
                             Json{{"required", Json::array({"error"})}}}));
  return schema;
}

Json tool_definition(const OperationSpec& operation) {
  Json tool = Json::object();
  append_member(tool, "name", operation.name);
  append_member(tool, "description", operation.description);
  append_member(tool, "inputSchema", input_schema(operation));
  Json output = output_schema(operation);
  if (!output.is_null()) append_member(tool, "outputSchema", std::move(output));
  append_member(tool, "annotations", annotations(operation));
  return tool;
}

const Json& tool_definitions() {
  static const Json tools = [] {
    Json out = Json::array();
    for (const auto& operation : operation_table()) out.push_back(tool_definition(operation));
    return out;
  }();
  return tools;
}

}  // namespace corvane::mcp
