#include "velta/base_agent.h"

#include <utility>

namespace velta {

BaseAgent::BaseAgent() = default;
BaseAgent::~BaseAgent() = default;

BaseSkill& BaseAgent::get_skill(std::string_view skill_name) const {
  for (const auto& skill : skills_) {
    if (skill->name() == skill_name) return *skill;
  }
  throw ValueError("Unknown skill for agent `" + name() + "`: " +
                   std::string(skill_name));
}

void BaseAgent::add_skill(std::unique_ptr<BaseSkill> skill) {
  skills_.push_back(std::move(skill));
}

}  // namespace velta
