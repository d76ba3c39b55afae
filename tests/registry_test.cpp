// The factory registry: its life, registration, removal and every way
// creation through it can end. Each test leaves the registry absent.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "mxunit/component.h"

namespace MorvexUNIT {
namespace {

constexpr GUID kLib = {0x0A11CE00, 1, 2, {3, 4, 5, 6, 7, 8, 9, 1}};
constexpr GUID kOtherLib = {0x0A11CE00, 1, 2, {3, 4, 5, 6, 7, 8, 9, 2}};
constexpr GUID kProbe = {0x9B0BE000, 1, 2, {3, 4, 5, 6, 7, 8, 9, 1}};
constexpr GUID kUnknownClass = {0x9B0BE000, 1, 2, {3, 4, 5, 6, 7, 8, 9, 0xFF}};

// What the probes' create functions and destructors did; counted atomically
// for the test that creates on several threads.
struct Tally {
  std::atomic<int> creates{0};
  std::atomic<int> destroyed{0};
  IUnknown* lastOuter = nullptr;

  void Reset() {
    creates = 0;
    destroyed = 0;
    lastOuter = nullptr;
  }
};
Tally g_tally;

struct IProbe : IUnknown {
  virtual int STDMETHODCALLTYPE Tag() = 0;
};

// A component that answers its class id (passed at construction) with its
// IProbe, or answers nothing of its own when `clsid` is null.
class Probe : public CMXUnknown, public IProbe {
 public:
  Probe(IUnknown* outer, const GUID* clsid, int tag) : CMXUnknown(outer), m_clsid(clsid), m_tag(tag) {}
  ~Probe() override { ++g_tally.destroyed; }

  MXUNIT_DELEGATING_UNKNOWN

  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const GUID& riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (m_clsid != nullptr && riid == *m_clsid) {
      IProbe* face = this;
      *ppv = face;
      face->AddRef();
      return S_OK;
    }
    return CMXUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  int STDMETHODCALLTYPE Tag() override { return m_tag; }

 private:
  const GUID* m_clsid;
  int m_tag;
};

// Create functions: a probe answering kProbe, tagged 1 or 2; one that
// answers nothing; one that reports a failure with an object; one that gives
// no object; one that throws.
template <int kTag>
CMXUnknown* CreateProbe(IUnknown* outer, LONG* result) {
  ++g_tally.creates;
  if (outer != nullptr) g_tally.lastOuter = outer;
  *result = S_OK;
  return new Probe(outer, &kProbe, kTag);
}
CMXUnknown* CreateMute(IUnknown* outer, LONG* result) {
  ++g_tally.creates;
  *result = S_OK;
  return new Probe(outer, nullptr, 0);
}
CMXUnknown* CreateFailing(IUnknown* outer, LONG* result) {
  ++g_tally.creates;
  *result = E_ACCESSDENIED;
  return new Probe(outer, &kProbe, 0);
}
CMXUnknown* CreateNothing(IUnknown*, LONG* result) {
  ++g_tally.creates;
  *result = S_OK;
  return nullptr;
}
CMXUnknown* CreateThrowing(IUnknown*, LONG*) {
  ++g_tally.creates;
  throw std::runtime_error("no probe today");
}

const CMXRegisterFactory kProbeRecord = {MXTEXT("Probe"), &kProbe, &CreateProbe<1>};
const CMXRegisterFactory kSecondProbeRecord = {MXTEXT("Probe 2"), &kProbe, &CreateProbe<2>};

// An outer object that only counts.
struct Outer : IUnknown {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  virtual ~Outer() = default;
};

void* const kSentinel = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x5EE1));

// Creates through the registry; on success checks the object's tag and that
// the one reference handed out is the only one.
HRESULT CreateAndDrop(const GUID& lib, const GUID& clsid, int* tag = nullptr) {
  void* p = nullptr;
  const HRESULT hr = MXCreateInstance(lib, nullptr, clsid, &p);
  if (SUCCEEDED(hr)) {
    auto* probe = static_cast<IProbe*>(p);
    if (tag != nullptr) *tag = probe->Tag();
    EXPECT_EQ(probe->Release(), 0u);
  }
  return hr;
}

