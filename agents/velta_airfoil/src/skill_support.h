// Helpers that both airfoil skills share: reading typed inputs and advanced
// parameters with messages that name what is wrong, the shell line that
// brings OpenFOAM into a run script, and JSON files in a case.

#ifndef VELTA_AIRFOIL_SKILL_SUPPORT_H_
#define VELTA_AIRFOIL_SKILL_SUPPORT_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "velta/json.h"

namespace airfoil {

using velta::Json;

// inputs[name] as a finite number. Throws velta::ValueError naming the skill
// and the input when it is missing or not a number.
double number_input(const Json& inputs, const std::string& name, const std::string& skill);
// inputs[name] as a text, likewise.
std::string text_input(const Json& inputs, const std::string& name, const std::string& skill);
// Throws velta::ValueError unless value is one of `allowed`.
void require_one_of(const std::string& value, const std::vector<std::string>& allowed,
                    const std::string& name, const std::string& skill);

// An advanced parameter's value: the entry's `value` member, or the entry
// itself when it is not an object with one. Throws velta::KeyError when the
// block lacks it.
Json parameter(const Json& block, const std::string& name, const std::string& skill);
// A parameter that may hold one value per mesh density
// ({"coarse": 60, "medium": 100, "fine": 160}) or one for all.
Json density_parameter(const Json& block, const std::string& name, const std::string& density,
                       const std::string& skill);
double number_parameter(const Json& block, const std::string& name, const std::string& skill);
bool bool_parameter(const Json& block, const std::string& name, const std::string& skill);
double density_number(const Json& block, const std::string& name, const std::string& density,
                      const std::string& skill);
int density_count(const Json& block, const std::string& name, const std::string& density,
                  const std::string& skill);

// Shell commands that load the OpenFOAM environment in a run script and
// stop it with a clear message when `probe` (a solver) is still not found.
// CORVANE_OPENFOAM_BASHRC names another bashrc than Debian's.
std::string openfoam_environment_command(const std::string& probe);

// `application > log.<application> 2>&1`, and on failure the log's tail in
// the run log and a non-zero exit.
std::string logged_command(const std::string& application);

// The review of a run that was staged for a batch launch and not launched
// yet, or nullopt when the case holds no staged run.
std::optional<Json> staged_review(const std::filesystem::path& case_dir);

// The review of a case whose skill has not run yet, with what to call.
Json not_run_review(const std::string& skill);

// JSON of a case file, or velta::FileNotFoundError.
Json read_case_json(const std::filesystem::path& case_dir, const std::string& relative);
// Writes value as JSON (two-space indent, final line feed) atomically.
void write_case_json(const std::filesystem::path& case_dir, const std::string& relative,
                     const Json& value);

}  // namespace airfoil

#endif  // VELTA_AIRFOIL_SKILL_SUPPORT_H_
