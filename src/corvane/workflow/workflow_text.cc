#include "corvane/workflow/workflow_text.h"

#include <utility>

namespace corvane {
namespace {

using velta::Json;
using Members = Json::object_t::Container;

constexpr int kCaseDepth = 2;  // document > cases > entry

const Members& members_of(const Json& object) {
  return static_cast<const Members&>(object.get_ref<const Json::object_t&>());
}

std::string quoted(const std::string& name) { return velta::dump_json(Json(name)); }

std::string case_value_text(const Json& value) {
  return velta::dump_json(value, {.depth = kCaseDepth});
}

}  // namespace

void WorkflowText::clear() {
  text_.clear();
  spans_.clear();
  span_of_case_.clear();
  cases_close_ = 0;
  pieces_known_ = false;
}

void WorkflowText::assign(const Json& document) {
  clear();
  const Members& members = members_of(document);
  if (members.empty()) {
    text_ = "{}";
    return;
  }
  text_ += '{';
  bool first = true;
  for (const auto& [name, value] : members) {
    text_ += first ? "\n  " : ",\n  ";
    first = false;
    text_ += quoted(name);
    text_ += ": ";
    if (name == "cases" && value.is_object() && !value.empty()) {
      write_cases(value);
    } else {
      text_ += velta::dump_json(value, {.depth = 1});
    }
  }
  text_ += "\n}";
}

void WorkflowText::write_cases(const Json& cases) {
  const Members& members = members_of(cases);
  spans_.reserve(members.size());
  span_of_case_.reserve(members.size());
  text_ += '{';
  for (const auto& [name, value] : members) {
    text_ += spans_.empty() ? "\n    " : ",\n    ";
    text_ += quoted(name);
    text_ += ": ";
    const size_t offset = text_.size();
    text_ += case_value_text(value);
    span_of_case_.emplace(name, spans_.size());
    spans_.push_back(Span{offset, text_.size() - offset});
  }
  cases_close_ = text_.size();
  text_ += "\n  }";
  pieces_known_ = true;
}

bool WorkflowText::update_case(const Json& document, const std::string& key) {
  if (!pieces_known_ || !document.is_object()) return false;
  auto cases = document.find("cases");
  if (cases == document.end() || !cases->is_object()) return false;
  const Members& members = members_of(*cases);
  auto known = span_of_case_.find(key);
  if (known != span_of_case_.end()) {
    const size_t index = known->second;
    if (members.size() != spans_.size() || members[index].first != key) return false;
    replace_span(index, case_value_text(members[index].second));
    return true;
  }
  if (members.size() != spans_.size() + 1 || members.back().first != key) return false;
  append_case(key, case_value_text(members.back().second));
  return true;
}

void WorkflowText::replace_span(size_t index, const std::string& value_text) {
  Span& span = spans_[index];
  text_.replace(span.offset, span.length, value_text);
  const ptrdiff_t shift =
      static_cast<ptrdiff_t>(value_text.size()) - static_cast<ptrdiff_t>(span.length);
  span.length = value_text.size();
  if (shift == 0) return;
  for (size_t i = index + 1; i < spans_.size(); ++i) spans_[i].offset += shift;
  cases_close_ += shift;
}

void WorkflowText::append_case(const std::string& key, const std::string& value_text) {
  std::string piece = ",\n    " + quoted(key) + ": ";
  const size_t offset = cases_close_ + piece.size();
  piece += value_text;
  text_.insert(cases_close_, piece);
  span_of_case_.emplace(key, spans_.size());
  spans_.push_back(Span{offset, value_text.size()});
  cases_close_ += piece.size();
}

}  // namespace corvane
