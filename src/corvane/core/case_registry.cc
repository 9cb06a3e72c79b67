#include "corvane/core/case_registry.h"

namespace corvane {

CaseRecord* CaseRegistry::find(std::string_view case_dir) {
  auto it = index_.find(std::string(case_dir));
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

const CaseRecord* CaseRegistry::find(std::string_view case_dir) const {
  auto it = index_.find(std::string(case_dir));
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

CaseRecord& CaseRegistry::put(const std::string& case_dir, CaseRecord record) {
  auto [it, inserted] = index_.emplace(case_dir, entries_.size());
  if (!inserted) {
    entries_[it->second].second = std::move(record);
    return entries_[it->second].second;
  }
  entries_.emplace_back(case_dir, std::move(record));
  return entries_.back().second;
}

}  // namespace corvane
