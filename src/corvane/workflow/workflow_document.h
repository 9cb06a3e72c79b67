// The workflow document: the audit trail kept in agent_workflow.json.
//
// Top level: version, work_dir, description, cases (case name to case
// entry), utilities (utility run name to utility entry), plus whatever else a
// person or another tool put there. These helpers build the default
// document, fill in the keys an older document lacks and keep the phases of
// every case in their canonical order; they touch no file.

#ifndef CORVANE_WORKFLOW_WORKFLOW_DOCUMENT_H_
#define CORVANE_WORKFLOW_WORKFLOW_DOCUMENT_H_

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "velta/json.h"

namespace corvane {

// The version text written into new workflow documents, fixed when the
// library is loaded: the build version of corvane, else that of velta_base,
// else "version error!".
extern const std::string WORKFLOW_VERSION;

// Computes WORKFLOW_VERSION from the versions compiled into this build.
std::string workflow_version();

// The first of the candidates that is known, or "version error!". An absent
// or empty candidate counts as not installed.
std::string pick_workflow_version(const std::optional<std::string>& corvane_version,
                                  const std::optional<std::string>& velta_base_version);

extern const char* const kWorkflowDescription;

// Recorded phase names in the order every case lists them.
inline constexpr std::array<std::string_view, 5> kPhaseOrder = {
    "set_skill_inputs", "run", "review_run", "analyze", "review_analyze"};

// version, work_dir, description, cases {}, utilities {}.
velta::Json default_workflow(const std::filesystem::path& work_dir);

// Appends, in the order of the default document, each of its five keys that
// document lacks. Existing values stay, even when they differ.
// REQUIRES: document is an object.
void add_missing_workflow_keys(velta::Json& document, const std::filesystem::path& work_dir);

// Whether a parsed value can serve as the workflow document: an object whose
// `cases`, when present, is an object.
bool holds_workflow(const velta::Json& document);

// Puts the phases of every case entry into canonical order, other phases
// after them in their existing order. Entries whose `phases` is missing or
// not an object, and a `cases` that is not an object, are left alone.
void normalize_phase_order(velta::Json& workflow);

// The same for one case entry.
void normalize_case_phase_order(velta::Json& entry);

}  // namespace corvane

#endif  // CORVANE_WORKFLOW_WORKFLOW_DOCUMENT_H_
