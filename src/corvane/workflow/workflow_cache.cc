#include "corvane/workflow/workflow_cache.h"

#include <utility>

namespace corvane {

void WorkflowCache::remember(std::string text, velta::Json document) {
  text_ = std::move(text);
  document_ = std::move(document);
}

std::optional<velta::Json> WorkflowCache::take_if_unchanged(std::string_view bytes) {
  if (!document_ || !wrote(bytes)) return std::nullopt;
  std::optional<velta::Json> taken = std::move(document_);
  document_.reset();
  return taken;
}

bool WorkflowCache::wrote(std::string_view bytes) const {
  return text_ && std::string_view(*text_) == bytes;
}

void WorkflowCache::forget() {
  text_.reset();
  document_.reset();
}

}  // namespace corvane
