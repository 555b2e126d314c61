/*
 * Starts a child with its standard streams on pipes, feeds its input while draining both outputs
 * in one poll loop, then reaps it and returns its exit code and texts. The child is started by
 * posix_spawn, or by fork and exec when root has to become another user. One deadline covers both
 * the streaming and the wait for the exit; a child that passes it is killed and the run becomes a
 * failure.
 */
#include "run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "support/strings.h"

extern char** environ;

namespace test_support {
namespace {

// Reads errno, so it has to be called right after the failed call, before another one can
// overwrite it.
support::Error systemError(std::string_view operation) {
  return support::Error(support::Cat(operation, ": ", std::strerror(errno)));
}

// Both ends of a pipe, closed on every way out.
class Pipe {
 public:
  Pipe() = default;
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  support::Status Open() {
    int ends[2];
    // O_CLOEXEC keeps the original pipe ends out of the executed program, since dup2 makes copies
    // without the flag. Otherwise the child would hold the write end of its own input and never
    // see that input end.
    if (::pipe2(ends, O_CLOEXEC) != 0) return support::Fail(systemError("pipe"));
    read_end_ = ends[0];
    write_end_ = ends[1];
    return {};
  }
  int read_end() const { return read_end_; }
  int write_end() const { return write_end_; }
  void CloseRead() { close(read_end_); }
  void CloseWrite() { close(write_end_); }

 private:
  // Leaves -1 behind, so a second close does nothing and the poll loop can tell that the stream is
  // finished.
  static void close(int& descriptor) {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
  }
  int read_end_ = -1;
  int write_end_ = -1;
};

// Applies the changes on top of the test's own environment. The map keeps one entry per name: with
// PATH=/bin inherited and PATH set to /x, the child sees only PATH=/x.
std::vector<std::string> childEnvironment(const RunOptions& options) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    // Only the first equals sign separates, so "A=b=c" is A with the value "b=c".
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    variables[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
  }
  for (const auto& [name, value] : options.environment) {
    if (value) {
      variables[name] = *value;
    } else {
      variables.erase(name);
    }
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  return entries;
}

void setNonBlocking(int descriptor) {
  int flags = ::fcntl(descriptor, F_GETFL);
  if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
}

// How often to look again for a child that closed its streams but has not
// exited yet; short, because that gap is normally a few microseconds.
constexpr useconds_t kWaitPollMicroseconds = 1000;

int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Spawn attributes and file actions, released on every way out.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// A user and group to run a child as.
struct Identity {
  uid_t user = 0;
  gid_t group = 0;
};

// Looked up in the parent: getpwnam is not safe to call after fork.
support::Result<Identity> nobody() {
  const passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr) return support::Fail("look up the user nobody: not found");
  // A later lookup may overwrite the entry getpwnam returned, so the two ids are copied out.
  return Identity{entry->pw_uid, entry->pw_gid};
}

// The three standard streams of a child, as pipe ends of the parent.
struct ChildStreams {
  int input = -1;
  int output = -1;
  int error = -1;
};

// Starts path with the test's own identity.
support::Result<pid_t> spawn(const std::string& path, char* const argv[], char* const envp[],
                             const ChildStreams& streams, const std::string& working_directory) {
  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, streams.input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, streams.output, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, streams.error, STDERR_FILENO);
  if (!working_directory.empty()) {
    // The directory changes before the exec, so a relative program path is resolved from the new
    // directory.
    posix_spawn_file_actions_addchdir_np(&setup.actions, working_directory.c_str());
  }
  // An ignored signal stays ignored across exec, so the SIGPIPE setting of RunProgram would
  // otherwise reach the child.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = -1;
  const int spawned =
      ::posix_spawn(&child, path.c_str(), &setup.actions, &setup.attributes, argv, envp);
  // posix_spawn returns the error number itself, so errno is not read here.
  if (spawned != 0)
    return support::Fail(support::Cat("start ", path, ": ", std::strerror(spawned)));
  return child;
}

