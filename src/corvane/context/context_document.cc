#include "corvane/context/context_document.h"

#include "velta/json.h"

namespace corvane {

bool context_document_exists(velta::Env& env, const std::filesystem::path& path) {
  return env.file_kind(path) == velta::FileKind::kRegular;
}

std::string context_text(std::string_view bytes) {
  const std::string valid = velta::drop_invalid_utf8(bytes);
  std::string text;
  text.reserve(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    if (valid[i] != '\r') {
      text += valid[i];
    } else {
      text += '\n';
      if (i + 1 < valid.size() && valid[i + 1] == '\n') ++i;
    }
  }
  return text;
}

std::string read_context_document(velta::Env& env, const std::filesystem::path& path) {
  return context_text(env.read_file(path));
}

}  // namespace corvane
