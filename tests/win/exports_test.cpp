// mxunit.dll loaded by name: every plain function is found by its
// undecorated name in the export table.
#include <gtest/gtest.h>
#include <windows.h>

namespace {

// The plain functions the DLL exports so far, by family.
const char* const kExports[] = {
    // factory registry and log components
    "MXCoInitialize",
    "MXCoUninitialize",
    "MXFactoryRegister",
    "MXFactoryUnRegister",
    "MXCreateInstance",
    "RegisterMXUnitLibFactory",
    "MXCreateLogFile",

    // value converters, hex text, rectangle and number utilities
    "ConvRgb",
    "ConvRect",
    "ConvPoint",
    "StrVersionToDWord",
    "BinaryHexStr",
    "BinaryToString",
    "HexStr2Binary",
    "RecalcuRect",
    "RecalcuRectOffset",
    "RotateRect",
    "FloatToInt",
    "IsDigit",
    "GetDirectory",

    nullptr,
};

TEST(WindowsExports, PlainFunctionsHaveUndecoratedNames) {
  HMODULE module = LoadLibraryW(L"mxunit.dll");
  ASSERT_NE(module, nullptr);
  for (const char* const* name = kExports; *name != nullptr; ++name) {
    EXPECT_NE(GetProcAddress(module, *name), nullptr) << *name;
  }
  FreeLibrary(module);
}

}  // namespace
