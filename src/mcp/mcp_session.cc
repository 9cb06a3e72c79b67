#include "mcp/mcp_session.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <utility>

#include "mcp/context_resources.h"
#include "mcp/tool_call.h"
#include "mcp/tool_catalog.h"

#ifndef CORVANE_VERSION
#define CORVANE_VERSION "0.0.0"
#endif

namespace corvane::mcp {
namespace {

using velta::Json;
using velta::append_member;

// The syslog levels of notifications/message, lowest first.
constexpr const char* kLogLevels[] = {"debug",    "info",  "notice", "warning",
                                      "error",    "critical", "alert", "emergency"};
constexpr int kWarningLevel = 3;

RpcError invalid_params(const std::string& why) {
  return RpcError{kInvalidParams, "Invalid params: " + why, std::nullopt};
}

// The params as an object; null (absent) reads as an empty object.
std::optional<Json> params_object(const Json& params) {
  if (params.is_null()) return Json::object();
  if (params.is_object()) return params;
  return std::nullopt;
}

// Progress figures to the millisecond; whole numbers without a fraction.
Json number(double value) {
  value = std::round(value * 1000.0) / 1000.0;
  if (value == static_cast<double>(static_cast<int64_t>(value))) {
    return static_cast<int64_t>(value);
  }
  return value;
}

Json capabilities() {
  Json out = Json::object();
  append_member(out, "tools", Json{{"listChanged", false}});
  append_member(out, "logging", Json::object());
  append_member(out, "resources", Json{{"subscribe", false}, {"listChanged", false}});
  return out;
}

}  // namespace

const std::string& server_instructions() {
  static const std::string text =
      "Corvane runs engineering-analysis skills (airfoil, wing, propeller, UAV and aircraft "
      "design agents). One skill execution follows this road: get_skills lists the "
      "agent-skill pairs; get_pre_context tells you what to ask the user and check before "
      "preparing inputs; get_skill_input_info describes the inputs; set_skill_inputs stores "
      "them and creates the case directory; run starts the run (detached runs go on in the "
      "background); wait_for_run blocks until a detached run finishes (at most 300 seconds, "
      "call it again on timeout) and review_run reports its state; analyze evaluates the "
      "results; get_post_context tells you how to read and present them. Case names: give "
      "set_skill_inputs a short, filesystem-safe case_name such as cfd_ma02_aoa4; Corvane "
      "adds the agent prefix and a four-digit run suffix (airfoil_cfd_ma02_aoa4_0000) and "
      "returns that full name as case_name. Pass the full name back as case_name to "
      "review_run, wait_for_run, analyze or review_analyze to act on an earlier case; "
      "without it they act on the skill's latest case. A dependent skill continues the "
      "case of its prerequisite skill. Failures come back as tool errors with an exact "
      "message.";
  return text;
}

const char* server_version() { return CORVANE_VERSION; }

Session::Session(Corvane& corvane, LineSink& out, const std::atomic<bool>& closing)
    : corvane_(corvane), out_(out), closing_(closing), log_threshold_(kWarningLevel) {}

void Session::send(const Json& message) { out_.write_line(to_line(message)); }

void Session::warn(const std::string& text) {
  std::fprintf(stderr, "corvane mcp: warning: %s\n", text.c_str());
  if (kWarningLevel < log_threshold_) return;
  Json params = Json::object();
  append_member(params, "level", "warning");
  append_member(params, "logger", "corvane");
  append_member(params, "data", text);
  send(notification("notifications/message", std::move(params)));
}

void Session::handle(const Message& message, const std::atomic<bool>& cancelled) {
  switch (message.kind) {
    case Message::Kind::kFault:
      send(error_envelope(message.id, message.fault));
      return;
    case Message::Kind::kResponse:
      warn("Ignored a response with id " + to_line(*message.id) +
           ": this server sends no requests.");
      return;
    case Message::Kind::kNotification:
      // initialized, cancelled (acted on by the reader), roots changes and
      // anything unknown need no action here.
      return;
    case Message::Kind::kRequest:
      break;
  }
  Reply reply = dispatch(message, cancelled);
  if (cancelled.load()) return;  // a cancelled request is never answered
  if (reply.error) {
    send(error_envelope(message.id, *reply.error));
  } else {
    send(result_envelope(*message.id, std::move(*reply.result)));
  }
}

Session::Reply Session::dispatch(const Message& message, const std::atomic<bool>& cancelled) {
  const std::string& method = message.method;
  std::optional<Json> params = params_object(message.params);
  if (!params) return Reply{std::nullopt, invalid_params("params must be an object")};
  if (method == "tools/call") return call_tool(*params, cancelled);
  if (method == "tools/list") return Reply{Json{{"tools", tool_definitions()}}, std::nullopt};
  if (method == "ping") return Reply{Json::object(), std::nullopt};
  if (method == "initialize") return initialize(*params);
  if (method == "resources/list") return Reply{list_resources(corvane_), std::nullopt};
  if (method == "resources/read") return read_resource(*params);
  if (method == "resources/templates/list") {
    return Reply{Json{{"resourceTemplates", Json::array()}}, std::nullopt};
  }
  if (method == "logging/setLevel") return set_log_level(*params);
  return Reply{std::nullopt,
               RpcError{kMethodNotFound, "Method not found: " + method, std::nullopt}};
}

Session::Reply Session::initialize(const Json& params) {
  std::string version = kProtocolVersions[0];
  auto asked = params.find("protocolVersion");
  if (asked != params.end() && asked->is_string()) {
    for (const char* known : kProtocolVersions) {
      if (*asked == known) version = known;
    }
  }
  Json info = Json::object();
  append_member(info, "name", "corvane");
  append_member(info, "version", server_version());
  Json result = Json::object();
  append_member(result, "protocolVersion", version);
  append_member(result, "capabilities", capabilities());
  append_member(result, "serverInfo", std::move(info));
  append_member(result, "instructions", server_instructions());
  return Reply{std::move(result), std::nullopt};
}

Session::Reply Session::set_log_level(const Json& params) {
  auto level = params.find("level");
  if (level != params.end() && level->is_string()) {
    for (int i = 0; i < static_cast<int>(std::size(kLogLevels)); ++i) {
      if (*level == kLogLevels[i]) {
        log_threshold_ = i;
        return Reply{Json::object(), std::nullopt};
      }
    }
  }
  return Reply{std::nullopt,
               invalid_params("level must be one of debug, info, notice, warning, error, "
                              "critical, alert, emergency")};
}

Session::Reply Session::call_tool(const Json& params, const std::atomic<bool>& cancelled) {
  auto name = params.find("name");
  if (name == params.end() || !name->is_string()) {
    return Reply{std::nullopt, invalid_params("tools/call needs the tool name as a string")};
  }
  const OperationSpec* operation = find_operation(name->get<std::string>());
  if (operation == nullptr) {
    return Reply{std::nullopt, RpcError{kInvalidParams,
                                        "Unknown tool: " + name->get<std::string>(),
                                        std::nullopt}};
  }
  Json arguments = Json::object();
  if (auto given = params.find("arguments"); given != params.end() && !given->is_null()) {
    if (!given->is_object()) {
      return Reply{std::nullopt, invalid_params("arguments must be an object")};
    }
    arguments = *given;
  }
  ToolCallHooks hooks;
  hooks.cancelled = &cancelled;
  hooks.closing = &closing_;
  auto meta = params.find("_meta");
  if (meta != params.end() && meta->is_object()) {
    auto token = meta->find("progressToken");
    if (token != meta->end() && (token->is_string() || token->is_number())) {
      hooks.progress = [this, token = *token](double progress, double total,
                                              const std::string& message) {
        Json params = Json::object();
        append_member(params, "progressToken", token);
        append_member(params, "progress", number(progress));
        if (total >= 0) append_member(params, "total", number(total));
        append_member(params, "message", message);
        send(notification("notifications/progress", std::move(params)));
      };
    }
  }
  return Reply{mcp::call_tool(corvane_, *operation, arguments, hooks), std::nullopt};
}

Session::Reply Session::read_resource(const Json& params) {
  auto uri = params.find("uri");
  if (uri == params.end() || !uri->is_string()) {
    return Reply{std::nullopt, invalid_params("resources/read needs the uri as a string")};
  }
  try {
    std::optional<Json> contents = mcp::read_resource(corvane_, uri->get<std::string>());
    if (contents) return Reply{std::move(*contents), std::nullopt};
  } catch (const std::exception& error) {
    return Reply{std::nullopt, RpcError{kInternalError, velta::describe_error(error),
                                        Json{{"uri", *uri}}}};
  }
  return Reply{std::nullopt, RpcError{kResourceNotFound, "Resource not found",
                                      Json{{"uri", *uri}}}};
}

}  // namespace corvane::mcp
