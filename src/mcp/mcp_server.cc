#include "mcp/mcp_server.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "corvane/core/operation_table.h"
#include "mcp/json_rpc.h"
#include "mcp/mcp_session.h"

namespace corvane::mcp {
namespace {

using velta::Json;

struct Item {
  Message message;
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

// What the reader and the worker share. Held by both through a shared_ptr,
// so that an abandoned worker never outlives it.
class Shared {
 public:
  Shared(Corvane& corvane, LineSink& out) : out_(out), session_(corvane, out, closing_) {}

  void push(Message message) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(Item{std::move(message)});
    ready_.notify_one();
  }

  // Marks the request with that id cancelled, whether it runs or waits.
  void cancel(const Json& request_id) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_ && running_id_ == request_id) {
      running_->store(true);
      return;
    }
    for (auto& item : queue_) {
      if (item.message.id && *item.message.id == request_id) item.cancelled->store(true);
    }
  }

  // The input has ended: waits end at once, what is queued is still answered.
  void close_input() {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_.store(true);
    closed_ = true;
    ready_.notify_one();
  }

  // Stop: the queue is dropped and the running call cancelled.
  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_.store(true);
    closed_ = true;
    queue_.clear();
    if (running_) running_->store(true);
    ready_.notify_one();
  }

  void work() {
    for (;;) {
      Item item;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty() || closed_; });
        if (queue_.empty()) break;
        item = std::move(queue_.front());
        queue_.pop_front();
        running_ = item.cancelled;
        running_id_ = item.message.id.value_or(Json());
      }
      if (!item.cancelled->load()) answer(item);
      std::lock_guard<std::mutex> lock(mutex_);
      running_.reset();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    finished_.notify_all();
  }

  // Answers a short message on the calling (reader) thread when nothing is
  // queued or running, which keeps the order and one call at a time while
  // saving the hand-over to the worker. Returns false, leaving message
  // untouched, when the worker must take it.
  bool answer_inline(Message& message) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!queue_.empty() || running_) return false;
      running_ = cancelled;
      running_id_ = message.id.value_or(Json());
    }
    answer(Item{std::move(message), cancelled});
    std::lock_guard<std::mutex> lock(mutex_);
    running_.reset();
    return true;
  }

  bool wait_done(std::chrono::milliseconds grace) {
    std::unique_lock<std::mutex> lock(mutex_);
    return finished_.wait_for(lock, grace, [&] { return done_; });
  }

 private:
  void answer(const Item& item) {
    try {
      session_.handle(item.message, *item.cancelled);
    } catch (const std::exception& error) {
      // Keep the session alive whatever one message did.
      std::fprintf(stderr, "corvane mcp: internal error: %s\n", error.what());
      if (item.message.kind == Message::Kind::kRequest) {
        out_.write_line(to_line(error_envelope(
            item.message.id, RpcError{kInternalError, "Internal error", std::nullopt})));
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable finished_;
  std::deque<Item> queue_;
  bool closed_ = false;
  bool done_ = false;
  std::shared_ptr<std::atomic<bool>> running_;
  Json running_id_;
  std::atomic<bool> closing_{false};
  LineSink& out_;
  Session session_;
};

// Whether answering cannot take long: everything but the tools that may
// write, start processes or wait (reading tools only look at a few files).
bool short_message(const Message& message) {
  if (message.kind != Message::Kind::kRequest || message.method != "tools/call") return true;
  if (!message.params.is_object()) return true;
  auto name = message.params.find("name");
  if (name == message.params.end() || !name->is_string()) return true;
  const OperationSpec* operation = find_operation(name->get<std::string>());
  return operation == nullptr || (operation->read_only && operation->name != "wait_for_run");
}

bool blank(const std::string& line) {
  return line.find_first_not_of(" \t\r") == std::string::npos;
}

Message too_long_fault() {
  Message message;
  message.fault = RpcError{kParseError, "Parse error: message too long", std::nullopt};
  return message;
}

}  // namespace

ServeOutcome serve(Corvane& corvane, LineSource& in, LineSink& out, ServeOptions options) {
  auto shared = std::make_shared<Shared>(corvane, out);
  std::thread worker([shared] { shared->work(); });
  std::string line;
  bool too_long = false;
  LineSource::Status status;
  while ((status = in.next(line, too_long)) == LineSource::Status::kLine) {
    if (too_long) {
      shared->push(too_long_fault());
      continue;
    }
    if (blank(line)) continue;
    Message message = parse_message(line);
    if (message.kind == Message::Kind::kNotification &&
        message.method == "notifications/cancelled") {
      if (message.params.is_object() && message.params.contains("requestId")) {
        shared->cancel(message.params.at("requestId"));
      }
      continue;
    }
    if (short_message(message) && shared->answer_inline(message)) continue;
    shared->push(std::move(message));
  }
  if (status == LineSource::Status::kEnd) {
    shared->close_input();
    worker.join();
    return ServeOutcome::kInputEnded;
  }
  shared->stop();
  if (shared->wait_done(options.stop_grace)) {
    worker.join();
    return ServeOutcome::kStopped;
  }
  worker.detach();
  return ServeOutcome::kAbandoned;
}

}  // namespace corvane::mcp
