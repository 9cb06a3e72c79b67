// The context documents as MCP resources, so that clients which browse
// resources can show them: the shared pre-context and every skill's pre- and
// post-context, each as one text/markdown resource.
//
// URIs: corvane://context/pre_context_general for the shared document and
// corvane://context/<agent>/<skill>/precontext (or /postcontext) for a
// skill's. Only documents present on disk are listed; the list is taken
// afresh at every request, so documents installed later appear.

#ifndef CORVANE_MCP_CONTEXT_RESOURCES_H_
#define CORVANE_MCP_CONTEXT_RESOURCES_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/core/corvane.h"
#include "velta/json.h"

namespace corvane::mcp {

struct ContextResource {
  std::string uri;
  std::string name;
  std::string description;
  std::filesystem::path path;
};

// Every context document present, shared document first, then the skills in
// catalogue order. Plug-in errors leave that skill's documents out.
std::vector<ContextResource> context_resources(Corvane& corvane);

// The resources/list result.
velta::Json list_resources(Corvane& corvane);

// The resources/read result for uri, or nullopt when no document has it.
// The text is the whole document as UTF-8 with LF line endings. Throws
// OSError when the document cannot be read.
std::optional<velta::Json> read_resource(Corvane& corvane, const std::string& uri);

}  // namespace corvane::mcp

#endif  // CORVANE_MCP_CONTEXT_RESOURCES_H_