class Registry : public testing::Test {
 protected:
  void SetUp() override {
    g_tally.Reset();
    ASSERT_EQ(MXCoInitialize(), S_OK);
  }
  void TearDown() override { EXPECT_EQ(MXCoUninitialize(), S_OK); }
};

TEST(RegistryAbsent, EverythingButInitializeFails) {
  for (int round = 0; round < 2; ++round) {  // before the first MXCoInitialize, then after MXCoUninitialize
    SCOPED_TRACE(round);
    EXPECT_EQ(MXFactoryRegister(kLib, &kProbeRecord), E_FAIL);
    EXPECT_EQ(MXFactoryUnRegister(kLib, &kProbeRecord), E_FAIL);
    EXPECT_EQ(RegisterMXUnitLibFactory(), E_FAIL);
    void* p = kSentinel;
    EXPECT_EQ(MXCreateInstance(kLib, nullptr, kProbe, &p), E_FAIL);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(MXCoUninitialize(), S_OK);  // nothing to free

    ASSERT_EQ(MXCoInitialize(), S_OK);
    ASSERT_EQ(MXFactoryRegister(kLib, &kProbeRecord), S_OK);
    ASSERT_EQ(MXCoUninitialize(), S_OK);
  }
}

TEST_F(Registry, InitializeTwiceKeepsOneRegistry) {
  ASSERT_EQ(MXFactoryRegister(kLib, &kProbeRecord), S_OK);
  EXPECT_EQ(MXCoInitialize(), S_OK);
  EXPECT_EQ(CreateAndDrop(kLib, kProbe), S_OK);  // the record is still there
  EXPECT_EQ(MXCoUninitialize(), S_OK);
  EXPECT_EQ(CreateAndDrop(kLib, kProbe), E_FAIL);  // one uninitialize freed it
  ASSERT_EQ(MXCoInitialize(), S_OK);               // a new, empty registry
  void* p = kSentinel;
  EXPECT_EQ(MXCreateInstance(kLib, nullptr, kProbe, &p), E_FAIL);
  EXPECT_EQ(p, kSentinel);  // unknown library
}

TEST_F(Registry, CreationHandsOutTheClassIdInterfaceWithOneReference) {
  ASSERT_EQ(MXFactoryRegister(kLib, &kProbeRecord), S_OK);
  void* p = nullptr;
  ASSERT_EQ(MXCreateInstance(kLib, nullptr, kProbe, &p), S_OK);
  auto* probe = static_cast<IProbe*>(p);
  EXPECT_EQ(probe->Tag(), 1);
  EXPECT_EQ(g_tally.lastOuter, nullptr);
  // The object does not depend on its record or on the registry.
  EXPECT_EQ(MXFactoryUnRegister(kLib, &kProbeRecord), S_FALSE);
  EXPECT_EQ(MXCoUninitialize(), S_OK);
  EXPECT_EQ(probe->AddRef(), 2u);
  EXPECT_EQ(probe->Release(), 1u);
  EXPECT_EQ(g_tally.destroyed.load(), 0);
  EXPECT_EQ(probe->Release(), 0u);
  EXPECT_EQ(g_tally.destroyed.load(), 1);
}

