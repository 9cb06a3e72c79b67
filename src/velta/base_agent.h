// BaseAgent: one engineering domain (airfoil, wing, ...) and its skills, and
// the entry point through which the orchestrator creates agents from a
// plug-in library.

#ifndef VELTA_BASE_AGENT_H_
#define VELTA_BASE_AGENT_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velta/base_skill.h"

namespace velta {

class VELTA_EXPORT BaseAgent {
 public:
  BaseAgent();
  virtual ~BaseAgent();
  BaseAgent(const BaseAgent&) = delete;
  BaseAgent& operator=(const BaseAgent&) = delete;

  // Public agent name, the key under which the orchestrator files it.
  virtual std::string name() const = 0;

  // The agent's skills in a stable order; owned by the agent.
  const std::vector<std::unique_ptr<BaseSkill>>& skills() const { return skills_; }

  // Throws ValueError for a name the agent does not have.
  BaseSkill& get_skill(std::string_view skill_name) const;

 protected:
  void add_skill(std::unique_ptr<BaseSkill> skill);

 private:
  std::vector<std::unique_ptr<BaseSkill>> skills_;
};

}  // namespace velta

// Every agent package library exports this entry point: it returns a new
// agent of the named class, or null when the library has no such class.
// Ownership passes to the caller.
#define VELTA_CREATE_AGENT_SYMBOL "velta_create_agent"
extern "C" {
typedef velta::BaseAgent* (*VeltaCreateAgentFn)(const char* class_name);
}

#endif  // VELTA_BASE_AGENT_H_
