#include "mcp/json_rpc.h"

#include <utility>

#include "velta/errors.h"

namespace corvane::mcp {
namespace {

using velta::Json;

Message fault(int code, std::string message, std::optional<Json> id = std::nullopt) {
  Message out;
  out.kind = Message::Kind::kFault;
  out.id = std::move(id);
  out.fault = RpcError{code, std::move(message), std::nullopt};
  return out;
}

bool usable_id(const Json& id) { return id.is_string() || id.is_number(); }

}  // namespace

Message parse_message(std::string_view line) {
  Json value;
  try {
    value = velta::parse_json_bytes(line);
  } catch (const velta::Error&) {
    return fault(kParseError, "Parse error");
  }
  if (value.is_array()) {
    return fault(kInvalidRequest, "Invalid Request: batches are not supported");
  }
  if (!value.is_object()) return fault(kInvalidRequest, "Invalid Request: not an object");

  std::optional<Json> id;
  if (auto found = value.find("id"); found != value.end()) {
    if (!usable_id(*found)) {
      return fault(kInvalidRequest, "Invalid Request: id must be a string or a number");
    }
    id = *found;
  }
  auto version = value.find("jsonrpc");
  if (version == value.end() || *version != "2.0") {
    return fault(kInvalidRequest, "Invalid Request: jsonrpc must be \"2.0\"", id);
  }

  auto method = value.find("method");
  if (method == value.end()) {
    bool answer = value.contains("result") || value.contains("error");
    if (answer && id) {
      Message out;
      out.kind = Message::Kind::kResponse;
      out.id = std::move(id);
      return out;
    }
    return fault(kInvalidRequest, "Invalid Request: no method", id);
  }
  if (!method->is_string()) {
    return fault(kInvalidRequest, "Invalid Request: method must be a string", id);
  }
  Message out;
  out.kind = id ? Message::Kind::kRequest : Message::Kind::kNotification;
  out.id = std::move(id);
  out.method = method->get<std::string>();
  if (auto params = value.find("params"); params != value.end()) {
    if (!params->is_object() && !params->is_array()) {
      return fault(kInvalidRequest, "Invalid Request: params must be an object", out.id);
    }
    out.params = std::move(*params);
  }
  return out;
}

std::string to_line(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json result_envelope(const Json& id, Json result) {
  Json envelope = Json::object();
  velta::append_member(envelope, "jsonrpc", "2.0");
  velta::append_member(envelope, "id", id);
  velta::append_member(envelope, "result", std::move(result));
  return envelope;
}

Json error_envelope(const std::optional<Json>& id, const RpcError& error) {
  Json body = Json::object();
  velta::append_member(body, "code", error.code);
  velta::append_member(body, "message", error.message);
  if (error.data) velta::append_member(body, "data", *error.data);
  Json envelope = Json::object();
  velta::append_member(envelope, "jsonrpc", "2.0");
  if (id) velta::append_member(envelope, "id", *id);
  velta::append_member(envelope, "error", std::move(body));
  return envelope;
}

Json notification(std::string method, Json params) {
  Json envelope = Json::object();
  velta::append_member(envelope, "jsonrpc", "2.0");
  velta::append_member(envelope, "method", std::move(method));
  velta::append_member(envelope, "params", std::move(params));
  return envelope;
}

}  // namespace corvane::mcp
