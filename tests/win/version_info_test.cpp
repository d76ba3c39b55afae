// The VERSIONINFO resources of mxunit.dll and mxcfg.exe, read the way Windows
// Explorer reads them: the fixed file version and the English string table.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// The path of `name` in the folder of the running test program.
std::wstring BesideThisProgram(const wchar_t* name) {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, &path[0], MAX_PATH));
  return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

class VersionInfo {
 public:
  explicit VersionInfo(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return;
    m_data.resize(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, m_data.data())) m_data.clear();
  }

  bool Found() const { return !m_data.empty(); }

  // The value of `name` in the string table of US English, Unicode.
  std::wstring String(const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(m_data.data(), key.c_str(), &value, &length) || length == 0) return L"(missing)";
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);  // length counts the NUL
  }

  const VS_FIXEDFILEINFO* Fixed() {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(m_data.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) return nullptr;
    return static_cast<const VS_FIXEDFILEINFO*>(value);
  }

 private:
  std::vector<unsigned char> m_data;
};

TEST(WindowsVersionInfo, ModulesCarryTheProjectVersionAndCopyright) {
  const struct {
    const wchar_t* file;
    DWORD type;
  } modules[] = {{L"mxunit.dll", VFT_DLL}, {L"mxcfg.exe", VFT_APP}};
  for (const auto& module : modules) {
    SCOPED_TRACE(::testing::Message() << std::string(module.file, module.file + wcslen(module.file)));
    VersionInfo info(BesideThisProgram(module.file));
    ASSERT_TRUE(info.Found());
    EXPECT_EQ(info.String(L"FileVersion"), MXUNIT_TEST_VERSION);
    EXPECT_EQ(info.String(L"ProductVersion"), MXUNIT_TEST_VERSION);
    EXPECT_EQ(info.String(L"ProductName"), L"mxunit");
    EXPECT_EQ(info.String(L"OriginalFilename"), module.file);
    EXPECT_EQ(info.String(L"LegalCopyright"), L"Copyright (c) 2026 the mxunit authors");
    EXPECT_NE(info.String(L"FileDescription"), L"(missing)");
    const VS_FIXEDFILEINFO* fixed = info.Fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD{MXUNIT_TEST_VERSION_MAJOR} << 16 | MXUNIT_TEST_VERSION_MINOR);
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD{MXUNIT_TEST_VERSION_PATCH} << 16);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwFileType, module.type);
  }
}

}  // namespace
