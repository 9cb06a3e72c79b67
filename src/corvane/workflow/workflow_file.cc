#include "corvane/workflow/workflow_file.h"

#include <string>
#include <utility>

#include "corvane/workflow/workflow_document.h"

namespace corvane {
namespace {

using velta::Json;

// The damaged file's name, with "-<n>" appended when an earlier damaged copy
// of the same second is already there, so no kept copy is overwritten.
std::filesystem::path free_damaged_copy_path(velta::Env& env,
                                             const std::filesystem::path& file) {
  const std::filesystem::path base = damaged_copy_path(file, env.now_utc());
  std::filesystem::path candidate = base;
  for (int n = 1; env.file_kind(candidate) != velta::FileKind::kMissing; ++n) {
    candidate = base.string() + "-" + std::to_string(n);
  }
  return candidate;
}

void keep_damaged_file(velta::Env& env, const std::filesystem::path& file,
                       WorkflowCache& cache) {
  if (!cache.damaged()) return;
  if (env.file_kind(file) == velta::FileKind::kRegular) {
    env.rename_path(file, free_damaged_copy_path(env, file));
  }
  cache.set_damaged(false);
}

// Normalises, writes and returns the text written.
std::string write_workflow(velta::Env& env, const std::filesystem::path& file, Json& workflow,
                           WorkflowCache& cache) {
  if (!workflow.is_object()) {
    throw velta::TypeError(std::string("The workflow document must be an object, not ") +
                           velta::json_kind_name(workflow));
  }
  normalize_phase_order(workflow);
  std::string text = velta::dump_json(workflow);
  keep_damaged_file(env, file, cache);
  env.write_file_atomic(file, text);
  return text;
}

}  // namespace

Json load_workflow_file(velta::Env& env, const std::filesystem::path& file,
                        const std::filesystem::path& work_dir, WorkflowCache& cache) {
  cache.set_damaged(false);
  if (env.file_kind(file) != velta::FileKind::kRegular) return default_workflow(work_dir);
  std::string bytes;
  try {
    bytes = env.read_file(file);
  } catch (const velta::OSError&) {
    cache.set_damaged(true);
    return default_workflow(work_dir);
  }
  Json document;
  if (std::optional<Json> kept = cache.take_if_unchanged(bytes)) {
    document = std::move(*kept);
  } else {
    cache.forget();
    velta::check_utf8(bytes);
    try {
      document = velta::parse_json(bytes);
    } catch (const velta::JSONDecodeError&) {
      cache.set_damaged(true);
      return default_workflow(work_dir);
    }
  }
  if (!holds_workflow(document)) {
    cache.set_damaged(true);
    return default_workflow(work_dir);
  }
  add_missing_workflow_keys(document, work_dir);
  return document;
}

void save_workflow_file(velta::Env& env, const std::filesystem::path& file, Json& workflow,
                        WorkflowCache& cache) {
  std::string text = write_workflow(env, file, workflow, cache);
  cache.remember(std::move(text), workflow);
}

void save_workflow_file(velta::Env& env, const std::filesystem::path& file, Json&& workflow,
                        WorkflowCache& cache) {
  std::string text = write_workflow(env, file, workflow, cache);
  cache.remember(std::move(text), std::move(workflow));
}

std::filesystem::path damaged_copy_path(const std::filesystem::path& file,
                                        std::chrono::system_clock::time_point now) {
  return file.string() + ".damaged-" + velta::compact_utc_stamp(now);
}

}  // namespace corvane
