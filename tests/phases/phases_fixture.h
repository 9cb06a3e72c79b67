// A working root with one test-kit agent ("wing" of the package velta_wing)
// and an orchestrator on it, for the tests of the phase operations.

#ifndef CORVANE_TESTS_PHASES_PHASES_FIXTURE_H_
#define CORVANE_TESTS_PHASES_PHASES_FIXTURE_H_

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane/core/corvane.h"
#include "testkit/testkit.h"
#include "velta/json.h"

namespace corvane {

// Sets CORVANE_RUN_MODE (nullopt: unset) until it goes.
class ScopedRunMode {
 public:
  explicit ScopedRunMode(const std::optional<std::string>& value);
  ~ScopedRunMode();
  ScopedRunMode(const ScopedRunMode&) = delete;
  ScopedRunMode& operator=(const ScopedRunMode&) = delete;

 private:
  std::optional<std::string> previous_;
};

// Processes whose parent is this process, zombies included.
int count_children();

class PhasesFixture : public ::testing::Test {
 protected:
  PhasesFixture();
  ~PhasesFixture() override;

  // Installs velta_wing with the agent "wing" holding `skills`; a skill
  // without an asset package gets the empty velta_wing.assets.
  void install(velta::Json skills);
  // REQUIRES: before the orchestrator is first used.
  void use_wait(std::chrono::milliseconds timeout, std::chrono::milliseconds poll_interval);
  // REQUIRES: before the orchestrator is first used; default "work".
  void use_work_dir_name(const std::string& name) { work_dir_name_ = name; }
  void use_env(velta::Env* env) { options_.env = env; }

  Corvane& corvane();
  velta::BaseSkill& skill(const std::string& name);
  // set_skill_inputs with no inputs; returns the new case name.
  std::string bind(const std::string& skill_name, const std::string& short_case_name);
  std::filesystem::path case_dir(const std::string& case_name);

  velta::Json recorded_phases(const std::string& case_name);
  velta::Json recorded_phase(const std::string& case_name, const std::string& phase);
  // Phases that the test-kit skill logged in the case ("log_calls").
  std::vector<std::string> logged_calls(const std::string& case_name);

  testkit::PackageRoot packages_;
  testkit::TempDir scratch_;
  std::string work_dir_name_ = "work";
  CorvaneOptions options_;
  std::unique_ptr<Corvane> corvane_;
};

// ---- Definitions

inline ScopedRunMode::ScopedRunMode(const std::optional<std::string>& value) {
  if (const char* old = std::getenv("CORVANE_RUN_MODE")) previous_ = old;
  if (value) {
    ::setenv("CORVANE_RUN_MODE", value->c_str(), 1);
  } else {
    ::unsetenv("CORVANE_RUN_MODE");
  }
}

inline ScopedRunMode::~ScopedRunMode() {
  if (previous_) {
    ::setenv("CORVANE_RUN_MODE", previous_->c_str(), 1);
  } else {
    ::unsetenv("CORVANE_RUN_MODE");
  }
}

inline int count_children() {
  int children = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size()) continue;
    std::istringstream rest(text.substr(close + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid()) ++children;
  }
  return children;
}

inline PhasesFixture::PhasesFixture() {
  options_.package_roots = PackageRoots{packages_.path()};
  packages_.make_resource_dir("velta_wing.assets");
}

inline PhasesFixture::~PhasesFixture() = default;

inline void PhasesFixture::install(velta::Json skills) {
  for (auto& spec : skills) {
    if (!spec.contains("asset_package")) spec["asset_package"] = "velta_wing.assets";
  }
  packages_.install("velta_wing", velta::Json{{"WingAgent", testkit::agent("wing", std::move(skills))}});
}

inline void PhasesFixture::use_wait(std::chrono::milliseconds timeout,
                             std::chrono::milliseconds poll_interval) {
  ASSERT_EQ(corvane_, nullptr) << "use_wait after the orchestrator was made";
  options_.wait_timeout = timeout;
  options_.wait_poll_interval = poll_interval;
}

inline Corvane& PhasesFixture::corvane() {
  if (!corvane_) {
    corvane_ = std::make_unique<Corvane>((scratch_.path() / work_dir_name_).string(), options_);
  }
  return *corvane_;
}

inline velta::BaseSkill& PhasesFixture::skill(const std::string& name) {
  return corvane().agents().find("wing")->get_skill(name);
}

inline std::string PhasesFixture::bind(const std::string& skill_name,
                                const std::string& short_case_name) {
  velta::Json result = corvane().set_skill_inputs("wing", skill_name, velta::Json::object(), short_case_name);
  return result.at("case_name").get<std::string>();
}

inline std::filesystem::path PhasesFixture::case_dir(const std::string& case_name) {
  return corvane().work_dir() / case_name;
}

inline velta::Json PhasesFixture::recorded_phases(const std::string& case_name) {
  velta::Json workflow = velta::parse_json(testkit::read_file(corvane().workflow_file()));
  return workflow.at("cases").at(case_name).at("phases");
}

inline velta::Json PhasesFixture::recorded_phase(const std::string& case_name, const std::string& phase) {
  velta::Json phases = recorded_phases(case_name);
  if (!phases.contains(phase)) {
    ADD_FAILURE() << "no phase " << phase << " recorded for " << case_name;
    return velta::Json::object();
  }
  return phases.at(phase);
}

inline std::vector<std::string> PhasesFixture::logged_calls(const std::string& case_name) {
  std::vector<std::string> calls;
  const std::filesystem::path log = case_dir(case_name) / "testkit_calls.log";
  if (!std::filesystem::exists(log)) return calls;
  std::istringstream lines(testkit::read_file(log));
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  return calls;
}

}  // namespace corvane

#endif  // CORVANE_TESTS_PHASES_PHASES_FIXTURE_H_
