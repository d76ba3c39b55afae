// Uses the installed library through its umbrella header; exits 0 when the
// library answers as documented. Built with CMake it also reads the
// configuration text it embeds as resource 7. Exceptions cross the library's
// boundary both ways: one thrown inside the library reaches this program's
// catch, and one thrown by this program's listener passes out through the
// library's NotifyEvent.
#include <mxunit/mxunit.h>

#include <cstdio>
#include <stdexcept>

#ifdef CONSUMER_HAS_RESOURCE
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#endif

using namespace MorvexUNIT;

namespace {

struct ThrowingListener : IMXEventSink {
  int STDMETHODCALLTYPE OnEvent(unsigned int, unsigned int, LONG) override {
    throw std::runtime_error("from the listener");
  }
};

bool ExceptionsCross() {
  bool fromLibrary = false;
  CMXSerial buffer;
  const char byte = 0;
  buffer.WriteBytes(&byte, 1);
  try {
    buffer.WriteBytes(&byte, 0xFFFFFFFFu);  // 4 GiB or more in all: refused
  } catch (const std::length_error&) {
    fromLibrary = true;
  }

  bool throughLibrary = false;
  CMXEventSink sink;
  ThrowingListener listener;
  sink.AddEvent(&listener);
  try {
    sink.NotifyEvent(1, 2, 3);
  } catch (const std::runtime_error&) {
    throughLibrary = true;
  }
  sink.DelEvent(&listener);
  return fromLibrary && throughLibrary;
}

}  // namespace

int main() {
  CMXList list;
  int values[] = {1, 2, 3};
  for (int& value : values) list.push_back(&value);
  bool ok = list.size() == 3 && list.get(2) == &values[2];
  list.free(nullptr);

  CMXCfg cfg;
  ok = ok && cfg.LoadStream(MXTEXT("[a]\nk=v\n")) == 0 && cfg.At(MXTEXT("a")) != nullptr;
#ifdef CONSUMER_HAS_RESOURCE
#ifdef _WIN32
  HINSTANCE self = GetModuleHandleW(nullptr);
#else
  void* self = dlopen(nullptr, RTLD_NOW);
#endif
  ok = ok && cfg.Load(self, 7) == 0;
  CMXKey* section = cfg.At(MXTEXT("app"));
  CMXKeyChild* key = section != nullptr ? section->At(MXTEXT("greeting")) : nullptr;
  CMXLine* line = key != nullptr ? key->At(0) : nullptr;
  ok = ok && line != nullptr && *line->LHString() == MXTEXT("hello from a resource");
#ifndef _WIN32
  dlclose(self);
#endif
#endif
  ok = ExceptionsCross() && ok;
  std::puts(ok ? "consumer: ok" : "consumer: FAILED");
  return ok ? 0 : 1;
}
