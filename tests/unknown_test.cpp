// CMXUnknown: the count, the two faces, aggregation, copies and the factory
// record.
#include <gtest/gtest.h>

#include "mxunit/object.h"

namespace MorvexUNIT {
namespace {

// {6B1E0F0A-1D2C-4B3A-9F8E-7D6C5B4A3921}
constexpr GUID IID_ITestThing = {0x6B1E0F0A, 0x1D2C, 0x4B3A, {0x9F, 0x8E, 0x7D, 0x6C, 0x5B, 0x4A, 0x39, 0x21}};

struct ITestThing : IUnknown {
  virtual int STDMETHODCALLTYPE Value() = 0;
};

// A component that offers ITestThing and counts its destructions.
class Thing : public CMXUnknown, public ITestThing {
 public:
  explicit Thing(IUnknown* outer = nullptr, int* destroyed = nullptr) : CMXUnknown(outer), m_destroyed(destroyed) {}
  ~Thing() override {
    if (m_destroyed != nullptr) ++*m_destroyed;
  }

  // Fills the three IUnknown slots that come with ITestThing. Calls made through them go to the
  // owner: this object itself when outer is null, the outer object when it is aggregated.
  MXUNIT_DELEGATING_UNKNOWN

  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const GUID& riid, void** ppv) override {
    // This check must come first, since the branch below writes through ppv.
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_ITestThing) {
      *ppv = static_cast<ITestThing*>(this);
      // The reference is taken through the interface and so lands on the owner's count. For an
      // aggregated Thing the outer object is charged, which is where a later Release on the same
      // pointer will go.
      static_cast<ITestThing*>(this)->AddRef();
      return S_OK;
    }
    // IID_IUnknown is left to the base, which hands out the non-delegating face. Identifiers it
    // does not know end in E_NOINTERFACE with *ppv cleared.
    return CMXUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  int STDMETHODCALLTYPE Value() override { return 42; }

 private:
  // Borrowed from the test and may be null. The int must outlive the object, because the
  // destructor writes to it.
  int* m_destroyed;
};

// An outer object that records what reaches its IUnknown.
class Outer : public IUnknown {
 public:
  // Keeps the addresses of both arguments, so a test can tell a forwarded call from one made with
  // copies. *ppv is left unwritten.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    lastIid = &riid;
    lastPpv = ppv;
    ++queries;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  // Reaching zero deletes nothing, so an Outer can live on the stack.
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }

  const GUID* lastIid = nullptr;
  void** lastPpv = nullptr;
  int queries = 0;
  int refs = 0;
  virtual ~Outer() = default;
};

