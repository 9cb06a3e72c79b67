// The orchestrator's case-directory steps: allocation, asset copying, new
// cases for standalone and dependent skills, and rebinding by name.

#include <set>

#include "corvane/cases/case_allocation.h"
#include "corvane/cases/case_binding.h"
#include "corvane/cases/tree_copy.h"
#include "corvane/core/corvane.h"
#include "velta/errors.h"

namespace corvane {
namespace {

// The top-level asset entries that hold context documents, never case files.
const std::set<std::string>& context_folders() {
  static const std::set<std::string> names = {"precontext", "postcontext"};
  return names;
}

// The asset package's resource directory, as an import of the package
// would find it.
std::filesystem::path asset_resource_dir(velta::Env& env, const PackageRoots& roots,
                                         const std::string& dotted_name) {
  auto dir = resource_dir(env, roots, dotted_name);
  if (!dir || env.file_kind(*dir) != velta::FileKind::kDirectory) {
    throw velta::ModuleNotFoundError("No module named '" + dotted_name + "'");
  }
  return *dir;
}

// A non-empty directory at the allocated path was made by someone else;
// filling it would mix two cases. A plain file there fails as not a
// directory.
void check_untracked_leftover(velta::Env& env, const std::filesystem::path& case_dir) {
  switch (env.file_kind(case_dir)) {
    case velta::FileKind::kMissing: return;
    case velta::FileKind::kDirectory:
      if (env.list_directory(case_dir).empty()) return;
      throw velta::ValueError("Case directory already exists on disk and is not tracked by "
                              "this Corvane: " +
                              case_dir.string() + ". Choose a different case_name.");
    default: velta::throw_os_error(ENOTDIR, case_dir.string());
  }
}

}  // namespace

std::string Corvane::allocate_case_dir(const std::string& final_case_name) {
  return corvane::allocate_case_dir(env_, work_dir_, final_case_name).string();
}

void Corvane::copy_tree(const std::filesystem::path& source_root,
                        const std::filesystem::path& destination_root,
                        const std::set<std::string>* excluded_names) {
  copy_asset_tree(env_, source_root, destination_root, excluded_names);
}

std::string Corvane::set_case_dir(const std::string& agent, velta::BaseSkill& skill_obj,
                                  const std::optional<std::string>& case_name) {
  check_new_case_name(skill_obj.name(), case_name);
  const std::string final_name = final_case_name(*case_name, agent);
  const std::optional<std::string> prereq_skill = skill_obj.get_prereq_skill();
  const bool dependent = prereq_skill && !prereq_skill->empty();

  std::string prereq_case_dir;
  if (dependent) {
    velta::BaseAgent* agent_obj = agents_.find(agent);
    if (agent_obj == nullptr) throw velta::KeyError("'" + agent + "'");
    // Matched before allocating, so that a failed match leaves nothing behind.
    prereq_case_dir = match_case_dir_for_prereq_skill(*agent_obj, *prereq_skill);
  }
  const std::string case_dir = allocate_case_dir(final_name);
  check_untracked_leftover(env_, case_dir);

  if (dependent) {
    copy_case_tree(env_, prereq_case_dir, case_dir);
  } else {
    env_.create_directories(case_dir);
    if (auto package = skill_obj.get_asset_package(); package && !package->empty()) {
      copy_tree(asset_resource_dir(env_, package_roots_, *package), case_dir,
                &context_folders());
    }
  }
  case_dirs_.put(case_dir, CaseRecord{agent, {skill_obj.name()}});
  return case_dir;
}

std::string Corvane::match_case_dir_for_prereq_skill(velta::BaseAgent& agent_obj,
                                                     const std::string& prereq_skill) {
  velta::BaseSkill& prereq_obj = agent_obj.get_skill(prereq_skill);
  // The prerequisite's current binding wins over anything the registry holds.
  if (prereq_obj.case_dir) return prereq_obj.case_dir->string();
  const std::string agent = agent_obj.name();
  return single_prereq_case(registered_cases_of_skill(case_dirs_, agent, prereq_skill),
                            prereq_skill, agent, work_dir_);
}

std::string Corvane::bind_existing_case_dir(const std::string& agent,
                                            velta::BaseSkill& skill_obj,
                                            const std::string& case_name) {
  std::string case_dir =
      tracked_case_dir(case_dirs_, work_dir_, agent, skill_obj.name(), case_name);
  skill_obj.bind_case_dir(case_dir);
  return case_dir;
}

}  // namespace corvane
