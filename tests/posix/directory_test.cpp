// GetDirectory with dlopen() handles: the library's own directory, and the
// executable's for the handle of the main program.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "mxunit/convert.h"
#include "support/mxunit_test.h"

namespace {

using MorvexUNIT::MXString;
using MorvexUNIT::test::Wide;

// The text is copied into the returned MXString before the local buffer ends; capacity counts
// MXWCHAR units, not bytes.
MXString Directory(HMODULE module) {
  MXWCHAR buffer[4096];
  DWORD capacity = 4096;
  return GetDirectory(module, buffer, &capacity);
}

TEST(PosixDirectory, DlopenHandles) {
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&GetDirectory), &info), 0);
  std::string library = info.dli_fname;
  ASSERT_EQ(library[0], '/') << library;
  // RTLD_NOLOAD yields a handle only if the library is already loaded, but still takes a
  // reference, which dlclose drops.
  void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  // The + 1 keeps the trailing slash: "/a/b.so" gives "/a/".
  EXPECT_EQ(Directory(handle), Wide(library.substr(0, library.rfind('/') + 1)));
  dlclose(handle);

  void* self = dlopen(nullptr, RTLD_LAZY);
  ASSERT_NE(self, nullptr);
  const MXString executable = Directory(self);
  EXPECT_FALSE(executable.empty());
  // A null module must give the same directory as the main program's real handle.
  EXPECT_EQ(executable, Directory(nullptr));
  dlclose(self);
}

}  // namespace
