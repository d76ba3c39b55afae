// GetDirectory with module handles: the DLL's directory, with its trailing
// backslash, and an empty text for a handle that names no module.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "mxunit/convert.h"

namespace {

std::wstring Directory(HMODULE module, DWORD capacity = MAX_PATH) {
  wchar_t buffer[MAX_PATH] = L"untouched";
  return GetDirectory(module, buffer, &capacity);
}

TEST(WindowsDirectory, ModuleHandles) {
  wchar_t path[MAX_PATH];
  const HMODULE dll = GetModuleHandleW(L"mxunit.dll");
  ASSERT_NE(dll, nullptr);
  const DWORD n = GetModuleFileNameW(dll, path, MAX_PATH);
  ASSERT_GT(n, 0u);
  const std::wstring file(path, n);
  const std::wstring expected = file.substr(0, file.rfind(L'\\') + 1);
  EXPECT_EQ(Directory(dll), expected);
  EXPECT_EQ(expected.back(), L'\\');
  EXPECT_EQ(Directory(nullptr), expected);  // the tests sit beside the DLL
  EXPECT_EQ(Directory(dll, static_cast<DWORD>(expected.size())), L"");
  EXPECT_EQ(Directory(reinterpret_cast<HMODULE>(static_cast<INT_PTR>(0x10))), L"");
}

}  // namespace
