// CMXLogMsg: formatting into the attached output, attaching and detaching,
// its queries, and the built-in components working together through the
// registry.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mxunit/component.h"
#include "support/mxunit_test.h"

namespace MorvexUNIT {
namespace {

using test::ReadBytes;
using test::Refs;
using test::ScratchFolder;
using test::Utf16Le;

// An output that records every text it is handed; `beforeWrite` runs before
// the text is copied.
class Recorder : public CMXUnknown, public IMXLogOut {
 public:
  // `destroyed`, when given, is a counter that the destructor raises by one, so it must outlive
  // the recorder.
  explicit Recorder(int* destroyed = nullptr) : CMXUnknown(nullptr), m_destroyed(destroyed) {}
  ~Recorder() override {
    if (m_destroyed != nullptr) ++*m_destroyed;
  }

  MXUNIT_DELEGATING_UNKNOWN

  void STDMETHODCALLTYPE Write(const MXWCHAR* text, UINT count) override {
    // Running the hook before the copy lets a nested Print do its work while this text is still
    // only borrowed; if it overwrote the caller's buffer, the recorded text would show it.
    if (beforeWrite) beforeWrite();
    writes.emplace_back(text, count);
    // Reads one unit past the count, which the sender must have set to zero. Once false, the flag
    // stays false for the later writes.
    allTerminated = allTerminated && text[count] == 0;
  }

  std::vector<MXString> writes;
  bool allTerminated = true;  // every text was followed by a zero unit
  std::function<void()> beforeWrite;

 private:
  int* m_destroyed;
};

// A new recorder with one reference, the caller's.
Recorder* NewRecorder(int* destroyed = nullptr) {
  Recorder* recorder = new Recorder(destroyed);
  // The new object starts without a reference; this call takes the one that the caller must later
  // release.
  recorder->NonDelegatingAddRef();
  return recorder;
}

// The built-in components registered, and a message object made through the
// registry.
class LogMsg : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MXCoInitialize(), S_OK);
    ASSERT_EQ(RegisterMXUnitLibFactory(), S_OK);
    void* p = nullptr;
    ASSERT_EQ(MXCreateInstance(LIBID_MXUnitLib, nullptr, IID_IMXLogMsg, &p), S_OK);
    // The pointer answered for IID_IMXLogMsg is used as an IMXLogIn, so the void pointer has to be
    // cast to exactly that type.
    msg = static_cast<IMXLogIn*>(p);
  }
  void TearDown() override {
    if (msg != nullptr) {
      // The message object goes first because it may still hold a reference on `out`; only after
      // that can the release of `out` return 0. The registry is shut down when both are gone.
      EXPECT_EQ(msg->Release(), 0u);
    }
    if (out != nullptr) {
      EXPECT_EQ(out->Release(), 0u);
    }
    EXPECT_EQ(MXCoUninitialize(), S_OK);
  }

  void Attach() {
    // The fixture keeps its own reference next to the one SetLogOut takes, so `writes` can still
    // be read after a detach.
    out = NewRecorder();
    ASSERT_TRUE(msg->SetLogOut(out));
  }

  IMXLogIn* msg = nullptr;
  Recorder* out = nullptr;
};

TEST_F(LogMsg, PrintNeedsAnOutput) {
  EXPECT_FALSE(msg->Print(MXTEXT("%d"), 1));
  Attach();
  // The result tells whether an output is attached after the call, so a detach that works returns
  // false.
  EXPECT_FALSE(msg->SetLogOut(nullptr));
  EXPECT_FALSE(msg->Print(MXTEXT("%d"), 2));
  EXPECT_TRUE(out->writes.empty());
}

TEST_F(LogMsg, PrintHandsOverTheFormattedTextInOneWrite) {
  Attach();
  EXPECT_TRUE(msg->Print(MXTEXT("%d-%s"), 7, MXTEXT("ab")));
  EXPECT_TRUE(msg->Print(MXTEXT("100%% done\r\n")));
  ASSERT_EQ(out->writes.size(), 2u);
  EXPECT_EQ(out->writes[0], MXTEXT("7-ab"));
  EXPECT_EQ(out->writes[1], MXTEXT("100% done\r\n"));
  EXPECT_TRUE(out->allTerminated);  // for outputs that read up to the zero
}

