// RunProgram with posix_spawn, the bound kept by polling waitpid.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "support/process.h"

// Builds an argument vector and a list of file actions, spawns the child with them, then
// alternates a non-blocking wait with a short sleep until the child ends or the deadline passes.
// The deadline counts from the spawn's return.
extern char** environ;

namespace MorvexUNIT::test {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(1);

void Redirect(posix_spawn_file_actions_t& actions, int fd, const std::string& path) {
  posix_spawn_file_actions_addopen(&actions, fd, path.empty() ? "/dev/null" : path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& out,
               const std::string& err, std::chrono::milliseconds bound) {
  // The pointers lead into program and args, which outlive the spawn call, so no text is copied.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  Redirect(actions, 1, out);
  Redirect(actions, 2, err);
  pid_t pid = 0;
  // The path is used as given, with no search of PATH, and the child gets this process's
  // environment.
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return kNoExitCode;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return kNoExitCode;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child, which would otherwise stay a zombie.
      waitpid(pid, &status, 0);
      return kNoExitCode;
    }
    std::this_thread::sleep_for(kPoll);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kNoExitCode;
}

}  // namespace MorvexUNIT::test
