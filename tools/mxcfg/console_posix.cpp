// Arguments and output as UTF-8, the multibyte encoding the library uses for
// files here, converted with the library's own routines; the stop signals
// blocked around a save, and a handler that removes the edit's lock file
// when the process is stopped.
#include <signal.h>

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

// The signals that stop an edit.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The held lock, for the signal handler.
MorvexUNIT::platform::EditLock* volatile g_lock = nullptr;

void RemoveLockAndStop(int signal) {
  if (g_lock != nullptr) g_lock->RemoveInSignal();
  // The handler was reset (SA_RESETHAND): the signal, unblocked when this
  // returns, ends the process as it would have without the lock.
  raise(signal);
}

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}

// The signal mask of the outermost StopsDeferred, and how deep they nest.
sigset_t g_maskBefore;
int g_deferrals = 0;

}  // namespace

void Write(std::FILE* stream, const MXString& text) {
  const std::string bytes = ToAnsi(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

MXString FileEncodingName() { return Wide("UTF-8"); }

RemoveLockOnStop::RemoveLockOnStop(MorvexUNIT::platform::EditLock& lock) {
  const StopsDeferred deferred;
  g_lock = &lock;
  struct sigaction action {};
  action.sa_handler = RemoveLockAndStop;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signal : kStopSignals) {
    // A signal the process was started to ignore stays ignored.
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  }
}

RemoveLockOnStop::~RemoveLockOnStop() {
  const StopsDeferred deferred;
  g_lock = nullptr;
}

StopsDeferred::StopsDeferred() {
  const sigset_t set = StopSet();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &set, &before);
  if (g_deferrals++ == 0) g_maskBefore = before;
}

StopsDeferred::~StopsDeferred() {
  // A stop that came meanwhile is delivered here, and ends the process.
  if (--g_deferrals == 0) sigprocmask(SIG_SETMASK, &g_maskBefore, nullptr);
}

}  // namespace mxcfg
