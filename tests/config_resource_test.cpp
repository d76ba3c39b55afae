// Loading "CFG_TEXT" texts embedded in modules (see cmake/MxunitCfgText.cmake):
// from a module opened by handle and from the executable itself.
#include <gtest/gtest.h>

#include "support/config_util.h"

namespace MorvexUNIT {
namespace test {

// Provided per platform: the test module and the executable as handles.
HINSTANCE OpenTestModule();
void CloseTestModule(HINSTANCE module);
HINSTANCE ExecutableModule();

}  // namespace test

namespace {

using test::Dump;
using test::Narrow;

constexpr UINT kModuleText = 101;
constexpr UINT kNoHeaderText = 102;
constexpr UINT kExecutableText = 103;

std::string g_seen;
int Recorder(CMXCfg* doc, MXWCHAR* text) {
  g_seen = Narrow(text) + "/" + std::to_string(doc->Size());
  return 3;
}

TEST(CfgResource, LoadsFromAModuleByHandle) {
  HINSTANCE module = test::OpenTestModule();
  ASSERT_NE(module, nullptr);
  CMXCfg doc;
  doc.Add(MXTEXT("old"));
  EXPECT_EQ(doc.Load(module, kModuleText), 0);
  EXPECT_EQ(Dump(doc), "[Module]{;about the module|} name=caf\\u{00E9},\\u{D83D}\\u{DE00}");
  EXPECT_EQ(doc.Load(module, kModuleText + 0x10000), 0);  // the low 16 bits name the resource
  EXPECT_EQ(doc.Size(), 1);

  EXPECT_EQ(doc.Load(module, kModuleText, Recorder), 3);
  EXPECT_EQ(g_seen, ";about the module\r\n[Module]\r\n  name=caf\\u{00E9}\r\n  name=\\u{D83D}\\u{DE00}\r\n[END]/0");

  // Failures leave the document as it was.
  doc.Add(MXTEXT("kept"));
  const std::string before = Dump(doc);
  EXPECT_EQ(doc.Load(module, kNoHeaderText), -1);
  EXPECT_EQ(doc.Load(module, 999), -1);
  EXPECT_EQ(doc.Load(nullptr, kModuleText), -1);
  EXPECT_EQ(Dump(doc), before);
  test::CloseTestModule(module);
}

TEST(CfgResource, LoadsFromTheExecutable) {
  CMXCfg doc;
  EXPECT_EQ(doc.Load(test::ExecutableModule(), kExecutableText), 0);
  EXPECT_EQ(Dump(doc), "[Executable] k=1");
  EXPECT_EQ(doc.Load(test::ExecutableModule(), kModuleText), -1);  // that one lives in the module
}

}  // namespace
}  // namespace MorvexUNIT