// Starts path as identity. posix_spawn cannot change the user, so this forks
// and execs by hand, with only async-signal-safe calls in the child; a
// failure before or in exec comes back as its errno value through a
// close-on-exec pipe.
support::Result<pid_t> spawnAs(const Identity& identity, const std::string& path,
                               char* const argv[], char* const envp[], const ChildStreams& streams,
                               const std::string& working_directory) {
  Pipe report;
  if (auto opened = report.Open(); !opened) return support::Fail(opened.error());
  const pid_t child = ::fork();
  if (child < 0) return support::Fail(systemError("fork"));
  if (child == 0) {
    int failure = 0;
    // The order matters: the groups have to change while the process is still root, because after
    // setuid it may no longer do so. The working directory is also entered with root's rights.
    if (::dup2(streams.input, STDIN_FILENO) < 0 || ::dup2(streams.output, STDOUT_FILENO) < 0 ||
        ::dup2(streams.error, STDERR_FILENO) < 0 ||
        (!working_directory.empty() && ::chdir(working_directory.c_str()) != 0) ||
        ::setgroups(0, nullptr) != 0 || ::setgid(identity.group) != 0 ||
        ::setuid(identity.user) != 0) {
      failure = errno;
    } else {
      ::signal(SIGPIPE, SIG_DFL);
      ::execve(path.c_str(), argv, envp);
      failure = errno;
    }
    // Reached only on failure, since a successful execve does not return. _exit then skips the
    // exit handlers and stdio buffers copied from the test.
    [[maybe_unused]] const ssize_t reported = ::write(report.write_end(), &failure, sizeof failure);
    ::_exit(127);
  }
  // With the parent's write end open, the read below would never see end of file. A successful
  // exec closes the child's end and the read gives 0; a failure delivers one whole int.
  report.CloseWrite();
  int failure = 0;
  ssize_t received = 0;
  do {
    received = ::read(report.read_end(), &failure, sizeof failure);
  } while (received < 0 && errno == EINTR);
  // The caller gets no pid in this case, so the failed child is reaped here.
  if (received == static_cast<ssize_t>(sizeof failure)) {
    ::waitpid(child, nullptr, 0);
    return support::Fail(support::Cat("start ", path, " as nobody: ", std::strerror(failure)));
  }
  return child;
}

}  // namespace