TEST(Unknown, NewObjectOwnsItselfAndCountsFromZero) {
  int destroyed = 0;
  Thing* thing = new Thing(nullptr, &destroyed);
  // Without an outer object the owner is the object's own non-delegating face, viewed as an
  // IUnknown. Calls sent to the owner then run the non-delegating methods.
  EXPECT_EQ(thing->GetOwner(), reinterpret_cast<IUnknown*>(static_cast<IMXNonDelegatingUnknown*>(thing)));
  EXPECT_EQ(thing->NonDelegatingAddRef(), 1u);
  EXPECT_EQ(thing->NonDelegatingAddRef(), 2u);
  EXPECT_EQ(thing->NonDelegatingAddRef(), 3u);
  EXPECT_EQ(thing->NonDelegatingRelease(), 2u);
  EXPECT_EQ(thing->NonDelegatingRelease(), 1u);
  EXPECT_EQ(destroyed, 0);
  // The third release matches the third AddRef and deletes the object. From here on thing dangles,
  // and the result is read from the local counter.
  EXPECT_EQ(thing->NonDelegatingRelease(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST(Unknown, QueryForIUnknownGivesTheNonDelegatingFace) {
  Thing* thing = new Thing;
  thing->NonDelegatingAddRef();
  void* p = nullptr;
  EXPECT_EQ(thing->NonDelegatingQueryInterface(IID_IUnknown, &p), S_OK);
  EXPECT_EQ(p, static_cast<IMXNonDelegatingUnknown*>(thing));
  // One from the setup, one from the query and one from this call make 3, hence three releases to
  // free the object.
  EXPECT_EQ(thing->NonDelegatingAddRef(), 3u);  // the query took one
  thing->NonDelegatingRelease();
  thing->NonDelegatingRelease();
  thing->NonDelegatingRelease();
}

TEST(Unknown, QueryFailuresChangeNoCount) {
  Thing* thing = new Thing;
  thing->NonDelegatingAddRef();
  const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // Starts non-null, so the null seen after the failed query must have been written by it.
  void* p = thing;
  EXPECT_EQ(thing->NonDelegatingQueryInterface(other, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(thing->NonDelegatingQueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(thing->NonDelegatingQueryInterface(IID_ITestThing, nullptr), E_POINTER);
  // Zero proves that none of the three failed queries kept a reference: 1 - 1 = 0. It also frees
  // the object.
  EXPECT_EQ(thing->NonDelegatingRelease(), 0u);
}

TEST(Unknown, IdentifiersCompareByTheirBytes) {
  Thing* thing = new Thing;
  thing->NonDelegatingAddRef();
  const GUID copy = IID_IUnknown;  // same bytes, other address
  void* p = nullptr;
  EXPECT_EQ(thing->NonDelegatingQueryInterface(copy, &p), S_OK);
  EXPECT_EQ(thing->NonDelegatingRelease(), 1u);
  EXPECT_EQ(thing->NonDelegatingRelease(), 0u);
}

TEST(Unknown, DelegatingFaceOfAPlainObjectLandsOnItsOwnCount) {
  int destroyed = 0;
  Thing* thing = new Thing(nullptr, &destroyed);
  // The count runs 1 here, 2 after the query, 3 after AddRef and 4 after QueryInterface. The four
  // releases then give 3, 2, 1 and 0, whichever face each reference came through.
  thing->NonDelegatingAddRef();
  void* p = nullptr;
  ASSERT_EQ(thing->NonDelegatingQueryInterface(IID_ITestThing, &p), S_OK);
  auto* iface = static_cast<ITestThing*>(p);
  EXPECT_EQ(iface->Value(), 42);
  EXPECT_EQ(iface->AddRef(), 3u);
  void* q = nullptr;
  EXPECT_EQ(iface->QueryInterface(IID_IUnknown, &q), S_OK);  // through the owner
  EXPECT_EQ(q, static_cast<IMXNonDelegatingUnknown*>(thing));
  EXPECT_EQ(iface->Release(), 3u);
  EXPECT_EQ(iface->Release(), 2u);
  EXPECT_EQ(iface->Release(), 1u);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(iface->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST(Unknown, AggregatedObjectDelegatesToItsOuterUnchanged) {
  Outer outer;
  // Lives on the stack, so its own count must not be released to zero, which would delete it. It
  // is declared after outer and therefore destroyed before the owner it points to.
  Thing inner(&outer);
  EXPECT_EQ(inner.GetOwner(), &outer);
  ITestThing* iface = &inner;
  void* slot = nullptr;
  EXPECT_EQ(iface->QueryInterface(IID_ITestThing, &slot), E_NOINTERFACE);
  EXPECT_EQ(outer.queries, 1);
  // Compares addresses, not contents: the outer object must receive the caller's own identifier
  // and slot.
  EXPECT_EQ(outer.lastIid, &IID_ITestThing);
  EXPECT_EQ(outer.lastPpv, &slot);
  EXPECT_EQ(iface->AddRef(), 1u);
  EXPECT_EQ(iface->AddRef(), 2u);
  EXPECT_EQ(iface->Release(), 1u);
  // The inner count is governed through the non-delegating face only.
  EXPECT_EQ(inner.NonDelegatingAddRef(), 1u);
  // An aggregated query takes its reference on the outer object.
  void* p = nullptr;
  ASSERT_EQ(inner.NonDelegatingQueryInterface(IID_ITestThing, &p), S_OK);
  // The outer count stood at 1 after the release above, and the query made it 2. The inner count
  // is still 1, so the next AddRef on it returns 2.
  EXPECT_EQ(outer.refs, 2);
  EXPECT_EQ(inner.NonDelegatingAddRef(), 2u);
}

TEST(Unknown, CopyKeepsCountAndOwner) {
  Thing source;
  source.NonDelegatingAddRef();
  source.NonDelegatingAddRef();
  source.NonDelegatingAddRef();
  // The count of 3 is copied along with the owner, so the copy's next AddRef gives 4. That owner
  // is source itself, whose count goes from 3 to 4 through iface and back to 3.
  Thing copy(source);
  EXPECT_EQ(copy.GetOwner(), source.GetOwner());
  EXPECT_EQ(copy.NonDelegatingAddRef(), 4u);
  // The copy's delegating calls reach the source.
  ITestThing* iface = &copy;
  EXPECT_EQ(iface->AddRef(), 4u);
  EXPECT_EQ(source.NonDelegatingRelease(), 3u);

  Outer outer;
  Thing aggregated(&outer);
  Thing assigned;
  // Assignment replaces the owner, which was assigned itself, with outer. Both counts are 0 at
  // this point, so the AddRef below returns 1.
  EXPECT_EQ(&(assigned = aggregated), &assigned);
  EXPECT_EQ(assigned.GetOwner(), &outer);
  EXPECT_EQ(assigned.NonDelegatingAddRef(), 1u);
}

int g_creates = 0;
// Returns the object with count 0, so the caller has to take the first reference. The write to
// *result requires a non-null pointer.
CMXUnknown* CreateThing(IUnknown* outer, LONG* result) {
  ++g_creates;
  *result = S_OK;
  return new Thing(outer);
}

TEST(RegisterFactory, CreateInstanceFollowsTheRecord) {
  const GUID clsid = {7, 7, 7, {7, 7, 7, 7, 7, 7, 7, 7}};
  CMXRegisterFactory record = {MXTEXT("Thing"), &clsid, &CreateThing};
  g_creates = 0;
  // A null result pointer stops the call before the factory runs, as the unchanged g_creates
  // shows.
  EXPECT_EQ(record.CreateInstance(nullptr, nullptr), nullptr);
  EXPECT_EQ(g_creates, 0);

  // A marker value that must survive: a record without a create function returns null and leaves
  // the result alone.
  LONG result = 12345;
  CMXRegisterFactory empty = {MXTEXT("None"), &clsid, nullptr};
  EXPECT_EQ(empty.CreateInstance(nullptr, &result), nullptr);
  EXPECT_EQ(result, 12345);

  Outer outer;
  CMXUnknown* object = record.CreateInstance(&outer, &result);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(g_creates, 1);
  EXPECT_EQ(result, S_OK);
  EXPECT_EQ(object->GetOwner(), &outer);
  EXPECT_EQ(object->NonDelegatingAddRef(), 1u);  // handed over with count 0
  // Deletes the object. Its lifetime hangs on its own count, although its owner is outer.
  EXPECT_EQ(object->NonDelegatingRelease(), 0u);

  CMXRegisterFactory copy = {nullptr, nullptr, nullptr};
  EXPECT_EQ(&(copy = record), &copy);
  EXPECT_EQ(copy.name, record.name);
  // The record stores a pointer to the identifier, so a copy shares it and clsid must outlive
  // both.
  EXPECT_EQ(copy.clsid, &clsid);
  EXPECT_EQ(copy.create, &CreateThing);
}

TEST(Unknown, HandshakeHandsOverExactlyOneReference) {
  int destroyed = 0;
  Thing* thing = new Thing(nullptr, &destroyed);
  // The handshake of the registry: AddRef, query, Release.
  thing->NonDelegatingAddRef();
  void* p = nullptr;
  // The result is kept because the release comes before it is checked. On success the count goes
  // 1, 2, 1 and leaves the caller one reference; on failure it goes 1, 0 and the object is gone.
  HRESULT hr = thing->NonDelegatingQueryInterface(IID_ITestThing, &p);
  thing->NonDelegatingRelease();
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(static_cast<ITestThing*>(p)->Release(), 0u);
  EXPECT_EQ(destroyed, 1);

  // A failed query destroys the object at the release.
  thing = new Thing(nullptr, &destroyed);
  thing->NonDelegatingAddRef();
  const GUID other = {9, 9, 9, {9, 9, 9, 9, 9, 9, 9, 9}};
  EXPECT_EQ(thing->NonDelegatingQueryInterface(other, &p), E_NOINTERFACE);
  EXPECT_EQ(thing->NonDelegatingRelease(), 0u);
  EXPECT_EQ(destroyed, 2);
}

TEST(PlatformTypes, WidthsAndValuesAreThoseOfWin32) {
  static_assert(sizeof(MXWCHAR) == 2, "wide text is UTF-16");
  static_assert(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(HRESULT) == 4, "32-bit longs");
  static_assert(sizeof(GUID) == 16 && sizeof(RECT) == 16 && sizeof(POINT) == 8, "Win32 layouts");
  EXPECT_LT(E_FAIL, 0);
  // HRESULT is signed and failure codes are negative, so the cast allows comparison with the usual
  // hexadecimal form.
  EXPECT_EQ(static_cast<ULONG>(E_OUTOFMEMORY), 0x8007000Eu);
  EXPECT_EQ(static_cast<ULONG>(E_POINTER), 0x80004003u);
  EXPECT_EQ(static_cast<ULONG>(E_NOINTERFACE), 0x80004002u);
  const MXString text = MXTEXT("abc");
  EXPECT_EQ(text.size(), 3u);
  EXPECT_EQ(text[2], MXWCHAR('c'));
  EXPECT_EQ(IID_IUnknown.Data4[0], 0xC0);
  EXPECT_EQ(IID_IUnknown.Data4[7], 0x46);
}

}  // namespace
}  // namespace MorvexUNIT
