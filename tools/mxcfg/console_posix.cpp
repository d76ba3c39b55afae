// Arguments and output as UTF-8, the multibyte encoding the library uses for
// files here, converted with the library's own routines; the edit lock as an
// exclusively created file, removed by a signal handler when the process is
// stopped.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "console.h"
#include "platform/text.h"

namespace mxcfg {

std::vector<MXString> Arguments(int argc, char** argv) {
  std::vector<MXString> args;
  for (int i = 1; i < argc; ++i) {
    const std::size_t size = std::strlen(argv[i]);
    MXString arg(size, 0);
    arg.resize(static_cast<std::size_t>(MorvexUNIT::platform::AnsiToWide(argv[i], size, arg.data())));
    args.push_back(std::move(arg));
  }
  return args;
}

namespace {

using MorvexUNIT::platform::ToAnsi;

// The signals on which a held lock file is removed before the process ends.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The held lock file, for the signal handler (which may only read these).
std::string g_lockPath;
volatile std::sig_atomic_t g_lockHeld = 0;

void RemoveLockAndStop(int signal) {
  if (g_lockHeld != 0) unlink(g_lockPath.c_str());
  // The handler was reset (SA_RESETHAND): the signal, unblocked when this
  // returns, ends the process as it would have without the lock.
  raise(signal);
}

// Blocks the stop signals while alive, so that a lock file is never made
// without being marked held.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kStopSignals) sigaddset(&set, signal);
    sigprocmask(SIG_BLOCK, &set, &m_old);
  }
  ~StopSignalsBlocked() { sigprocmask(SIG_SETMASK, &m_old, nullptr); }

 private:
  sigset_t m_old;
};

}  // namespace

std::FILE* OpenForReading(const MXString& path, bool& notRegular) {
  notRegular = false;
  // Non-blocking, so that opening a FIFO without a writer returns at once.
  const int fd = open(ToAnsi(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    notRegular = true;
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) close(fd);
  return file;
}

void Write(std::FILE* stream, const MXString& text) {
  const std::string bytes = ToAnsi(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

MXString FileEncodingName() { return Wide("UTF-8"); }

EditLock::Result EditLock::TryTake(const MXString& path) {
  if (m_held) return kTaken;
  g_lockPath = ToAnsi(path);
  struct sigaction action {};
  action.sa_handler = RemoveLockAndStop;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  const StopSignalsBlocked blocked;
  const int fd = open(g_lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? kBusy : kFailed;
  close(fd);
  for (const int signal : kStopSignals) {
    // A signal the process was started to ignore stays ignored.
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  }
  g_lockHeld = 1;
  m_held = true;
  return kTaken;
}

void EditLock::Release() {
  if (!m_held) return;
  const StopSignalsBlocked blocked;
  unlink(g_lockPath.c_str());
  g_lockHeld = 0;
  m_held = false;
}

}  // namespace mxcfg
