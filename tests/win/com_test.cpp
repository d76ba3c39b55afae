// The COM way on Windows: the IUnknown* that the non-delegating query hands
// out is a real COM interface pointer, called with the COM calling convention.
#include <gtest/gtest.h>

#include "mxunit/object.h"

namespace MorvexUNIT {
namespace {

class Plain : public CMXUnknown, public IUnknown {
 public:
  explicit Plain(int* destroyed) : CMXUnknown(nullptr), m_destroyed(destroyed) {}
  ~Plain() override { ++*m_destroyed; }
  MXUNIT_DELEGATING_UNKNOWN

 private:
  int* m_destroyed;
};

const GUID kOther = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

TEST(WindowsCom, NonDelegatingFaceIsACallableIUnknown) {
  int destroyed = 0;
  Plain* object = new Plain(&destroyed);
  object->NonDelegatingAddRef();
  IUnknown* unknown = nullptr;
  ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->AddRef(), 3u);
  IUnknown* again = nullptr;
  EXPECT_EQ(unknown->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)), S_OK);
  EXPECT_EQ(again, unknown);
  EXPECT_EQ(unknown->QueryInterface(kOther, reinterpret_cast<void**>(&again)), E_NOINTERFACE);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(unknown->Release(), 3u);
  EXPECT_EQ(unknown->Release(), 2u);
  EXPECT_EQ(unknown->Release(), 1u);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(unknown->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace MorvexUNIT