TEST_F(LogMsg, MessagesOfAnyLengthAreWrittenWhole) {
  Attach();
  // Lengths around 4096, one far beyond it, and then a short one to show that a long message
  // leaves nothing behind. The suffix adds three units, so 4094 gives a text of 4097, and its
  // presence shows that the end is not cut off.
  for (const std::size_t length : {4094u, 4095u, 4096u, 100000u, 3u}) {
    SCOPED_TRACE(length);
    out->writes.clear();
    const MXString body(length, MXWCHAR('x'));
    EXPECT_TRUE(msg->Print(MXTEXT("%s|%d"), body.c_str(), 42));
    ASSERT_EQ(out->writes.size(), 1u);
    EXPECT_EQ(out->writes[0], body + MXTEXT("|42"));
  }
}

TEST_F(LogMsg, FormatsThatCannotBeProcessedWriteNothing) {
  Attach();
  int written = 0;
  EXPECT_FALSE(msg->Print(MXTEXT("%n"), &written));
  // The part before %n could be formatted, yet no partial text may reach the output, and nothing
  // may be stored through the pointer.
  EXPECT_FALSE(msg->Print(MXTEXT("ok %d %n"), 1, &written));
  EXPECT_FALSE(msg->Print(nullptr));
  EXPECT_TRUE(out->writes.empty());
  EXPECT_EQ(written, 0);
  EXPECT_TRUE(msg->Print(MXTEXT("%d"), 5));  // the object still works
  ASSERT_EQ(out->writes.size(), 1u);
  EXPECT_EQ(out->writes[0], MXTEXT("5"));
}

TEST_F(LogMsg, AnOutputMayPrintAgainFromItsWrite) {
  Attach();
  bool inner = false;
  out->beforeWrite = [&] {
    // The nested Print comes back to this hook through Write; without the flag it would recurse
    // without end.
    if (inner) return;
    inner = true;
    msg->Print(MXTEXT("inner %s"), MXString(100, MXWCHAR('i')).c_str());
  };
  EXPECT_TRUE(msg->Print(MXTEXT("outer %d"), 1));
  // The inner text is recorded first, because the outer Write copies its own text only after the
  // hook returns. The outer text must come through unharmed.
  ASSERT_EQ(out->writes.size(), 2u);
  EXPECT_EQ(out->writes[0], MXTEXT("inner ") + MXString(100, MXWCHAR('i')));
  EXPECT_EQ(out->writes[1], MXTEXT("outer 1"));
}

TEST_F(LogMsg, SetLogOutHoldsOneReferenceOnTheAttachedOutput) {
  int destroyed = 0;
  Recorder* first = NewRecorder(&destroyed);
  Recorder* second = NewRecorder(&destroyed);
  EXPECT_TRUE(msg->SetLogOut(first));
  // One reference is the test's and the other the message object's.
  EXPECT_EQ(Refs(first), 2u);
  EXPECT_TRUE(msg->SetLogOut(first));  // the same output again
  EXPECT_EQ(Refs(first), 2u);
  EXPECT_EQ(first->Release(), 1u);      // only the message object holds it now
  EXPECT_TRUE(msg->SetLogOut(second));  // replacing releases the old one
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(Refs(second), 2u);
  EXPECT_FALSE(msg->SetLogOut(nullptr));
  EXPECT_EQ(Refs(second), 1u);

  EXPECT_TRUE(msg->SetLogOut(second));
  EXPECT_EQ(msg->Release(), 0u);  // destruction releases the output, which lives on
  msg = nullptr;
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(second->Release(), 0u);
  EXPECT_EQ(destroyed, 2);
}

