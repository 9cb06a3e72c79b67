#include "corvane/inputs/advanced_parameters.h"

#include <utility>

#include "corvane/workflow/workflow_recording.h"
#include "velta/errors.h"

namespace corvane {
namespace {

using velta::Json;

std::filesystem::path packaged_file(velta::Env& env, const PackageRoots& roots,
                                    const velta::BaseSkill& skill) {
  std::optional<std::string> package = skill.get_asset_package();
  if (!package || package->empty()) {
    throw velta::ValueError("Skill `" + skill.name() +
                            "` does not define an asset package with advanced parameters.");
  }
  std::optional<std::filesystem::path> dir = resource_dir(env, roots, *package);
  if (!dir) throw velta::ModuleNotFoundError("No module named '" + *package + "'");
  std::filesystem::path file = *dir / kAdvancedParametersFile;
  if (env.file_kind(file) != velta::FileKind::kRegular) {
    throw velta::FileNotFoundError("Missing advanced parameters file for skill `" +
                                   skill.name() + "`: " + file.string());
  }
  return file;
}

// Takes the member key out of object, or null when absent.
Json take_member(Json& object, const std::string& key) {
  auto it = object.find(key);
  if (it == object.end()) return nullptr;
  return std::move(*it);
}

}  // namespace

AdvancedParametersDocument load_advanced_parameters(velta::Env& env,
                                                    const PackageRoots& roots,
                                                    const velta::BaseSkill& skill) {
  AdvancedParametersDocument loaded;
  std::filesystem::path file;
  if (skill.case_dir) {
    file = *skill.case_dir / kAdvancedParametersFile;
    loaded.source = "case";
    loaded.case_name = case_name_of(skill.case_dir->string());
  } else {
    file = packaged_file(env, roots, skill);
    loaded.source = "packaged";
  }
  loaded.document = velta::parse_json(velta::drop_invalid_utf8(env.read_file(file)));
  const std::string name = skill.name();
  if (!loaded.document.is_object() || !loaded.document.contains(name)) {
    throw velta::KeyError("Skill `" + name + "` was not found in advanced parameters file: " +
                          file.string());
  }
  return loaded;
}

void apply_advanced_parameter_updates(Json& block, const Json& updates, const std::string& agent,
                                      const std::string& skill) {
  for (const auto& [name, value] : updates.items()) {
    auto entry = block.is_object() ? block.find(name) : block.end();
    if (!block.is_object() || entry == block.end()) {
      throw velta::KeyError("Unknown advanced parameter for " + agent + ":" + skill + ": " +
                            name);
    }
    if (!entry->is_object() || !entry->contains("value")) {
      throw velta::ValueError("Advanced parameter `" + name + "` for " + agent + ":" + skill +
                              " does not expose a writable `value` field.");
    }
    (*entry)["value"] = value;
  }
}

std::string advanced_parameters_text(const Json& document) {
  return velta::dump_json(document) + "\n";
}

Json entry_with_changed_parameters(Json old_entry, const Json& updates) {
  Json changed = take_member(old_entry, "changed_advanced_parameters");
  if (!changed.is_object()) changed = Json::object();
  for (const auto& [name, value] : updates.items()) changed[name] = value;

  Json entry = Json::object();
  velta::append_member(entry, "agent", take_member(old_entry, "agent"));
  velta::append_member(entry, "skill", take_member(old_entry, "skill"));
  velta::append_member(entry, "prereq_skill", take_member(old_entry, "prereq_skill"));
  if (old_entry.contains("inputs")) {
    velta::append_member(entry, "inputs", take_member(old_entry, "inputs"));
  }
  velta::append_member(entry, "changed_advanced_parameters", std::move(changed));
  Json phases = old_entry.contains("phases") ? take_member(old_entry, "phases") : Json::object();
  velta::append_member(entry, "phases", std::move(phases));
  static const char* const kPlaced[] = {"agent",  "skill", "prereq_skill",
                                        "inputs", "changed_advanced_parameters", "phases"};
  for (auto& [key, value] : old_entry.items()) {
    bool placed = false;
    for (const char* name : kPlaced) placed = placed || key == name;
    if (!placed) velta::append_member(entry, key, std::move(value));
  }
  return entry;
}

}  // namespace corvane
