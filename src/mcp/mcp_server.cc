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

#include "mcp/json_rpc.h"
#include "mcp/mcp_session.h"

namespace corvane::mcp {
namespace {

using velta::Json;

constexpr std::chrono::microseconds kSpin{200};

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
    pending_.fetch_add(1, std::memory_order_release);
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
    pending_.store(0);
    if (running_) running_->store(true);
    ready_.notify_one();
  }

  void work() {
    for (;;) {
      Item item;
      spin_for_next();
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty() || closed_; });
        if (queue_.empty()) break;
        item = std::move(queue_.front());
        queue_.pop_front();
        pending_.fetch_sub(1, std::memory_order_relaxed);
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

  bool wait_done(std::chrono::milliseconds grace) {
    std::unique_lock<std::mutex> lock(mutex_);
    return finished_.wait_for(lock, grace, [&] { return done_; });
  }

 private:
  // A client usually sends its next request right after reading an answer;
  // looking for it a little while before sleeping saves the wake-up of the
  // worker, which is most of a short call's round trip.
  void spin_for_next() {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    while (pending_.load(std::memory_order_acquire) == 0 && !closing_.load() &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
    }
  }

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
  std::atomic<size_t> pending_{0};  // length of queue_, read without the lock
  LineSink& out_;
  Session session_;
};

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
