// Running one tool: argument checking against the operation table, the call
// with progress reporting and cancellation, and the shape of the MCP
// CallToolResult for a value and for a failure.

#ifndef CORVANE_MCP_TOOL_CALL_H_
#define CORVANE_MCP_TOOL_CALL_H_

#include <atomic>
#include <exception>
#include <functional>
#include <string>

#include "corvane/core/corvane.h"
#include "corvane/core/operation_table.h"
#include "velta/json.h"

namespace corvane::mcp {

// Total of the progress of wait_for_run: its timeout in seconds.
inline constexpr double kWaitProgressTotal = WAIT_FOR_RUN_TIMEOUT_SECONDS;

struct ToolCallHooks {
  // Sends one notifications/progress; null when the client asked for none.
  // total < 0 means none.
  std::function<void(double progress, double total, const std::string& message)> progress;
  // Set by the reader thread when the client cancels the call.
  const std::atomic<bool>* cancelled = nullptr;
  // Set when the session's input has ended: waits end, the answer is sent.
  const std::atomic<bool>* closing = nullptr;
};

// Checks the arguments, runs the operation and returns the CallToolResult.
// Never throws for a failure of the operation: that is the error result.
velta::Json call_tool(Corvane& corvane, const OperationSpec& operation,
                      const velta::Json& arguments, const ToolCallHooks& hooks);

// {"content": [one text block with the compact JSON], "structuredContent"}.
velta::Json tool_result(const velta::Json& value);

// {"content": [the message], "structuredContent": {"error": {type, message}},
//  "isError": true}.
velta::Json tool_error(const std::string& kind, const std::string& message);
velta::Json tool_error(const std::exception& error);

}  // namespace corvane::mcp

#endif  // CORVANE_MCP_TOOL_CALL_H_
