// Module handles for the resource tests: dlopen handles.
#include <dlfcn.h>

#include "mxunit/types.h"

namespace MorvexUNIT::test {

HINSTANCE OpenTestModule() { return dlopen(MXUNIT_TEST_MODULE, RTLD_NOW | RTLD_LOCAL); }
void CloseTestModule(HINSTANCE module) { dlclose(module); }
HINSTANCE ExecutableModule() { return dlopen(nullptr, RTLD_NOW); }

}  // namespace MorvexUNIT::test
