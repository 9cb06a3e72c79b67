#include "corvane/workflow/workflow_cache.h"

#include <utility>

namespace corvane {

const std::string& WorkflowCache::text_for(const velta::Json& document,
                                           const std::string* changed_case) {
  // Only a document taken from this cache matches the kept text elsewhere.
  const bool taken = document_taken();
  document_.reset();
  if (!(taken && changed_case != nullptr && text_.update_case(document, *changed_case))) {
    text_.assign(document);
  }
  return text_.text();
}

void WorkflowCache::remember(velta::Json document) { document_ = std::move(document); }

void WorkflowCache::forget() {
  text_.clear();
  document_.reset();
}

}  // namespace corvane
