// JSON-RPC 2.0 framing for the MCP server: turning one input line into a
// classified message, and building the envelopes the server writes.
//
// Every envelope carries exactly `jsonrpc`, `id` and one of `result` /
// `error`; an id that could not be read is omitted, never written as null.
// Lines are written compact, in UTF-8, without a line feed inside.

#ifndef CORVANE_MCP_JSON_RPC_H_
#define CORVANE_MCP_JSON_RPC_H_

#include <optional>
#include <string>
#include <string_view>

#include "velta/json.h"

namespace corvane::mcp {

// JSON-RPC and MCP error codes.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
inline constexpr int kResourceNotFound = -32002;

// A protocol fault to be answered with an error envelope.
struct RpcError {
  int code;
  std::string message;
  std::optional<velta::Json> data;
};

// One input line after parsing and shape checking.
struct Message {
  enum class Kind {
    kRequest,       // method and id: must be answered
    kNotification,  // method, no id: never answered
    kResponse,      // result or error and an id: the client answering us
    kFault,         // not a usable message: answer `fault` (with `id` if known)
  };
  Kind kind = Kind::kFault;
  std::optional<velta::Json> id;  // a string or a number, as sent
  std::string method;
  velta::Json params;  // an object, or null when absent
  RpcError fault{0, "", std::nullopt};
};

// Parses and classifies one line (without its line feed). Never throws:
// text that is not JSON (or not UTF-8) is a -32700 fault without id; JSON
// that is not a request, notification or response is a -32600 fault that
// keeps the id when it is usable.
Message parse_message(std::string_view line);

// Compact UTF-8 text of a value; strings that are not valid UTF-8 have the
// bad bytes replaced rather than failing the whole message.
std::string to_line(const velta::Json& value);

velta::Json result_envelope(const velta::Json& id, velta::Json result);
// id may be absent when the request's id could not be read.
velta::Json error_envelope(const std::optional<velta::Json>& id, const RpcError& error);
velta::Json notification(std::string method, velta::Json params);

}  // namespace corvane::mcp

#endif  // CORVANE_MCP_JSON_RPC_H_
