// Env::run_process: running a program to completion, as the command executor
// does for foreground run scripts and for scheduler submissions.
//
// The child is owned by the caller until it has been waited for, so no path
// out of run_process (a failed read included) leaves a zombie behind. Output
// and error are read together with poll(), so a child that fills one pipe
// while the caller waits on the other cannot dead-lock.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "velta/env.h"
#include "velta/find_program.h"
#include "velta/unique_fd.h"

extern char** environ;

namespace velta {
namespace {

// Waits for the child when it goes; kills it first when the caller leaves
// early through an error, so the wait cannot hang on a child that still runs.
class OwnedChild {
 public:
  explicit OwnedChild(pid_t pid) : pid_(pid) {}
  ~OwnedChild() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    wait();
  }
  OwnedChild(const OwnedChild&) = delete;
  OwnedChild& operator=(const OwnedChild&) = delete;

  // Returns the wait status; -1 when the child cannot be waited for.
  int wait() {
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(pid_, &status, 0);
    } while (got < 0 && errno == EINTR);
    pid_ = -1;
    return got < 0 ? -1 : status;
  }

 private:
  pid_t pid_;
};

[[noreturn]] void report_errno_and_exit(int fd) {
  int error = errno;
  ssize_t ignored = ::write(fd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

// Drains both pipes until each reaches end of file.
void read_outputs(int out_fd, int err_fd, std::string& out, std::string& err) {
  struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = 2;
  char buffer[1 << 14];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw_os_error(errno, "poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        --open_count;
        continue;
      }
      sinks[i]->append(buffer, static_cast<size_t>(n));
    }
  }
}

}  // namespace

ProcessResult Env::run_process(const std::vector<std::string>& argv,
                               const std::filesystem::path& cwd, bool capture_output) {
  if (argv.empty()) throw ValueError("run_process() needs a program to run.");
  const std::string program = find_program(argv[0]);
  std::vector<std::string> words = argv;
  std::vector<char*> arg_pointers;
  for (auto& word : words) arg_pointers.push_back(word.data());
  arg_pointers.push_back(nullptr);
  const std::string directory = cwd.string();

  UniqueFd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_fd.valid()) throw_os_error(errno, "/dev/null");
  int fds[2];
  UniqueFd out_read, out_write, err_read, err_write;
  if (capture_output) {
    if (::pipe2(fds, O_CLOEXEC) != 0) throw_os_error(errno, program);
    out_read.reset(fds[0]);
    out_write.reset(fds[1]);
    if (::pipe2(fds, O_CLOEXEC) != 0) throw_os_error(errno, program);
    err_read.reset(fds[0]);
    err_write.reset(fds[1]);
  }
  if (::pipe2(fds, O_CLOEXEC) != 0) throw_os_error(errno, program);
  UniqueFd report_read(fds[0]);
  // Above the standard streams, so redirecting them cannot overwrite it.
  UniqueFd report_write(::fcntl(fds[1], F_DUPFD_CLOEXEC, 3));
  ::close(fds[1]);
  if (!report_write.valid()) throw_os_error(errno, program);

  const int child_out = capture_output ? out_write.get() : null_fd.get();
  const int child_err = capture_output ? err_write.get() : null_fd.get();
  pid_t pid = ::fork();
  if (pid < 0) throw_os_error(errno, program);
  if (pid == 0) {
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    if (::dup2(null_fd.get(), 0) < 0 || ::dup2(child_out, 1) < 0 ||
        ::dup2(child_err, 2) < 0) {
      report_errno_and_exit(report_write.get());
    }
    if (::chdir(directory.c_str()) != 0) report_errno_and_exit(report_write.get());
    ::execve(program.c_str(), arg_pointers.data(), environ);
    report_errno_and_exit(report_write.get());
  }
  OwnedChild child(pid);
  report_write.reset();
  out_write.reset();
  err_write.reset();

  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(report_read.get(), &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  if (got > 0) {
    child.wait();
    struct stat st;
    bool bad_dir = ::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
    throw_os_error(child_error, bad_dir ? directory : program);
  }

  ProcessResult result;
  if (capture_output) read_outputs(out_read.get(), err_read.get(), result.out, result.err);
  int status = child.wait();
  if (status < 0) throw_os_error(ECHILD, program);
  result.exit_code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  return result;
}

}  // namespace velta
