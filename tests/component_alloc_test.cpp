// The registry and the log components when memory runs out: the library's
// allocation seam (support/alloc_fault.h) fails a chosen allocation.
#include <gtest/gtest.h>

#include <new>

#include "mxunit/component.h"
#include "support/alloc_fault.h"

namespace MorvexUNIT {
namespace {

using test::WithFailingAllocation;

constexpr GUID kLib = {0x0A110C00, 1, 2, {3, 4, 5, 6, 7, 8, 9, 1}};
constexpr GUID kOtherLib = {0x0A110C00, 1, 2, {3, 4, 5, 6, 7, 8, 9, 2}};
int g_sentinel = 0;
void* const kSentinel = &g_sentinel;

// The registry holding one library with one record.
class OutOfMemory : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MXCoInitialize(), S_OK);
    ASSERT_EQ(MXFactoryRegister(kLib, &record), S_OK);
  }
  void TearDown() override { MXCoUninitialize(); }

  // How many copies of `record` stand under `lib`, counted by removing them.
  int Copies(const GUID& lib) {
    int copies = 0;
    while (MXFactoryUnRegister(lib, &record) == S_FALSE) ++copies;
    return copies;
  }

  const CMXRegisterFactory record = {MXTEXT("file"), &IID_IMXLogFile, nullptr};
};

TEST_F(OutOfMemory, RegistryAllocationsFailWithoutChangingIt) {
  // A new library entry that cannot be allocated, then one that cannot be
  // appended; then a record that cannot be appended to an existing entry.
  EXPECT_EQ(WithFailingAllocation(1, [&] { return MXFactoryRegister(kOtherLib, &record); }), E_OUTOFMEMORY);
  EXPECT_EQ(WithFailingAllocation(2, [&] { return MXFactoryRegister(kOtherLib, &record); }), E_FAIL);
  void* p = kSentinel;
  EXPECT_EQ(MXCreateInstance(kOtherLib, nullptr, IID_IMXLogFile, &p), E_FAIL);
  EXPECT_EQ(p, kSentinel);  // still no such library
  EXPECT_EQ(WithFailingAllocation(1, [&] { return MXFactoryRegister(kLib, &record); }), E_FAIL);
  EXPECT_EQ(Copies(kLib), 1);

  ASSERT_EQ(MXCoUninitialize(), S_OK);
  EXPECT_EQ(WithFailingAllocation(1, [] { return MXCoInitialize(); }), E_OUTOFMEMORY);
  EXPECT_EQ(MXFactoryRegister(kLib, &record), E_FAIL);  // no registry was made
}

TEST_F(OutOfMemory, BuiltInComponents) {
  ASSERT_EQ(MXCoUninitialize(), S_OK);
  ASSERT_EQ(MXCoInitialize(), S_OK);
  // The second row cannot be appended: the first stays registered.
  EXPECT_EQ(WithFailingAllocation(3, [] { return RegisterMXUnitLibFactory(); }), E_FAIL);
  void* p = kSentinel;
  EXPECT_EQ(MXCreateInstance(LIBID_MXUnitLib, nullptr, IID_IMXLogFile, &p), E_FAIL);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(WithFailingAllocation(1, [&] { return MXCreateInstance(LIBID_MXUnitLib, nullptr, IID_IMXLogMsg, &p); }),
            E_OUTOFMEMORY);
  EXPECT_EQ(p, nullptr);  // left as it was
  p = kSentinel;
  EXPECT_EQ(WithFailingAllocation(1, [&] { return MXCreateLogFile(&p); }), E_OUTOFMEMORY);
  EXPECT_EQ(p, kSentinel);

  // A message that cannot be formatted for want of memory is not written.
  ASSERT_EQ(MXCreateInstance(LIBID_MXUnitLib, nullptr, IID_IMXLogMsg, &p), S_OK);
  auto* msg = static_cast<IMXLogIn*>(p);
  ASSERT_EQ(MXCreateLogFile(&p), S_OK);
  auto* file = static_cast<IMXLogFile*>(p);
  EXPECT_TRUE(msg->SetLogOut(file));
  const MXString big(1000, MXWCHAR('x'));
  EXPECT_FALSE(WithFailingAllocation(1, [&] { return msg->Print(MXTEXT("%s"), big.c_str()); }));
  EXPECT_TRUE(msg->Print(MXTEXT("%s"), big.c_str()));
  file->Release();
  EXPECT_EQ(msg->Release(), 0u);
}

}  // namespace
}  // namespace MorvexUNIT