// Every way MXCreateInstance can fail, and what it does to *ppv.
TEST_F(Registry, CreationFailures) {
  constexpr GUID kMute = {0x9B0BE000, 1, 2, {3, 4, 5, 6, 7, 8, 9, 2}};
  constexpr GUID kFailing = {0x9B0BE000, 1, 2, {3, 4, 5, 6, 7, 8, 9, 3}};
  constexpr GUID kNothing = {0x9B0BE000, 1, 2, {3, 4, 5, 6, 7, 8, 9, 4}};
  constexpr GUID kNoFunction = {0x9B0BE000, 1, 2, {3, 4, 5, 6, 7, 8, 9, 5}};
  constexpr GUID kThrowing = {0x9B0BE000, 1, 2, {3, 4, 5, 6, 7, 8, 9, 6}};
  ASSERT_EQ(MXFactoryRegister(kLib, &kProbeRecord), S_OK);
  const CMXRegisterFactory records[] = {
      {MXTEXT("Mute"), &kMute, &CreateMute},
      {MXTEXT("Failing"), &kFailing, &CreateFailing},
      {MXTEXT("Nothing"), &kNothing, &CreateNothing},
      {MXTEXT("No function"), &kNoFunction, nullptr},
      {MXTEXT("Throwing"), &kThrowing, &CreateThrowing},
  };
  for (const CMXRegisterFactory& record : records) ASSERT_EQ(MXFactoryRegister(kLib, &record), S_OK);

  enum Out { kNull, kUnchanged };
  Outer outer;
  const struct {
    const char* what;
    const GUID* lib;
    const GUID* clsid;
    IUnknown* outer;
    HRESULT result;
    Out out;
    int creates;
    int destroyed;
  } cases[] = {
      {"unknown library", &kOtherLib, &kProbe, nullptr, E_FAIL, kUnchanged, 0, 0},
      {"unknown class", &kLib, &kUnknownClass, nullptr, E_FAIL, kNull, 0, 0},
      {"outer object", &kLib, &kProbe, &outer, CLASS_E_NOAGGREGATION, kNull, 0, 0},
      {"no object", &kLib, &kNothing, nullptr, E_OUTOFMEMORY, kUnchanged, 1, 0},
      {"no create function", &kLib, &kNoFunction, nullptr, E_OUTOFMEMORY, kUnchanged, 0, 0},
      {"failure code", &kLib, &kFailing, nullptr, E_ACCESSDENIED, kUnchanged, 1, 1},
      {"own class id not answered", &kLib, &kMute, nullptr, E_NOINTERFACE, kNull, 1, 1},
      {"exception", &kLib, &kThrowing, nullptr, E_FAIL, kNull, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_tally.Reset();
    void* p = kSentinel;
    EXPECT_EQ(MXCreateInstance(*c.lib, c.outer, *c.clsid, &p), c.result);
    EXPECT_EQ(p, c.out == kNull ? nullptr : kSentinel);
    EXPECT_EQ(g_tally.creates.load(), c.creates);
    EXPECT_EQ(g_tally.destroyed.load(), c.destroyed);
  }

  g_tally.Reset();
  EXPECT_EQ(MXCreateInstance(kLib, nullptr, kProbe, nullptr), E_POINTER);
  EXPECT_EQ(g_tally.creates.load(), 0);
}

TEST_F(Registry, AggregationStaysAvailableThroughTheRecord) {
  Outer outer;
  LONG result = E_FAIL;
  CMXUnknown* inner = kProbeRecord.CreateInstance(&outer, &result);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(result, S_OK);
  EXPECT_EQ(inner->GetOwner(), &outer);
  EXPECT_EQ(g_tally.lastOuter, &outer);
  EXPECT_EQ(inner->NonDelegatingAddRef(), 1u);
  EXPECT_EQ(inner->NonDelegatingRelease(), 0u);
  EXPECT_EQ(g_tally.destroyed.load(), 1);
}

TEST_F(Registry, RemovalTakesOneCopyAtATimeByClassId) {
  ASSERT_EQ(MXFactoryRegister(kLib, &kProbeRecord), S_OK);
  ASSERT_EQ(MXFactoryRegister(kLib, &kProbeRecord), S_OK);
  // Another record with the same class id bytes, at another address, serves
  // for the removal.
  const GUID clsid = kProbe;
  const CMXRegisterFactory key = {MXTEXT("key"), &clsid, nullptr};
  EXPECT_EQ(MXFactoryUnRegister(kLib, &key), S_FALSE);
  EXPECT_EQ(CreateAndDrop(kLib, kProbe), S_OK);
  EXPECT_EQ(MXFactoryUnRegister(kLib, &key), S_FALSE);
  EXPECT_EQ(CreateAndDrop(kLib, kProbe), E_FAIL);
  EXPECT_EQ(MXFactoryUnRegister(kLib, &key), S_OK);

  const CMXRegisterFactory unknownClass = {MXTEXT("unknown"), &kUnknownClass, nullptr};
  ASSERT_EQ(MXFactoryRegister(kLib, &kProbeRecord), S_OK);
  EXPECT_EQ(MXFactoryUnRegister(kLib, &unknownClass), S_OK);
  EXPECT_EQ(MXFactoryUnRegister(kOtherLib, &kProbeRecord), S_OK);
  EXPECT_EQ(CreateAndDrop(kLib, kProbe), S_OK);  // neither removed anything
}

TEST_F(Registry, LookupsCompareIdentifiersByTheirBytes) {
  // Two records with one class id: the first registered is used until it goes.
  ASSERT_EQ(MXFactoryRegister(kLib, &kProbeRecord), S_OK);
  ASSERT_EQ(MXFactoryRegister(kLib, &kSecondProbeRecord), S_OK);
  int tag = 0;
  EXPECT_EQ(CreateAndDrop(kLib, kProbe, &tag), S_OK);
  EXPECT_EQ(tag, 1);

  // Equal class ids under another library are independent of these.
  ASSERT_EQ(MXFactoryRegister(kOtherLib, &kSecondProbeRecord), S_OK);
  EXPECT_EQ(MXFactoryUnRegister(kOtherLib, &kProbeRecord), S_FALSE);
  EXPECT_EQ(CreateAndDrop(kOtherLib, kProbe), E_FAIL);
  EXPECT_EQ(CreateAndDrop(kLib, kProbe, &tag), S_OK);
  EXPECT_EQ(tag, 1);

  // A library id with the same bytes at another address joins the entry.
  const GUID sameLib = kLib;
  const GUID sameClass = kProbe;
  EXPECT_EQ(MXFactoryUnRegister(sameLib, &kProbeRecord), S_FALSE);
  EXPECT_EQ(CreateAndDrop(sameLib, sameClass, &tag), S_OK);
  EXPECT_EQ(tag, 2);
  ASSERT_EQ(MXFactoryRegister(sameLib, &kProbeRecord), S_OK);
  EXPECT_EQ(MXFactoryUnRegister(kLib, &kProbeRecord), S_FALSE);  // tag 2 goes first
  EXPECT_EQ(CreateAndDrop(kLib, kProbe, &tag), S_OK);
  EXPECT_EQ(tag, 1);
}

TEST_F(Registry, NullRecordsAreRefused) {
  const CMXRegisterFactory noClass = {MXTEXT("no class"), nullptr, &CreateProbe<1>};
  for (const CMXRegisterFactory* record : {static_cast<const CMXRegisterFactory*>(nullptr), &noClass}) {
    EXPECT_EQ(MXFactoryRegister(kLib, record), E_POINTER);
    EXPECT_EQ(MXFactoryUnRegister(kLib, record), E_POINTER);
  }
  void* p = kSentinel;
  EXPECT_EQ(MXCreateInstance(kLib, nullptr, kProbe, &p), E_FAIL);
  EXPECT_EQ(p, kSentinel);  // no library entry was made
}

using RegistryConcurrency = Registry;

TEST_F(RegistryConcurrency, CreationRunsOnSeveralThreadsAtOnce) {
  ASSERT_EQ(MXFactoryRegister(kLib, &kProbeRecord), S_OK);
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int& failed : failures) {
    threads.emplace_back([&failed] {
      for (int i = 0; i < 500; ++i) {
        void* p = nullptr;
        if (MXCreateInstance(kLib, nullptr, kProbe, &p) != S_OK || static_cast<IProbe*>(p)->Release() != 0) ++failed;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace MorvexUNIT
