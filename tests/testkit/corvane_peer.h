// Reaches the orchestrator's internal steps from tests, so that each step
// can be checked on its own as well as through the public operations.

#ifndef CORVANE_TESTS_TESTKIT_CORVANE_PEER_H_
#define CORVANE_TESTS_TESTKIT_CORVANE_PEER_H_

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "corvane/core/corvane.h"

namespace corvane {

class CorvaneTestPeer {
 public:
  explicit CorvaneTestPeer(Corvane& corvane) : c_(corvane) {}

  velta::BaseAgent& agent(const std::string& name) { return *c_.agents_.find(name); }
  velta::BaseSkill& skill(const std::string& agent_name, const std::string& skill_name) {
    return agent(agent_name).get_skill(skill_name);
  }
  CaseRegistry& case_dirs() { return c_.case_dirs_; }

  std::string allocate_case_dir(const std::string& final_case_name) {
    return c_.allocate_case_dir(final_case_name);
  }
  void copy_tree(const std::filesystem::path& source, const std::filesystem::path& destination,
                 const std::set<std::string>* excluded_names = nullptr) {
    c_.copy_tree(source, destination, excluded_names);
  }
  std::string set_case_dir(const std::string& agent_name, velta::BaseSkill& skill_obj,
                           const std::optional<std::string>& case_name) {
    return c_.set_case_dir(agent_name, skill_obj, case_name);
  }
  std::string match_case_dir_for_prereq_skill(velta::BaseAgent& agent_obj,
                                              const std::string& prereq_skill) {
    return c_.match_case_dir_for_prereq_skill(agent_obj, prereq_skill);
  }
  std::string bind_existing_case_dir(const std::string& agent_name,
                                     velta::BaseSkill& skill_obj,
                                     const std::string& case_name) {
    return c_.bind_existing_case_dir(agent_name, skill_obj, case_name);
  }
  velta::Json resolve_skill_inputs(velta::BaseAgent& agent_obj, velta::BaseSkill& skill_obj,
                                   const velta::Json& inputs) {
    return c_.resolve_skill_inputs(agent_obj, skill_obj, inputs);
  }
  std::pair<bool, velta::Json> lookup_prereq_advanced_value(velta::BaseSkill& skill_obj,
                                                            const std::string& param_name) {
    return c_.lookup_prereq_advanced_value(skill_obj, param_name);
  }

 private:
  Corvane& c_;
};

}  // namespace corvane

#endif  // CORVANE_TESTS_TESTKIT_CORVANE_PEER_H_
