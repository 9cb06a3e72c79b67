// The case registry: absolute case directory to case record, in insertion
// order, with constant-time lookup so that working roots of tens of thousands
// of cases stay fast.

#ifndef CORVANE_CORE_CASE_REGISTRY_H_
#define CORVANE_CORE_CASE_REGISTRY_H_

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane {

struct CaseRecord {
  std::string agent;            // public name of the agent that owns the case
  std::set<std::string> skills;  // skills allowed to bind the case
};

class CaseRegistry {
 public:
  using Entry = std::pair<std::string, CaseRecord>;

  // The record of an absolute case directory, or null.
  CaseRecord* find(std::string_view case_dir);
  const CaseRecord* find(std::string_view case_dir) const;
  // Adds a record at the end, or replaces the record of a known directory in
  // its place. Returns the stored record.
  CaseRecord& put(const std::string& case_dir, CaseRecord record);
  const std::vector<Entry>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace corvane

#endif  // CORVANE_CORE_CASE_REGISTRY_H_
