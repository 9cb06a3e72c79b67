// One MCP session over a line transport: what the server answers to each
// message. The session is single-threaded: the server hands it one message
// at a time on its worker thread; only the cancellation flag of the message
// in progress is written by another thread.
//
// Protocol faults are JSON-RPC errors; every failure of an operation, bad
// arguments included, is a tool result with isError true, so that the model
// reads the exact message.

#ifndef CORVANE_MCP_MCP_SESSION_H_
#define CORVANE_MCP_MCP_SESSION_H_

#include <atomic>
#include <optional>
#include <string>

#include "corvane/core/corvane.h"
#include "mcp/json_rpc.h"
#include "mcp/line_io.h"
#include "velta/json.h"

namespace corvane::mcp {

// Protocol versions answered as asked; any other is answered with the first.
inline constexpr const char* kProtocolVersions[] = {"2025-11-25", "2025-06-18", "2024-11-05"};

// The text of `instructions` in the initialize result.
const std::string& server_instructions();

// The version of this build, as serverInfo.version.
const char* server_version();

class Session {
 public:
  // `closing` is set when the input has ended: long calls end at once.
  Session(Corvane& corvane, LineSink& out, const std::atomic<bool>& closing);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Answers one message through the sink (requests and faults; never
  // notifications). Long calls end early once `cancelled` is set, and a
  // request cancelled before its answer is ready gets none.
  void handle(const Message& message, const std::atomic<bool>& cancelled);

  // A warning of the server itself: on stderr, and to the client as
  // notifications/message unless it asked for a higher level only.
  void warn(const std::string& text);

 private:
  struct Reply {
    std::optional<velta::Json> result;
    std::optional<RpcError> error;
  };
  Reply dispatch(const Message& message, const std::atomic<bool>& cancelled);
  Reply initialize(const velta::Json& params);
  Reply set_log_level(const velta::Json& params);
  Reply call_tool(const velta::Json& params, const std::atomic<bool>& cancelled);
  Reply read_resource(const velta::Json& params);
  void send(const velta::Json& message);

  Corvane& corvane_;
  LineSink& out_;
  const std::atomic<bool>& closing_;
  int log_threshold_;  // index into the level list; messages below are not sent
};

}  // namespace corvane::mcp

#endif  // CORVANE_MCP_MCP_SESSION_H_
