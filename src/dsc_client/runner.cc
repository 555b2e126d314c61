#include "dsc_client/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/interrupt.h"
#include "support/quote.h"
#include "support/strings.h"
#include "support/system_error.h"

extern char** environ;

namespace dsc_client {
namespace {

// A pipe end; Close() gives it up before the scope ends, so the reader sees end of file.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return descriptor_; }
  void Close() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
  }

 private:
  int descriptor_ = -1;
};

class FileActions {
 public:
  FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

std::string StartFailure(const std::string& program, int error_number) {
  if (program.find('/') == std::string::npos && error_number == ENOENT) {
    return support::Cat("start ", support::Quote(program), ": executable file not found in PATH");
  }
  return support::Cat("start ", support::Quote(program), ": ",
                      support::SystemErrorText(error_number));
}

std::string ExitFailure(int wait_status) {
  if (WIFEXITED(wait_status)) return support::Cat("exit status ", WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) {
    std::string name = ::strsignal(WTERMSIG(wait_status));
    if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z')
      name[0] = static_cast<char>(name[0] - 'A' + 'a');
    return support::Cat("signal: ", name);
  }
  return support::Cat("wait status ", wait_status);
}

}  // namespace

RunOutcome RunCommand(const std::string& program, const std::vector<std::string>& arguments) {
  RunOutcome outcome;
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
    outcome.Exit =
        support::Fail(support::Cat("create output pipe: ", support::SystemErrorText(errno)));
    return outcome;
  }
  Descriptor read_end(pipe_ends[0]);
  Descriptor write_end(pipe_ends[1]);

  FileActions actions;
  if (!actions.ok() ||
      posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) !=
          0 ||
      posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), STDOUT_FILENO) != 0 ||
      posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), STDERR_FILENO) != 0) {
    outcome.Exit = support::Fail(StartFailure(program, errno != 0 ? errno : ENOMEM));
    return outcome;
  }

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t child = 0;
  // A bare name is searched on PATH; anything with a slash is a path.
  const int started =
      program.find('/') == std::string::npos
          ? posix_spawnp(&child, program.c_str(), actions.get(), nullptr, argv.data(), environ)
          : posix_spawn(&child, program.c_str(), actions.get(), nullptr, argv.data(), environ);
  write_end.Close();  // the child holds its own copy; end of file comes when it exits
  if (started != 0) {
    outcome.Exit = support::Fail(StartFailure(program, started));
    return outcome;
  }

  // Until the child closes its output, or a signal asks this program to
  // stop: then the child is killed, so that it is not left running.
  char buffer[65536];
  while (true) {
    pollfd waits[2] = {{read_end.get(), POLLIN, 0},
                       {support::InterruptWakeDescriptor(), POLLIN, 0}};
    const nfds_t watched = waits[1].fd >= 0 ? 2 : 1;
    if (::poll(waits, watched, -1) < 0 && errno != EINTR) break;
    if (const int signal_number = support::InterruptSignal(); signal_number != 0) {
      ::kill(child, SIGKILL);
      read_end.Close();
      int ignored = 0;
      while (::waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
      }
      outcome.Exit = support::Fail(support::InterruptedError(signal_number));
      return outcome;
    }
    if (waits[0].revents == 0) continue;
    const ssize_t got = ::read(read_end.get(), buffer, sizeof buffer);
    if (got > 0) {
      const std::size_t count = static_cast<std::size_t>(got);
      const std::size_t kept = std::min(count, kMaxKeptOutputBytes - outcome.Output.size());
      outcome.Output.append(buffer, kept);
      outcome.Dropped += count - kept;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;  // end of output, or a read error: the exit status still decides
  }
  read_end.Close();

  int wait_status = 0;
  while (::waitpid(child, &wait_status, 0) < 0) {
    // A child that closed its output early and keeps running is ended the
    // same way when a signal arrives.
    if (errno == EINTR && support::InterruptSignal() != 0) ::kill(child, SIGKILL);
    if (errno != EINTR) {
      outcome.Exit = support::Fail(support::Cat("wait for ", support::Quote(program), ": ",
                                                support::SystemErrorText(errno)));
      return outcome;
    }
  }
  if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0) {
    outcome.Exit = support::Fail(ExitFailure(wait_status));
  }
  return outcome;
}

}  // namespace dsc_client
