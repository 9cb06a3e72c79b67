// Corvane: the orchestrator between a language-model client and the
// engineering-analysis agents.
//
// One object per tool-server process. Construction fixes the working root,
// loads every installed agent package, publishes the workflow file in
// CORVANE_WORKFLOW_FILE and restores the state snapshot. Each public method
// is one operation of the operation table; every operation runs to
// completion on the caller's thread and raises typed velta errors.

#ifndef CORVANE_CORE_CORVANE_H_
#define CORVANE_CORE_CORVANE_H_

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "corvane/core/agent_registry.h"
#include "corvane/core/case_registry.h"
#include "corvane/core/package_roots.h"
#include "corvane/state/state_snapshot.h"
#include "velta/env.h"
#include "velta/json.h"

namespace corvane {

inline constexpr int WAIT_FOR_RUN_TIMEOUT_SECONDS = 300;
inline constexpr int WAIT_FOR_RUN_POLL_INTERVAL_SECONDS = 5;

struct CorvaneOptions {
  velta::Env* env = nullptr;                  // null: velta::Env::Default()
  std::optional<PackageRoots> package_roots;  // null: from the environment
};

class Corvane {
 public:
  // Throws the errors of agent loading and of the snapshot restore; an OS
  // error when the working root cannot be created.
  explicit Corvane(const std::string& work_dir, CorvaneOptions options = {});
  ~Corvane();
  Corvane(const Corvane&) = delete;
  Corvane& operator=(const Corvane&) = delete;

  // ---- Skill lookup and catalogue
  // Every agent-skill pair: agent, skill, description, prereq_skill.
  velta::Json get_skills();
  // agent, skill, prereq_skill, input_info of one skill.
  velta::Json get_skill_input_info(const std::string& agent, const std::string& skill);

  // ---- Fields
  const std::filesystem::path& work_dir() const { return work_dir_; }
  const AgentMap& agents() const { return agents_; }
  const CaseRegistry& case_dirs() const { return case_dirs_; }
  const std::filesystem::path& state_file() const { return state_file_; }
  const std::filesystem::path& workflow_file() const { return workflow_file_; }
  velta::Env& env() const { return env_; }
  const PackageRoots& package_roots() const { return package_roots_; }

 private:
  // The one lookup every operation that names an agent and a skill begins
  // with. Throws ValueError "Unknown agent: <agent>".
  std::pair<velta::BaseAgent*, velta::BaseSkill*> get_agent_skill_objs(
      const std::string& agent, const std::string& skill);
  void save_state();
  void load_state();

  velta::Env& env_;
  PackageRoots package_roots_;
  std::filesystem::path work_dir_;
  AgentMap agents_;
  CaseRegistry case_dirs_;
  std::filesystem::path state_file_;
  std::filesystem::path workflow_file_;
  StateSnapshot snapshot_;
};

}  // namespace corvane

#endif  // CORVANE_CORE_CORVANE_H_
