// The fixture of the tests of saves written in place, on both platforms, in
// MorvexUNIT::test: a file of its own folder with a second hard link, so
// that every save of it is written where it is, and two documents of about a
// given size that it is saved as in turn.
#ifndef MXUNIT_TESTS_SUPPORT_INPLACE_UTIL_H_
#define MXUNIT_TESTS_SUPPORT_INPLACE_UTIL_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "mxunit/config.h"
#include "support/mxunit_test.h"

namespace MorvexUNIT::test {

// A document of `keys` keys in one section, each with the value `fill`
// repeated `width` times (read from text: adding keys one by one looks each
// name up).
inline void Fill(CMXCfg& doc, int keys, char fill, int width) {
  std::string text = "[S]\r\n";
  const std::string value(static_cast<std::size_t>(width), fill);
  for (int i = 0; i < keys; ++i) text += "  k" + std::to_string(i) + "=" + value + "\r\n";
  ASSERT_EQ(doc.LoadStream(Wide(text).c_str()), 0);
}

class InPlaceFiles : public ::testing::Test {
 protected:
  // Makes documents A and B of about `bytes` bytes (B longer, so that a save
  // both grows and cuts the file), saves each once to learn its bytes, and
  // leaves A in the file, with its second link.
  void Prepare(std::size_t bytes) {
    const int keys = static_cast<int>(bytes / 60);
    Fill(m_a, keys, 'a', 40);
    Fill(m_b, keys + keys / 4, 'b', 40);
    m_path = m_folder.Path("doc.cfg").string();
    m_link = m_folder.Path("link.cfg").string();
    m_wide = m_folder.WidePath("doc.cfg");
    ASSERT_EQ(m_b.Save(m_wide.c_str()), 0);
    m_textB = ReadBytes(m_path);
    ASSERT_EQ(m_a.Save(m_wide.c_str()), 0);
    m_textA = ReadBytes(m_path);
    std::filesystem::create_hard_link(m_path, m_link);
  }

  // The journal an in-place save keeps beside the file.
  std::string Journal() const { return m_folder.Path(".doc.cfg.journal").string(); }

  // Loads the path (which rolls a hot journal back) and returns the file's
  // bytes afterwards.
  std::string LoadAndRead() {
    CMXCfg probe;
    EXPECT_EQ(probe.Load(m_wide.c_str()), 0);
    return ReadBytes(m_path);
  }

  ScratchFolder m_folder;
  std::string m_path;
  std::string m_link;
  MXString m_wide;
  CMXCfg m_a;
  CMXCfg m_b;
  std::string m_textA;
  std::string m_textB;
};

}  // namespace MorvexUNIT::test

#endif  // MXUNIT_TESTS_SUPPORT_INPLACE_UTIL_H_
