// Reading context documents from the resource directories of packages.

#ifndef CORVANE_CONTEXT_CONTEXT_DOCUMENT_H_
#define CORVANE_CONTEXT_CONTEXT_DOCUMENT_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "velta/env.h"

namespace corvane {

// A document counts as present only when its path names a regular file
// (after following symbolic links).
bool context_document_exists(velta::Env& env, const std::filesystem::path& path);

// bytes as document text: bytes that are not valid UTF-8 dropped, CR LF and
// lone CR turned into LF.
std::string context_text(std::string_view bytes);

// The whole document at path as context_text. Throws the OSError of reading.
std::string read_context_document(velta::Env& env, const std::filesystem::path& path);

}  // namespace corvane

#endif  // CORVANE_CONTEXT_CONTEXT_DOCUMENT_H_
