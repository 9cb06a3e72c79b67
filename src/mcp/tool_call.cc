#include "mcp/tool_call.h"

#include <utility>

#include "mcp/json_rpc.h"
#include "velta/errors.h"

namespace corvane::mcp {
namespace {

using velta::Json;
using velta::append_member;

Json text_content(std::string text) {
  Json block = Json::object();
  append_member(block, "type", "text");
  append_member(block, "text", std::move(text));
  return Json::array({std::move(block)});
}

// Turns the waits of wait_for_run into progress notifications and lets the
// client's cancellation end them.
class ProgressObserver : public CallObserver {
 public:
  explicit ProgressObserver(const ToolCallHooks& hooks) : hooks_(hooks) {}

  void on_progress(double seconds_waited, const std::string& message) override {
    // Progress must grow from one notification to the next.
    if (!hooks_.progress || seconds_waited <= last_) return;
    last_ = seconds_waited;
    hooks_.progress(seconds_waited, kWaitProgressTotal, message);
  }
  bool cancelled() override {
    return (hooks_.cancelled != nullptr && hooks_.cancelled->load()) ||
           (hooks_.closing != nullptr && hooks_.closing->load());
  }

 private:
  const ToolCallHooks& hooks_;
  double last_ = -1;
};

std::string text_argument(const Json& arguments, const char* name) {
  auto found = arguments.find(name);
  return found != arguments.end() && found->is_string() ? found->get<std::string>() : "?";
}

void report_start(const OperationSpec& operation, const Json& arguments,
                  const ToolCallHooks& hooks) {
  if (!hooks.progress) return;
  const std::string target = text_argument(arguments, "agent") + ":" +
                             text_argument(arguments, "skill");
  if (operation.name == "run") {
    hooks.progress(0, -1, "Starting the run of " + target + ".");
  } else if (operation.name == "analyze") {
    hooks.progress(0, -1, "Analyzing the results of " + target + ".");
  }
}

}  // namespace

Json tool_result(const Json& value) {
  Json result = Json::object();
  append_member(result, "content", text_content(to_line(value)));
  append_member(result, "structuredContent", value.is_object() ? value : Json{{"result", value}});
  return result;
}

Json tool_error(const std::string& kind, const std::string& message) {
  Json error = Json::object();
  append_member(error, "type", kind);
  append_member(error, "message", message);
  Json result = Json::object();
  append_member(result, "content", text_content(message));
  append_member(result, "structuredContent", Json{{"error", std::move(error)}});
  append_member(result, "isError", true);
  return result;
}

Json tool_error(const std::exception& error) {
  if (const auto* typed = dynamic_cast<const velta::Error*>(&error)) {
    return tool_error(typed->kind(), typed->message());
  }
  return tool_error("Error", error.what());
}

Json call_tool(Corvane& corvane, const OperationSpec& operation, const Json& arguments,
               const ToolCallHooks& hooks) {
  try {
    Arguments checked = check_arguments(operation, arguments);
    report_start(operation, arguments, hooks);
    ProgressObserver observer(hooks);
    ScopedCallObserver scope(corvane, &observer);
    return tool_result(operation.invoke(corvane, checked));
  } catch (const std::exception& error) {
    return tool_error(error);
  } catch (...) {
    return tool_error("Error", "The operation failed with an unknown error.");
  }
}

}  // namespace corvane::mcp
