#include "mcp/stdio_server.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "corvane/core/corvane.h"
#include "mcp/line_io.h"
#include "mcp/mcp_server.h"
#include "velta/errors.h"
#include "velta/unique_fd.h"

namespace corvane::mcp {
namespace {

int stop_write_fd = -1;

void on_stop_signal(int) {
  int saved = errno;
  char byte = 1;
  [[maybe_unused]] ssize_t ignored = ::write(stop_write_fd, &byte, 1);
  errno = saved;
}

// A close-on-exec duplicate of fd, then fd replaced by replacement.
velta::UniqueFd take_over(int fd, int replacement) {
  velta::UniqueFd own(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
  if (!own.valid()) velta::throw_os_error(errno, "fd " + std::to_string(fd));
  if (::dup2(replacement, fd) < 0) velta::throw_os_error(errno, "fd " + std::to_string(fd));
  return own;
}

struct StopPipe {
  velta::UniqueFd read_end;
  velta::UniqueFd write_end;
};

StopPipe install_stop_signals() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) velta::throw_os_error(errno, "pipe");
  StopPipe pipe{velta::UniqueFd(fds[0]), velta::UniqueFd(fds[1])};
  stop_write_fd = pipe.write_end.get();
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  // A client that goes away must not kill the server halfway through a
  // write; the failed write is noticed instead.
  ::signal(SIGPIPE, SIG_IGN);
  return pipe;
}

}  // namespace

int run_stdio_server(const std::string& work_dir) {
  std::optional<Corvane> corvane;
  velta::UniqueFd input, output, null_input;
  StopPipe stop;
  try {
    null_input = velta::UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!null_input.valid()) velta::throw_os_error(errno, "/dev/null");
    input = take_over(STDIN_FILENO, null_input.get());
    const bool has_stderr = ::fcntl(STDERR_FILENO, F_GETFD) >= 0;
    output = take_over(STDOUT_FILENO, has_stderr ? STDERR_FILENO : null_input.get());
    stop = install_stop_signals();
    corvane.emplace(work_dir);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", velta::describe_error(error).c_str());
    return 1;
  }
  FdLineSource source(input.get(), stop.read_end.get());
  FdLineSink sink(output.get());
  ServeOutcome outcome = serve(*corvane, source, sink);
  if (outcome == ServeOutcome::kAbandoned) {
    // A plug-in call is still running on the worker; the process ends
    // without destroying what it uses.
    std::fprintf(stderr, "corvane mcp: stopped while an operation was still running\n");
    std::fflush(stderr);
    std::_Exit(0);
  }
  return 0;
}

}  // namespace corvane::mcp
