// What the orchestrator remembers of its workflow file between recordings.
//
// Every recording is a whole-file read-modify-write, and parsing a document
// of tens of thousands of cases costs far more than everything else in the
// recording. The cache keeps the exact bytes this process wrote last and
// the document they encode. A load whose bytes equal the kept bytes takes
// the kept document instead of parsing: the result is the same value the
// parser would give, so the behaviour is exactly that of a re-read, and any
// change on disk by anyone else (a command launcher, a person), even a
// same-size rewrite within one file-time tick, shows as different bytes and
// is parsed as usual. Reading and comparing the bytes is cheap next to
// parsing them.
//
// It also carries the note that the file on disk could not be read as a
// workflow document, so that the next save keeps that file beside the new
// one instead of replacing it.

#ifndef CORVANE_WORKFLOW_WORKFLOW_CACHE_H_
#define CORVANE_WORKFLOW_WORKFLOW_CACHE_H_

#include <optional>
#include <string>
#include <string_view>

#include "velta/json.h"

namespace corvane {

class WorkflowCache {
 public:
  // Remembers that text, just written to the workflow file, encodes document.
  // REQUIRES: parsing text yields document.
  void remember(std::string text, velta::Json document);

  // The kept document when bytes are exactly the kept text. The document is
  // handed over, not copied: the caller changes and saves it, and the save
  // remembers it again. Until then a matching load parses the bytes.
  std::optional<velta::Json> take_if_unchanged(std::string_view bytes);

  // Whether bytes are the text this process wrote last.
  bool wrote(std::string_view bytes) const;

  void forget();

  // The file on disk could not be read as a workflow document: the next save
  // must keep it before replacing it.
  void set_damaged(bool damaged) { damaged_ = damaged; }
  bool damaged() const { return damaged_; }

 private:
  std::optional<std::string> text_;
  std::optional<velta::Json> document_;
  bool damaged_ = false;
};

}  // namespace corvane

#endif  // CORVANE_WORKFLOW_WORKFLOW_CACHE_H_
