// Uses the installed library through its umbrella header; exits 0 when the
// library answers as documented. Built with CMake it also reads the
// configuration text it embeds as resource 7.
#include <mxunit/mxunit.h>

#include <cstdio>

#ifdef CONSUMER_HAS_RESOURCE
#include <dlfcn.h>
#endif

using namespace MorvexUNIT;

int main() {
  CMXList list;
  int values[] = {1, 2, 3};
  for (int& value : values) list.push_back(&value);
  bool ok = list.size() == 3 && list.get(2) == &values[2];
  list.free(nullptr);

  CMXCfg cfg;
  ok = ok && cfg.LoadStream(MXTEXT("[a]\nk=v\n")) == 0 && cfg.At(MXTEXT("a")) != nullptr;
#ifdef CONSUMER_HAS_RESOURCE
  void* self = dlopen(nullptr, RTLD_NOW);
  ok = ok && cfg.Load(self, 7) == 0;
  CMXKey* section = cfg.At(MXTEXT("app"));
  CMXKeyChild* key = section != nullptr ? section->At(MXTEXT("greeting")) : nullptr;
  CMXLine* line = key != nullptr ? key->At(0) : nullptr;
  ok = ok && line != nullptr && *line->LHString() == MXTEXT("hello from a resource");
  dlclose(self);
#endif
  std::puts(ok ? "consumer: ok" : "consumer: FAILED");
  return ok ? 0 : 1;
}
