// The fast path of JSON reading: simdjson validates and indexes the whole
// text at gigabytes per second, and values become Json in one walk of its
// document. Text simdjson refuses (errors, integers beyond 64 bits) goes to
// the slower nlohmann parser, which accepts what it can and words the errors.
//
// Readers of very large documents (the state snapshot) walk the indexed
// document themselves and turn only the parts they keep into Json.

#ifndef VELTA_JSON_FAST_PARSE_H_
#define VELTA_JSON_FAST_PARSE_H_

#include <simdjson.h>

#include <optional>
#include <string_view>

#include "velta/json.h"

namespace velta::internal {

// The value of text, with duplicate names keeping the last value at the
// first position; nullopt when simdjson does not accept text.
std::optional<Json> fast_parse_json(std::string_view text);

// Indexes text into parser and returns its root; the element lives as long
// as parser's next parse. Text simdjson refuses is read by parse_json, which
// throws its JSONDecodeError, or else is rewritten in a form simdjson takes.
// Throws ValueError when even that is refused (nesting beyond 1024 levels).
// REQUIRES: text is valid UTF-8.
VELTA_EXPORT simdjson::dom::element index_json(simdjson::dom::parser& parser,
                                               std::string_view text);

// The Json value of an indexed element, duplicates resolved as parse_json
// does.
VELTA_EXPORT Json json_from_element(simdjson::dom::element element);

}  // namespace velta::internal

#endif  // VELTA_JSON_FAST_PARSE_H_
