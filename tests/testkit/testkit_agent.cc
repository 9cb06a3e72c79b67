// The test kit's agent package: agents and skills defined by data.
//
// The same library is copied into every test package directory as
// <package>/<package>.so beside a testkit.json that says which agent classes
// the package exports and what their skills do, so that one test can install
// any set of packages into a temporary package root.
//
// testkit.json:
//   {"classes": {"WingAgent": {
//       "name": "wing",
//       "constructor_error": {"kind": "RuntimeError", "message": "..."},
//       "skills": [{"name": "...", "description": "...", "prereq_skill": null,
//                   "input_info": {...}, "asset_package": "velta_wing.assets",
//                   "commands": ["echo hi > out.txt"], "detached": false,
//                   "fail": {"run": "message", "set_inputs": "...", ...},
//                   "default_options": true, // call the executor with
//                                            // ExecOptions{} untouched
//                   "executor_calls": 2,     // call the executor that often
//                   "log_calls": true,       // append each phase called to
//                                            // <case>/testkit_calls.log
//                   "hpc_answer": {...},     // submit_hpc_job answers
//                                            // {"job_dir", "answer": this}
//                   "marker_review": true,   // the SDK's marker-based review_run
//                   "review_run": {...}, "review_analyze": {...}}]}}}

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "velta/base_agent.h"
#include "velta/env.h"

namespace {

using velta::Json;

[[noreturn]] void throw_kind(const std::string& kind, const std::string& message) {
  if (kind == "ValueError") throw velta::ValueError(message);
  if (kind == "TypeError") throw velta::TypeError(message);
  if (kind == "KeyError") throw velta::KeyError(message);
  if (kind == "OSError") throw velta::OSError(message);
  if (kind == "ImportError") throw velta::ImportError(message);
  if (kind == "ModuleNotFoundError") throw velta::ModuleNotFoundError(message);
  throw velta::RuntimeError(message);
}

class DataSkill : public velta::BaseSkill {
 public:
  explicit DataSkill(Json spec) : spec_(std::move(spec)) {}

  std::string name() const override { return spec_.at("name").get<std::string>(); }
  std::string description() const override {
    return spec_.value("description", "Test-kit skill " + name() + ".");
  }
  std::optional<std::string> get_prereq_skill() const override {
    auto it = spec_.find("prereq_skill");
    if (it == spec_.end() || it->is_null()) return std::nullopt;
    return it->get<std::string>();
  }
  Json get_input_info() const override { return spec_.value("input_info", Json::object()); }
  std::optional<std::string> get_asset_package() const override {
    auto it = spec_.find("asset_package");
    if (it == spec_.end() || it->is_null()) return std::nullopt;
    return it->get<std::string>();
  }

  void run() override {
    log_call("run");
    fail_if_asked("run");
    std::vector<velta::Command> commands;
    for (const auto& command : spec_.value("commands", Json::array())) {
      if (command.is_string()) {
        commands.emplace_back(command.get<std::string>());
      } else {
        commands.emplace_back(command.get<std::vector<std::string>>());
      }
    }
    velta::ExecOptions options;
    if (!spec_.value("default_options", false)) {
      options.detached = spec_.value("detached", false);
      options.execution = spec_.value("execution", Json(nullptr));
    }
    for (int call = 0, calls = spec_.value("executor_calls", 1); call < calls; ++call) {
      execute_commands(commands, options);
    }
  }

  void set_inputs(const Json& resolved_inputs) override {
    fail_if_asked("set_inputs");
    velta::BaseSkill::set_inputs(resolved_inputs);
  }

  void load_advanced_parameters() override {
    log_call("load_advanced_parameters");
    fail_if_asked("load_advanced_parameters");
    velta::BaseSkill::load_advanced_parameters();
  }

  void analyze() override {
    log_call("analyze");
    fail_if_asked("analyze");
  }

  Json review_run() override {
    log_call("review_run");
    fail_if_asked("review_run");
    if (spec_.value("marker_review", false)) return velta::BaseSkill::review_run();
    return spec_.value("review_run", Json{{"status", "pass"}});
  }

  Json review_analyze() override {
    log_call("review_analyze");
    fail_if_asked("review_analyze");
    return spec_.value("review_analyze", Json{{"status", "pass"}});
  }

 private:
  void fail_if_asked(const char* phase) const {
    auto fail = spec_.find("fail");
    if (fail == spec_.end() || !fail->contains(phase)) return;
    throw velta::RuntimeError(fail->at(phase).get<std::string>());
  }

  Json submit_hpc_job(const std::filesystem::path& job_dir) override {
    auto answer = spec_.find("hpc_answer");
    if (answer == spec_.end()) return velta::BaseSkill::submit_hpc_job(job_dir);
    return Json{{"job_dir", job_dir.string()}, {"answer", *answer}};
  }

  void log_call(const char* phase) const {
    if (!spec_.value("log_calls", false) || !case_dir) return;
    std::ofstream(*case_dir / "testkit_calls.log", std::ios::app) << phase << "\n";
  }

  Json spec_;
};

class DataAgent : public velta::BaseAgent {
 public:
  explicit DataAgent(const Json& spec) : name_(spec.at("name").get<std::string>()) {
    if (auto error = spec.find("constructor_error"); error != spec.end()) {
      throw_kind(error->value("kind", "RuntimeError"), error->at("message").get<std::string>());
    }
    for (const auto& skill : spec.value("skills", Json::array())) {
      add_skill(std::make_unique<DataSkill>(skill));
    }
  }
  std::string name() const override { return name_; }

 private:
  std::string name_;
};

std::filesystem::path own_directory() {
  Dl_info info{};
  ::dladdr(reinterpret_cast<void*>(&own_directory), &info);
  return std::filesystem::path(info.dli_fname).parent_path();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) velta::BaseAgent* velta_create_agent(
    const char* class_name) {
  const auto spec_file = own_directory() / "testkit.json";
  Json spec = velta::parse_json_bytes(velta::Env::Default().read_file(spec_file));
  const Json& classes = spec.at("classes");
  auto found = classes.find(class_name);
  if (found == classes.end()) return nullptr;
  return new DataAgent(*found);
}
