// The run mode of the skills' command executors as the orchestrator sees it:
// read from CORVANE_RUN_MODE at every call, never cached, so a server whose
// environment changes follows the change.

#ifndef CORVANE_PHASES_RUN_MODE_H_
#define CORVANE_PHASES_RUN_MODE_H_

#include <string>
#include <string_view>

#include "velta/env.h"

namespace corvane {

enum class RunMode { kNone, kDocker, kNative, kHpc };

// value trimmed of leading and trailing white space (the Unicode white-space
// class, as the variable may be set by any tool) and lower-cased.
std::string normalize_run_mode(std::string_view value);

// The mode named by a normalised value; kNone for anything else.
RunMode run_mode_from_name(std::string_view normalized);

// CORVANE_RUN_MODE of env, normalised and classified; unset is kNone.
RunMode read_run_mode(velta::Env& env);

// Docker, Native and HPC allow staging and batch launches.
inline bool allows_staging(RunMode mode) { return mode != RunMode::kNone; }

}  // namespace corvane

#endif  // CORVANE_PHASES_RUN_MODE_H_
