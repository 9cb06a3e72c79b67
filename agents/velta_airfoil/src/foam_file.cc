#include "foam_file.h"

#include "velta/env.h"

namespace airfoil {

std::string foam_header(const std::string& foam_class, const std::string& object,
                        const std::string& location) {
  std::string text =
      "/*--------------------------------*- C++ -*----------------------------------*\\\n"
      "  Written by the velta_airfoil agent; rewritten at every run of its skill.\n"
      "\\*---------------------------------------------------------------------------*/\n"
      "FoamFile\n{\n    version     2.0;\n    format      ascii;\n    class       " +
      foam_class + ";\n";
  if (!location.empty()) text += "    location    \"" + location + "\";\n";
  text += "    object      " + object + ";\n}\n\n";
  return text;
}

void write_case_file(const std::filesystem::path& case_dir, const std::string& relative,
                     const std::string& text) {
  velta::Env& env = velta::Env::Default();
  const std::filesystem::path path = case_dir / relative;
  env.create_directories(path.parent_path());
  env.write_file_atomic(path, text);
}

std::string read_case_file(const std::filesystem::path& case_dir, const std::string& relative) {
  velta::Env& env = velta::Env::Default();
  const std::filesystem::path path = case_dir / relative;
  if (env.file_kind(path) != velta::FileKind::kRegular) {
    throw velta::FileNotFoundError("Missing case file " + path.string());
  }
  return env.read_file(path);
}

bool case_file_exists(const std::filesystem::path& case_dir, const std::string& relative) {
  return velta::Env::Default().file_kind(case_dir / relative) == velta::FileKind::kRegular;
}

}  // namespace airfoil
