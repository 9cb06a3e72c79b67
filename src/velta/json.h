// The one JSON value type of the orchestrator and its plug-ins, with a parser
// that stays linear in the document and a writer whose output is
// byte-identical to Python's json.dumps(obj, indent=2, ensure_ascii=True)
// (optionally with sort_keys=True).
//
// Json is nlohmann::ordered_json: objects keep insertion order. Its own
// parser scans every member of an object on each insertion, which is
// quadratic on documents holding tens of thousands of cases; parse_json
// indexes the text with simdjson and builds the value in one walk, with a
// hash index per large object, and leaves only text simdjson refuses to a
// SAX-built nlohmann parse (which also words the errors).

#ifndef VELTA_JSON_H_
#define VELTA_JSON_H_

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "velta/errors.h"

namespace velta {

using Json = nlohmann::ordered_json;

// Parses one JSON document. Duplicate names keep the last value at the first
// position, as Python does. Throws JSONDecodeError for text that is not JSON.
// REQUIRES: text is valid UTF-8 (see check_utf8).
VELTA_EXPORT Json parse_json(std::string_view text);

// Throws UnicodeDecodeError naming the first invalid byte and its offset.
VELTA_EXPORT void check_utf8(std::string_view bytes);

// Returns bytes with every byte that is not part of a valid UTF-8 sequence
// removed.
VELTA_EXPORT std::string drop_invalid_utf8(std::string_view bytes);

// Decodes bytes as UTF-8 (UnicodeDecodeError) and parses them
// (JSONDecodeError).
VELTA_EXPORT Json parse_json_bytes(std::string_view bytes);

struct DumpOptions {
  bool sort_keys = false;  // members ordered by code point at every depth
  // Nesting level the value is written at: its inner lines are indented as
  // they would be inside a document written whole, so that a document can
  // be composed of pieces written apart.
  int depth = 0;
};

// Writes value with two-space indentation, every non-ASCII character as a
// \uXXXX escape and floats in Python's shortest round-trip form. No final
// line feed. Throws ValueError for a non-finite float or a string that is
// not valid UTF-8.
VELTA_EXPORT std::string dump_json(const Json& value, DumpOptions options = {});

// Appends s as a JSON string in the writer's form: quoted, non-ASCII as
// \uXXXX escapes. Throws ValueError when s is not valid UTF-8.
VELTA_EXPORT void append_json_string(std::string& out, std::string_view s);

// Appends the Python repr of a finite double ("4.0", "0.1", "1e+16").
VELTA_EXPORT void append_python_float(std::string& out, double value);

// Appends a member to an object without looking for an existing one, so that
// building an object of n members stays linear.
// REQUIRES: object is an object that has no member named key.
VELTA_EXPORT void append_member(Json& object, std::string key, Json value);

// Name of a value's JSON kind for messages: "object", "array", "string", ...
VELTA_EXPORT const char* json_kind_name(const Json& value);

}  // namespace velta

#endif  // VELTA_JSON_H_
