#include "velta/executor_stage.h"

#include <cerrno>

#include "velta/executor_script.h"

namespace velta {

Json staged_record(RunMode mode, const std::string& phase,
                   std::chrono::system_clock::time_point now) {
  Json record = Json::object();
  record["mode"] = run_mode_name(mode);
  record["staged_at"] = iso_utc_stamp(now);
  record["phase"] = phase;
  record["script"] = kRunScriptName;
  return record;
}

void write_staged_marker(Env& env, const std::filesystem::path& case_dir,
                         const Json& record) {
  env.write_file_atomic(case_dir / kStagedMarkerName, dump_json(record) + "\n");
}

void remove_case_file(Env& env, const std::filesystem::path& case_dir,
                      const std::string& name) {
  try {
    env.remove_file(case_dir / name);
  } catch (const FileNotFoundError&) {
    // Already gone: the state the caller wants.
  }
}

}  // namespace velta
