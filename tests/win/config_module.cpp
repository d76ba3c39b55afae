// Module handles for the resource tests: Windows module handles.
#include <windows.h>

namespace MorvexUNIT::test {

HINSTANCE OpenTestModule() { return LoadLibraryW(L"" MXUNIT_TEST_MODULE); }
void CloseTestModule(HINSTANCE module) { FreeLibrary(module); }
HINSTANCE ExecutableModule() { return GetModuleHandleW(nullptr); }

}  // namespace MorvexUNIT::test