support::Result<ProgramRun> RunProgram(const std::string& path,
                                       const std::vector<std::string>& args,
                                       const std::string& stdin_bytes, const RunOptions& options) {
  // Writing to a child that has already exited must fail with EPIPE, not
  // kill the test; the child itself gets the default disposition back.
  ::signal(SIGPIPE, SIG_IGN);

  Pipe input, output, error;
  for (Pipe* pipe : {&input, &output, &error}) {
    if (auto opened = pipe->Open(); !opened) return support::Fail(opened.error());
  }

  std::vector<std::string> argument_texts;
  argument_texts.push_back(path);
  argument_texts.insert(argument_texts.end(), args.begin(), args.end());
  // These pointers refer into the strings above, so the text vectors must be complete before the
  // pointers are taken and must stay alive until the child has started.
  std::vector<char*> argv;
  for (std::string& text : argument_texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment_texts = childEnvironment(options);
  std::vector<char*> envp;
  for (std::string& text : environment_texts) envp.push_back(text.data());
  envp.push_back(nullptr);

  std::optional<Identity> identity;
  // Only root can switch to another user; for any other user the option changes nothing.
  if (options.unprivileged && ::geteuid() == 0) {
    auto found = nobody();
    if (!found) return support::Fail(found.error());
    identity = *found;
  }

  const ChildStreams streams{input.read_end(), output.write_end(), error.write_end()};
  auto started =
      identity
          ? spawnAs(*identity, path, argv.data(), envp.data(), streams, options.working_directory)
          : spawn(path, argv.data(), envp.data(), streams, options.working_directory);
  if (!started) return support::Fail(started.error());
  const pid_t child = *started;
  // The child now has its own copies. An open write end here would keep the outputs from ever
  // reaching end of file, and an open read end would keep writes to an exited child from failing.
  input.CloseRead();
  output.CloseWrite();
  error.CloseWrite();
  // A blocking write could stall the parent on a full input pipe while the child stalls on a full
  // output pipe. Only the parent's ends change; the child's streams still block as usual.
  setNonBlocking(input.write_end());
  setNonBlocking(output.read_end());
  setNonBlocking(error.read_end());

  ProgramRun run;
  std::size_t written = 0;
  if (stdin_bytes.empty()) input.CloseWrite();
  const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
  bool timed_out = false;
  // Ends once both outputs are closed; unsent input alone does not keep it going.
  while (output.read_end() >= 0 || error.read_end() >= 0) {
    std::array<pollfd, 3> polls{};
    nfds_t count = 0;
    // Closed streams are left out, so a position in polls does not identify a stream; the code
    // below compares descriptors instead.
    auto watch = [&](int descriptor, short events) {
      if (descriptor >= 0) polls[count++] = pollfd{descriptor, events, 0};
    };
    watch(input.write_end(), POLLOUT);
    watch(output.read_end(), POLLIN);
    watch(error.read_end(), POLLIN);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The cast drops fractions, so 0.9 ms left counts as 0 and therefore as expired.
    if (left.count() <= 0) {
      timed_out = true;
      ::kill(child, SIGKILL);
      break;
    }
    int ready = ::poll(polls.data(), count, static_cast<int>(left.count()));
    if (ready < 0) {
      // The time left is worked out again on the next pass, so interruptions do not extend the
      // limit.
      if (errno == EINTR) continue;
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      return support::Fail(systemError("poll"));
    }
    for (nfds_t i = 0; i < count; ++i) {
      const pollfd& poll = polls[i];
      // poll also reports hang-ups and errors that were not asked for. They take the same path,
      // and the read or write below finds out what happened.
      if (poll.revents == 0) continue;
      if (poll.fd == input.write_end()) {
        // A write may take only part. With 100000 bytes to send and room for 65536, the first pass
        // sends 65536 and a later one continues from that offset.
        ssize_t sent = ::write(poll.fd, stdin_bytes.data() + written, stdin_bytes.size() - written);
        if (sent > 0) written += static_cast<std::size_t>(sent);
        // A child that stops reading early simply leaves the rest unread.
        if ((sent < 0 && errno != EAGAIN && errno != EINTR) || written == stdin_bytes.size()) {
          input.CloseWrite();
        }
        continue;
      }
      Pipe& source = poll.fd == output.read_end() ? output : error;
      std::string& sink = poll.fd == output.read_end() ? run.out : run.err;
      char buffer[65536];
      // One read per pass, so a child flooding one stream cannot starve the others; poll reports
      // whatever is left next time.
      ssize_t received = ::read(poll.fd, buffer, sizeof buffer);
      if (received > 0) {
        sink.append(buffer, static_cast<std::size_t>(received));
      } else if (received == 0 || (errno != EAGAIN && errno != EINTR)) {
        source.CloseRead();
      }
    }
  }
  int status = 0;
  // A child may close both streams and keep running; the time limit holds
  // for that wait as well.
  for (;;) {
    // Before a kill, WNOHANG keeps the deadline in force. After it the wait may block, because
    // SIGKILL cannot be caught, and the child still has to be reaped.
    pid_t waited = ::waitpid(child, &status, timed_out ? 0 : WNOHANG);
    if (waited == child) break;
    if (waited < 0 && errno != EINTR) return support::Fail(systemError("wait"));
    if (!timed_out && std::chrono::steady_clock::now() >= deadline) {
      timed_out = true;
      ::kill(child, SIGKILL);
      continue;
    }
    if (!timed_out) ::usleep(kWaitPollMicroseconds);
  }
  // The output collected so far is dropped; the caller gets only the error.
  if (timed_out) {
    return support::Fail(
        support::Cat(path, " still running after ", options.time_limit.count(), " ms; killed"));
  }
  run.exit_code = exitCodeOf(status);
  return run;
}

}  // namespace test_support
