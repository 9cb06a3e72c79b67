#include "corvane/workflow/workflow_document.h"

#include <utility>
#include <vector>

namespace corvane {
namespace {

using velta::Json;

std::optional<std::string> compiled_corvane_version() {
#ifdef CORVANE_VERSION
  return std::string(CORVANE_VERSION);
#else
  return std::nullopt;
#endif
}

std::optional<std::string> compiled_velta_base_version() {
#ifdef VELTA_BASE_VERSION
  return std::string(VELTA_BASE_VERSION);
#else
  return std::nullopt;
#endif
}

// Position of a phase name in kPhaseOrder; kPhaseOrder.size() for others.
size_t canonical_rank(std::string_view phase) {
  for (size_t i = 0; i < kPhaseOrder.size(); ++i) {
    if (kPhaseOrder[i] == phase) return i;
  }
  return kPhaseOrder.size();
}

bool in_canonical_order(const Json& phases) {
  size_t previous = 0;
  for (const auto& [name, value] : phases.items()) {
    size_t rank = canonical_rank(name);
    if (rank < previous) return false;
    previous = rank;
  }
  return true;
}

void reorder_phases(Json& phases) {
  Json reordered = Json::object();
  for (std::string_view phase : kPhaseOrder) {
    auto it = phases.find(std::string(phase));
    if (it != phases.end()) velta::append_member(reordered, std::string(phase), std::move(*it));
  }
  for (auto& [name, value] : phases.items()) {
    if (canonical_rank(name) == kPhaseOrder.size()) {
      velta::append_member(reordered, name, std::move(value));
    }
  }
  phases = std::move(reordered);
}

}  // namespace

const char* const kWorkflowDescription =
    "Corvane audit trail. Each case records the MCP phase returns and the generated bash "
    "script names captured by shared BaseSkill command launch helpers. Utility operations "
    "such as LHS sample generation are recorded under `utilities`.";

std::string pick_workflow_version(const std::optional<std::string>& corvane_version,
                                  const std::optional<std::string>& velta_base_version) {
  if (corvane_version && !corvane_version->empty()) return *corvane_version;
  if (velta_base_version && !velta_base_version->empty()) return *velta_base_version;
  return "version error!";
}

std::string workflow_version() {
  return pick_workflow_version(compiled_corvane_version(), compiled_velta_base_version());
}

const std::string WORKFLOW_VERSION = workflow_version();

Json default_workflow(const std::filesystem::path& work_dir) {
  Json document = Json::object();
  add_missing_workflow_keys(document, work_dir);
  return document;
}

void add_missing_workflow_keys(Json& document, const std::filesystem::path& work_dir) {
  bool has[5] = {false, false, false, false, false};
  static const char* const kKeys[5] = {"version", "work_dir", "description", "cases",
                                       "utilities"};
  for (const auto& [name, value] : document.items()) {
    for (int i = 0; i < 5; ++i) {
      if (name == kKeys[i]) has[i] = true;
    }
  }
  if (!has[0]) velta::append_member(document, "version", WORKFLOW_VERSION);
  if (!has[1]) velta::append_member(document, "work_dir", work_dir.string());
  if (!has[2]) velta::append_member(document, "description", kWorkflowDescription);
  if (!has[3]) velta::append_member(document, "cases", Json::object());
  if (!has[4]) velta::append_member(document, "utilities", Json::object());
}

bool holds_workflow(const Json& document) {
  if (!document.is_object()) return false;
  auto cases = document.find("cases");
  return cases == document.end() || cases->is_object();
}

void normalize_case_phase_order(Json& entry) {
  if (!entry.is_object()) return;
  auto phases = entry.find("phases");
  if (phases == entry.end() || !phases->is_object()) return;
  if (!in_canonical_order(*phases)) reorder_phases(*phases);
}

void normalize_phase_order(Json& workflow) {
  if (!workflow.is_object()) return;
  auto cases = workflow.find("cases");
  if (cases == workflow.end() || !cases->is_object()) return;
  for (auto& [name, entry] : cases->items()) normalize_case_phase_order(entry);
}

}  // namespace corvane