TEST_F(LogMsg, QueriesAnswerTheMessageInterfaceAndTheAttachedOutput) {
  const GUID other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  // Not null at the start, so that the check below shows the refused query clearing it.
  void* p = msg;
  EXPECT_EQ(msg->QueryInterface(IID_IMXLogOut, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  Attach();
  ASSERT_EQ(msg->QueryInterface(IID_IMXLogOut, &p), S_OK);
  EXPECT_EQ(p, static_cast<IMXLogOut*>(out));
  // The fixture, the message object and this query hold one reference each. The message object
  // passes on the attached output itself, not a wrapper.
  EXPECT_EQ(Refs(out), 3u);
  out->Release();

  ASSERT_EQ(msg->QueryInterface(IID_IMXLogMsg, &p), S_OK);
  EXPECT_EQ(p, msg);
  EXPECT_EQ(Refs(msg), 2u);
  msg->Release();
  ASSERT_EQ(msg->QueryInterface(IID_IUnknown, &p), S_OK);
  // IID_IUnknown yields the non-delegating base, so `msg` is cast through its class to compare the
  // same address. Release on `msg` then gives back the query's reference, as the final count of 1
  // confirms.
  EXPECT_EQ(p, static_cast<IMXNonDelegatingUnknown*>(static_cast<CMXLogMsg*>(msg)));
  msg->Release();

  for (const GUID* id : {&IID_IMXLogFile, &other}) {
    p = msg;
    EXPECT_EQ(msg->QueryInterface(*id, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
  }
  for (const GUID* id : {&IID_IMXLogMsg, &IID_IMXLogOut, &IID_IUnknown, &other}) {
    EXPECT_EQ(msg->QueryInterface(*id, nullptr), E_POINTER);
  }
  EXPECT_EQ(Refs(msg), 1u);
  EXPECT_EQ(Refs(out), 2u);
}

TEST_F(LogMsg, BuiltInComponentsWriteALogFileTogether) {
  ScratchFolder folder;
  void* p = nullptr;
  ASSERT_EQ(MXCreateInstance(LIBID_MXUnitLib, nullptr, IID_IMXLogFile, &p), S_OK);
  auto* file = static_cast<IMXLogFile*>(p);
  ASSERT_EQ(file->Open(folder.WidePath("app.log").c_str()), 0);
  EXPECT_TRUE(msg->SetLogOut(file));
  EXPECT_EQ(file->Release(), 1u);  // the message object holds the file now
  // Long enough to put a message of 40001 units between two short ones, which checks the order and
  // completeness in the file.
  const MXString big(40000, MXWCHAR('b'));
  EXPECT_TRUE(msg->Print(MXTEXT("%d %s\n"), 1, MXTEXT("started")));
  EXPECT_TRUE(msg->Print(MXTEXT("%s\n"), big.c_str()));
  EXPECT_TRUE(msg->Print(MXTEXT("%d%%\n"), 100));
  EXPECT_EQ(msg->Release(), 0u);  // releases the file, which closes
  msg = nullptr;
  EXPECT_EQ(ReadBytes(folder.Path("app.log")), Utf16Le(MXTEXT("1 started\n") + big + MXTEXT("\n100%\n")));
}

TEST_F(LogMsg, RegisteringTheBuiltInsTwiceRegistersBothTwice) {
  ASSERT_EQ(RegisterMXUnitLibFactory(), S_OK);
  for (const GUID* clsid : {&IID_IMXLogMsg, &IID_IMXLogFile}) {
    // SetUp and this test register each class once, so two removals find an entry and return
    // S_FALSE; the third finds none left and returns S_OK. Both keys have the same text and a null
    // last field, so the class id alone tells them apart.
    const CMXRegisterFactory key = {MXTEXT("key"), clsid, nullptr};
    EXPECT_EQ(MXFactoryUnRegister(LIBID_MXUnitLib, &key), S_FALSE);
    EXPECT_EQ(MXFactoryUnRegister(LIBID_MXUnitLib, &key), S_FALSE);
    EXPECT_EQ(MXFactoryUnRegister(LIBID_MXUnitLib, &key), S_OK);
  }
}

}  // namespace
}  // namespace MorvexUNIT
