// The runtime-state snapshot agent_state.json: the case registry and every
// skill's inputs and bound case directory, written after each input setting
// and restored once at construction so that a restarted server carries on.
//
// Case directories inside the working root are stored relative to it, so a
// working root that is moved keeps a valid snapshot. The file is replaced
// atomically; a snapshot that could not be parsed at start-up is renamed to
// agent_state.json.damaged-<UTC stamp> before the next save replaces it.

#ifndef CORVANE_STATE_STATE_SNAPSHOT_H_
#define CORVANE_STATE_STATE_SNAPSHOT_H_

#include <filesystem>
#include <string>

#include "corvane/core/agent_registry.h"
#include "corvane/core/case_registry.h"
#include "velta/env.h"
#include "velta/json.h"

namespace corvane {

// The stored form of a case directory: relative to work_dir when inside it,
// otherwise absolute (also for names that begin with "..").
// REQUIRES: work_dir is absolute and normalised.
std::string relativize_case_dir(const std::filesystem::path& work_dir,
                                const std::string& case_dir);

// The absolute, normalised case directory for a stored form.
std::string restore_case_dir(const std::filesystem::path& work_dir,
                             const std::string& stored_case_dir);

// The snapshot document of the registry and the skills' state.
// Throws velta::KeyError for a record without agent.
velta::Json build_snapshot(const std::filesystem::path& work_dir,
                           const AgentMap& agents, const CaseRegistry& case_dirs);

// The snapshot's `skill_state`: every skill with inputs or a bound case.
velta::Json build_skill_state(const std::filesystem::path& work_dir, const AgentMap& agents);

// The text of the snapshot: exactly velta::dump_json(build_snapshot(...))
// with sorted keys, written straight from the registry so that a save on a
// working root of tens of thousands of cases builds no Json value per case.
std::string snapshot_text(const std::filesystem::path& work_dir, const AgentMap& agents,
                          const CaseRegistry& case_dirs);

class StateSnapshot {
 public:
  // REQUIRES: work_dir is absolute and normalised.
  StateSnapshot(velta::Env& env, std::filesystem::path work_dir,
                std::filesystem::path state_file);

  // Writes a complete snapshot (keys sorted, no final line feed).
  void save(const AgentMap& agents, const CaseRegistry& case_dirs);

  // Restores from state_file when it holds JSON: replaces *case_dirs and
  // sets the saved skills' inputs and case_dir. A missing, unreadable or
  // unparsable file changes nothing. Throws UnicodeDecodeError for bytes that
  // are not UTF-8 and ValueError for JSON of another shape.
  void load(const AgentMap& agents, CaseRegistry* case_dirs);

 private:
  velta::Env& env_;
  std::filesystem::path work_dir_;
  std::filesystem::path state_file_;
  // The file found at load time could not be parsed; keep it before saving.
  bool keep_damaged_file_ = false;
};

}  // namespace corvane

#endif  // CORVANE_STATE_STATE_SNAPSHOT_H_
