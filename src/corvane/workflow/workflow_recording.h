// Recording cases and phase returns in the workflow document.
//
// A case entry says which agent, skill and prerequisite a case belongs to and
// with which inputs it was set up; a phase entry keeps only the latest return
// of its phase, reduced to what the case entry does not already say: its
// status, its time, and for reviews the review's content or for other
// phases a note. These functions change a document in memory; loading and
// saving are the caller's.

#ifndef CORVANE_WORKFLOW_WORKFLOW_RECORDING_H_
#define CORVANE_WORKFLOW_WORKFLOW_RECORDING_H_

#include <string>

#include "velta/json.h"

namespace corvane {

// The last path component of a case directory, trailing separators ignored.
std::string case_name_of(const std::string& case_dir);

// Finds or creates the case entry of case_dir in workflow and sets agent,
// skill and prereq_skill (existing keys keep their places), inputs when given
// (an earlier value is replaced; null keeps it) and an empty `phases` when it
// has none. Returns the entry inside workflow. Throws TypeError when
// workflow, its `cases` or the existing entry is not an object.
velta::Json& ensure_case_entry(velta::Json& workflow, const std::string& agent,
                               const std::string& skill, const velta::Json& prereq_skill,
                               const std::string& case_dir,
                               const velta::Json* inputs = nullptr);

// null, false, 0, "", [] and {}.
bool is_empty_value(const velta::Json& value);

// result without its top-level agent, skill and case_name.
velta::Json sanitized_result(const velta::Json& result);

// The status a phase return is recorded with: the first member that is an
// object with a `status` decides, else the top-level `status`; null becomes
// "pass".
velta::Json recorded_status(const velta::Json& sanitized);

// Records result as the latest return of phase in case_entry, stamped
// recorded_at. Throws TypeError when result, the entry's `phases` or the
// phase entry is not an object; nothing is changed then.
void record_phase_entry(velta::Json& case_entry, const std::string& case_name,
                        const std::string& phase, const velta::Json& result,
                        const std::string& recorded_at);

}  // namespace corvane

#endif  // CORVANE_WORKFLOW_WORKFLOW_RECORDING_H_
