/*
 * Resolves registered program names, starts detached programs and polls whether a process has
 * ended. During a start, parent and child share a close-on-exec pipe: a successful execv closes it
 * and the parent reads nothing, while a failed one sends errno through it. The parent thus waits
 * until the program runs or has failed. A started child is left for ProcessEnded to reap.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/machine_root.h"
#include "platform/settings/private_file.h"

namespace torven::platform {

// An absolute path is returned as given and a bare name is joined to the programs folder. Relative
// paths with a slash, "." and ".." are refused, so a relative entry names something directly in
// that folder.
std::optional<std::filesystem::path> ResolveRegisteredProgram(std::u16string_view registered) {
  const std::filesystem::path path(registered);
  if (registered.empty()) return std::nullopt;
  if (path.is_absolute()) return path;
  if (registered.find(u'/') != std::u16string_view::npos || registered == u"." || registered == u"..") {
    return std::nullopt;
  }
  return ProgramsFolder() / path;
}

namespace {

// In the child (only calls that are safe after fork in a threaded process):
// wires the standard streams and runs the program; writes errno to
// `report` when it cannot.
[[noreturn]] void RunChild(char* const* argv, const char* log, int report) {
  ::setsid();
  const int null = ::open("/dev/null", O_RDWR);
  const int errors = *log == '\0' ? null : ::open(log, O_WRONLY | O_CREAT | O_APPEND, 0600);
  ::dup2(null, 0);
  ::dup2(null, 1);
  ::dup2(errors >= 0 ? errors : null, 2);
  // The signal mask survives execv, so signals blocked in the calling thread would stay blocked in
  // the program.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execv(argv[0], argv);
  const int error = errno;
  (void)::write(report, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

Result<pid_t> StartDetachedProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   const std::filesystem::path& error_log) {
  std::string path = program.string();
  std::vector<std::string> words = args;
  // The pointers refer into `path` and `words`, which must stay unchanged from here. All of it is
  // built before the fork because the child of a threaded process must not allocate.
  std::vector<char*> argv{path.data()};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string log = error_log.string();
  int report[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC) != 0) return Result<pid_t>::Error(files::FromErrno(errno));
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    RunChild(argv.data(), log.c_str(), report[1]);
  }
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return Result<pid_t>::Error(files::FromErrno(errno));
  }
  int error = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  // A whole errno arrived, so the child is about to exit; reaping it here leaves no zombie.
  if (got == sizeof error) {
    ::waitpid(pid, nullptr, 0);
    return Result<pid_t>::Error(files::FromErrno(error));
  }
  return pid;
}

// `*exit_code` stays -1 for a process that is still running, was ended by a signal or is not our
// child.
bool ProcessEnded(pid_t pid, int* exit_code) {
  if (exit_code != nullptr) *exit_code = -1;
  int status = 0;
  const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
  if (reaped == pid) {
    if (exit_code != nullptr && WIFEXITED(status)) *exit_code = WEXITSTATUS(status);
    return true;
  }
  if (reaped == 0) return false;  // our child, still running
  // Not a child we can reap: signal 0 delivers nothing and only probes, and ESRCH means that no
  // such process exists.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace torven::platform
