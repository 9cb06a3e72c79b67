// The table of public operations: name, parameters with their kinds,
// nullability and defaults, and a description written for a language model.
// One table serves `corvane call` and the MCP tool server: arguments are
// checked against it before any step of the operation runs.

#ifndef CORVANE_CORE_OPERATION_TABLE_H_
#define CORVANE_CORE_OPERATION_TABLE_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/core/corvane.h"
#include "velta/json.h"

namespace corvane {

enum class ParamKind { kString, kBoolean, kInteger, kNumber, kArray, kObject };

struct ParamSpec {
  std::string name;
  ParamKind kind;
  bool nullable = false;
  // Absent for a required parameter.
  std::optional<velta::Json> default_value;
  std::string description;
};

// Arguments after checking: every declared parameter present, defaults
// filled in.
class Arguments {
 public:
  explicit Arguments(velta::Json values) : values_(std::move(values)) {}
  const velta::Json& at(const std::string& name) const { return values_.at(name); }
  std::string string(const std::string& name) const;
  std::optional<std::string> optional_string(const std::string& name) const;
  bool flag(const std::string& name) const;

 private:
  velta::Json values_;
};

struct OperationSpec {
  std::string name;
  std::string description;
  std::vector<ParamSpec> params;
  bool read_only = false;
  bool idempotent = false;
  std::function<velta::Json(Corvane&, const Arguments&)> invoke;
};

// Every public operation, in catalogue order.
const std::vector<OperationSpec>& operation_table();

// The operation of that name, or null.
const OperationSpec* find_operation(std::string_view name);

// Checks args (a JSON object) against the operation's parameters and returns
// them with defaults filled in. Throws velta::TypeError naming the fault: an
// unknown or missing argument, or a value of the wrong kind.
Arguments check_arguments(const OperationSpec& operation, const velta::Json& args);

// Looks up, checks and invokes. Throws ValueError for an unknown operation.
velta::Json call_operation(Corvane& corvane, std::string_view name,
                           const velta::Json& args);

const char* param_kind_name(ParamKind kind);

}  // namespace corvane

#endif  // CORVANE_CORE_OPERATION_TABLE_H_
