// The exact text of a workflow document, kept with where each case entry
// lies in it, so that a recording that changed one case entry writes that
// entry anew instead of the whole document.
//
// A working root of 50,000 cases has a workflow document of about 40 MB;
// every recording rewrites the file, and writing the whole document each
// time would dominate every operation. The text is always byte-identical to
// velta::dump_json of the document it was given.

#ifndef CORVANE_WORKFLOW_WORKFLOW_TEXT_H_
#define CORVANE_WORKFLOW_WORKFLOW_TEXT_H_

#include <string>
#include <unordered_map>
#include <vector>

#include "velta/json.h"

namespace corvane {

class WorkflowText {
 public:
  // Writes document whole. REQUIRES: document is an object.
  void assign(const velta::Json& document);

  // Writes cases[key] of document anew, where document differs from the one
  // last assigned or updated only in that entry: changed in place, or added
  // as the last case. Returns false, changing nothing, when the text holds no
  // document or the cases do not line up with it; the caller then assigns.
  bool update_case(const velta::Json& document, const std::string& key);

  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }
  void clear();

 private:
  struct Span {
    size_t offset;  // of the entry's value in text_
    size_t length;
  };

  void write_cases(const velta::Json& cases);
  void replace_span(size_t index, const std::string& value_text);
  void append_case(const std::string& key, const std::string& value_text);

  std::string text_;
  // Case entries in document order; only when `cases` is a non-empty object.
  std::vector<Span> spans_;
  std::unordered_map<std::string, size_t> span_of_case_;
  // Offset of the line break before the `}` that closes a non-empty `cases`.
  size_t cases_close_ = 0;
  bool pieces_known_ = false;
};

}  // namespace corvane

#endif  // CORVANE_WORKFLOW_WORKFLOW_TEXT_H_
