// component_example: the registry and the log components. Registers the
// library's factories and a component of its own (an output that echoes to
// the console), creates a log file and a message object through the
// registry, writes a few lines, reads the UTF-16 file back and then sends
// messages to the console component instead.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "mxunit/component.h"

using namespace MorvexUNIT;

// The application's own library id and its console output's class id.
constexpr GUID LIBID_ExampleApp = {0x5E1F0A11, 0x2B3C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
constexpr GUID CLSID_ConsoleOut = {0x5E1F0A12, 0x2B3C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};

// UTF-8 of UTF-16 text (unpaired surrogates become U+FFFD).
std::string ToUtf8(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Reads a log file back: two bytes per code unit, low byte first, no
// byte-order mark.
std::u16string ReadUtf16File(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  return text;
}

// The application's component: a log output that prints what it is given.
// It answers its class id with its IMXLogOut, as the registry requires.
class ConsoleOut : public CMXUnknown, public IMXLogOut {
 public:
  explicit ConsoleOut(IUnknown* outer) : CMXUnknown(outer) {}

  MXUNIT_DELEGATING_UNKNOWN

  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const GUID& riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == CLSID_ConsoleOut) {
      IMXLogOut* face = this;
      *ppv = face;
      face->AddRef();
      return S_OK;
    }
    return CMXUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  void STDMETHODCALLTYPE Write(const MXWCHAR* text, UINT count) override {
    if (text == nullptr || count == 0) return;
    std::fputs(("  console| " + ToUtf8(std::u16string(text, text + count))).c_str(), stdout);
  }

  static CMXUnknown* Create(IUnknown* outer, LONG* result) {
    ConsoleOut* object = new (std::nothrow) ConsoleOut(outer);
    *result = object != nullptr ? S_OK : E_OUTOFMEMORY;
    return object;
  }
};

const CMXRegisterFactory kConsoleFactory = {MXTEXT("ConsoleOut"), &CLSID_ConsoleOut, &ConsoleOut::Create};

// Creates through the registry; exits on failure.
template <typename Interface>
Interface* Create(const GUID& libid, const GUID& clsid) {
  void* p = nullptr;
  const HRESULT hr = MXCreateInstance(libid, nullptr, clsid, &p);
  if (FAILED(hr)) {
    std::fprintf(stderr, "MXCreateInstance failed: 0x%08lX\n", static_cast<unsigned long>(hr));
    std::exit(1);
  }
  return static_cast<Interface*>(p);
}

int main() {
  // Start-up, on one thread: the registry, the library's factories, ours.
  if (FAILED(MXCoInitialize()) || FAILED(RegisterMXUnitLibFactory()) ||
      FAILED(MXFactoryRegister(LIBID_ExampleApp, &kConsoleFactory))) {
    std::fputs("registration failed\n", stderr);
    return 1;
  }

  const std::filesystem::path path = std::filesystem::temp_directory_path() / "component_example.log";
  std::filesystem::remove(path);
  const std::u16string units = path.u16string();
  const MXString widePath(units.begin(), units.end());

  IMXLogFile* file = Create<IMXLogFile>(LIBID_MXUnitLib, IID_IMXLogFile);
  IMXLogIn* log = Create<IMXLogIn>(LIBID_MXUnitLib, IID_IMXLogMsg);
  if (file->Open(widePath.c_str()) != 0) {
    std::fprintf(stderr, "cannot open %s\n", path.string().c_str());
    return 1;
  }
  log->SetLogOut(file);  // the message object holds a reference on the file now

  // Nothing is added to a message: each line carries its own line end.
  log->Print(MXTEXT("%s started\n"), MXTEXT("component_example"));
  for (int step = 1; step <= 3; ++step) log->Print(MXTEXT("step %d of %d: %s\n"), step, 3, MXTEXT("done"));
  log->Print(MXTEXT("100%% of the work, %s\n"), MXTEXT("gr\u00FC\u00DFe \u20AC"));
  file->Close();  // flushes; the file holds UTF-16 little-endian code units

  const std::u16string text = ReadUtf16File(path);
  std::printf("%s: %zu code units\n%s", path.string().c_str(), text.size(), ToUtf8(text).c_str());

  // The same message object, now writing to the application's own component.
  IMXLogOut* console = Create<IMXLogOut>(LIBID_ExampleApp, CLSID_ConsoleOut);
  log->SetLogOut(console);  // releases the file, which only we still hold
  log->Print(MXTEXT("%d lines went to %s\n"), 5, MXTEXT("the file"));

  console->Release();
  file->Release();
  log->Release();  // releases the console output, which is destroyed
  MXCoUninitialize();
  std::filesystem::remove(path);
  return 0;
}
