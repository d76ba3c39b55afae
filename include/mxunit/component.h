// mxunit/component.h - the factory registry and the log components.
//
// The registry is the library's one piece of process-wide state: a table of
// factory records (CMXRegisterFactory) grouped by library id, present from
// MXCoInitialize to MXCoUninitialize. MXCreateInstance looks a record up by
// library id and class id, lets it build a new object and hands out the
// object's interface whose identifier equals the class id, with exactly one
// reference.
//
// The two built-in components write logs: CMXLogFile (IMXLogFile) appends
// text to a file as UTF-16 little-endian code units, two bytes each, with
// nothing added (no byte-order mark, separator or terminator); CMXLogMsg
// (IMXLogIn) formats a message in the manner of the Windows runtime's wide
// printf family and hands the whole text to one attached IMXLogOut.
// RegisterMXUnitLibFactory registers both under LIBID_MXUnitLib;
// MXCreateLogFile builds a log file without the registry.
//
// Threads: the registry takes no lock. MXCoInitialize, MXCoUninitialize,
// MXFactoryRegister and MXFactoryUnRegister must not run at the same time as
// any other registry function; several MXCreateInstance calls may run at once.
// A log object is used by one thread at a time; only its reference count may
// change on any thread.
#ifndef MXUNIT_COMPONENT_H_
#define MXUNIT_COMPONENT_H_

#include <cstdio>
#include <memory>

#include "mxunit/object.h"

namespace MorvexUNIT {

// {317D8798-1D7A-4A3D-9A60-0ED5FBA58FE0}: the library id of the built-in
// components.
inline constexpr GUID LIBID_MXUnitLib = {0x317D8798, 0x1D7A, 0x4A3D, {0x9A, 0x60, 0x0E, 0xD5, 0xFB, 0xA5, 0x8F, 0xE0}};

// {BD1613FE-B3E5-4D2B-B240-61C9C29EEE0F}: class id of the message component,
// answered with its IMXLogIn.
inline constexpr GUID IID_IMXLogMsg = {0xBD1613FE, 0xB3E5, 0x4D2B, {0xB2, 0x40, 0x61, 0xC9, 0xC2, 0x9E, 0xEE, 0x0F}};

// {306BBC6D-CA3F-438A-BFA5-DE4272CF1F10}: class id of the log file component,
// answered with its IMXLogFile.
inline constexpr GUID IID_IMXLogFile = {0x306BBC6D, 0xCA3F, 0x438A, {0xBF, 0xA5, 0xDE, 0x42, 0x72, 0xCF, 0x1F, 0x10}};

// {6111AB4A-B47D-4DF3-B41A-063F3D1C2601}: the id under which a message
// object hands out its attached output.
inline constexpr GUID IID_IMXLogOut = {0x6111AB4A, 0xB47D, 0x4DF3, {0xB4, 0x1A, 0x06, 0x3F, 0x3D, 0x1C, 0x26, 0x01}};

// A log output: receives texts to write.
struct IMXLogOut : public IUnknown {
  // Writes `count` code units of `text`. A null text or a count of 0 writes
  // nothing. Outcomes are not reported.
  virtual void STDMETHODCALLTYPE Write(const MXWCHAR* text, UINT count) = 0;

 protected:
  ~IMXLogOut() = default;
};

// A log output that appends to a file.
struct IMXLogFile : public IMXLogOut {
  // Closes the open file, if any, then opens `path` for appending. 0 when a
  // file is now open, -1 otherwise.
  virtual int STDMETHODCALLTYPE Open(const MXWCHAR* path) = 0;

  // Closes the open file, if any, flushing what was buffered.
  virtual void STDMETHODCALLTYPE Close() = 0;

 protected:
  ~IMXLogFile() = default;
};

// A message formatter writing to one attached output.
struct IMXLogIn : public IUnknown {
  // Attaches `out` (taking a reference on it) in place of the old output,
  // which is released; true. A null `out` detaches and releases the old
  // output; false.
  virtual bool STDMETHODCALLTYPE SetLogOut(IMXLogOut* out) = 0;

  // Formats `format` with the arguments and writes the whole text to the
  // attached output in one Write (the text is followed by a zero unit that
  // the count leaves out). False, with nothing written, when no output
  // is attached, the format is null or cannot be processed, or memory runs
  // out (no exception escapes); true otherwise. Variadic, so it has the C
  // calling convention.
  virtual bool Print(const MXWCHAR* format, ...) = 0;

 protected:
  ~IMXLogIn() = default;
};

// The log file component: appends texts to a file. Writes go through the C
// runtime's buffered stream in one write call each, with a 64 KiB buffer of
// the object's own (allocated at the first Open, kept until destruction);
// nothing is flushed before Close, a new Open or destruction, which closes
// the file.
class MXUNIT_API CMXLogFile : public CMXUnknown, public IMXLogFile {
 public:
  // A log file with no file open; `outer` as for CMXUnknown.
  explicit CMXLogFile(IUnknown* outer);
  ~CMXLogFile() override;

  CMXLogFile(const CMXLogFile&) = delete;
  CMXLogFile& operator=(const CMXLogFile&) = delete;

  MXUNIT_DELEGATING_UNKNOWN

  // IID_IMXLogFile: this object's IMXLogFile, referenced through its
  // delegating AddRef (so on the owner). Otherwise as CMXUnknown.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const GUID& riid, void** ppv) override;

  // When a file is open, `text` is not null and `count` is not 0, writes the
  // `count` units at the file's end, two bytes each, low byte first.
  void STDMETHODCALLTYPE Write(const MXWCHAR* text, UINT count) override;

  // Closes the open file, then opens `path` in mode "ab": created when
  // missing, every write at its end, bytes untranslated. A null or empty path
  // fails without any attempt to open a file. 0 on success; -1 otherwise,
  // with no file open.
  int STDMETHODCALLTYPE Open(const MXWCHAR* path) override;

  void STDMETHODCALLTYPE Close() override;

 private:
  std::FILE* m_stream;
  std::unique_ptr<char[]> m_streamBuffer;  // outlives every stream it serves
};

// The message component: formats messages and hands them to one attached
// output, on which it holds a reference while attached.
//
// A message of any length is formatted and written whole, in one Write (a
// fixed 4,096-unit buffer would drop longer messages while reporting
// success); a format that cannot be processed writes nothing and makes Print
// return false. The formatting buffer is kept from one message to the next,
// so short messages allocate nothing once it has grown; a buffer grown past
// 64 Ki units is given back after its message. An output may call Print on
// the same object from its Write: each message has a buffer of its own.
class MXUNIT_API CMXLogMsg : public CMXUnknown, public IMXLogIn {
 public:
  // A message object with no output attached; `outer` as for CMXUnknown.
  explicit CMXLogMsg(IUnknown* outer);
  ~CMXLogMsg() override;  // releases the attached output

  CMXLogMsg(const CMXLogMsg&) = delete;
  CMXLogMsg& operator=(const CMXLogMsg&) = delete;

  MXUNIT_DELEGATING_UNKNOWN

  // IID_IMXLogMsg: this object's IMXLogIn, referenced through its delegating
  // AddRef. IID_IMXLogOut: the attached output with one more reference taken
  // through its own AddRef, or *ppv null and E_NOINTERFACE when none is
  // attached. Otherwise as CMXUnknown.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const GUID& riid, void** ppv) override;

  bool STDMETHODCALLTYPE SetLogOut(IMXLogOut* out) override;

  // The format follows the Windows runtime's wide printf family on every
  // platform: %s takes an MXWCHAR string, %S a narrow one; %n is refused;
  // a floating-point value prints with the runtime's 17 significant digits,
  // zeros after them. As in the runtime, whose long double is a double, the
  // L size reads a double: pass a long double as a double ("%Lf" is "%f").
  bool Print(const MXWCHAR* format, ...) override;

 private:
  IMXLogOut* m_out;
  MXString m_buffer;
};

}  // namespace MorvexUNIT

extern "C" {

// MXCoInitialize()
//
// Creates the registry when there is none. S_OK (also when it exists: calls
// are not counted); E_OUTOFMEMORY, with no registry, when it cannot be
// allocated.
MXUNIT_API HRESULT MXCoInitialize();

// MXCoUninitialize()
//
// Frees the registry and its lists (never the records); S_OK, also when there
// is none. Registering and creating then fail until MXCoInitialize.
MXUNIT_API HRESULT MXCoUninitialize();

// MXFactoryRegister()
//
// Appends `record` under `libid` (creating the library entry at its first
// registration; the entry keeps the address of `libid`, which must stay valid
// until MXCoUninitialize). The same record may be registered more than once.
// S_OK; E_FAIL without a registry; E_POINTER for a null record or class id;
// E_OUTOFMEMORY when a new library entry cannot be allocated and E_FAIL when
// appending fails, the registry unchanged in both cases.
MXUNIT_API HRESULT MXFactoryRegister(const GUID& libid, const MorvexUNIT::CMXRegisterFactory* record);

// MXFactoryUnRegister()
//
// Removes the first record under `libid` whose class id has the bytes of
// `record`'s class id (`record` serves for its class id only). S_FALSE (1)
// when a record was removed, S_OK (0) when nothing matched; E_FAIL without a
// registry; E_POINTER for a null record or class id. Library entries stay.
MXUNIT_API HRESULT MXFactoryUnRegister(const GUID& libid, const MorvexUNIT::CMXRegisterFactory* record);

// MXCreateInstance()
//
// Creates an object with the first record under `libid` whose class id is
// `clsid`, and returns its `clsid` interface in *ppv with the only reference.
// Results:
//   null ppv                     E_POINTER, nothing created
//   no registry                  E_FAIL, *ppv null
//   unknown library id           E_FAIL, *ppv unchanged
//   unknown class id             E_FAIL, *ppv null
//   non-null outer               CLASS_E_NOAGGREGATION, *ppv null, nothing
//                                created (aggregate through
//                                CMXRegisterFactory::CreateInstance instead)
//   record gives no object       E_OUTOFMEMORY, *ppv unchanged
//   create reports a failure     that code, the object destroyed, *ppv
//                                unchanged
//   query for clsid fails        the query's code, the object destroyed,
//                                *ppv null
//   exception while creating     E_FAIL, *ppv null
//
// Example:
//
//   // The built-in log components, made through the registry: a message
//   // formatter writing to a log file.
//   MXCoInitialize();
//   RegisterMXUnitLibFactory();
//   IMXLogFile* file = nullptr;
//   IMXLogIn* log = nullptr;
//   if (MXCreateInstance(LIBID_MXUnitLib, nullptr, IID_IMXLogFile, reinterpret_cast<void**>(&file)) == S_OK &&
//       MXCreateInstance(LIBID_MXUnitLib, nullptr, IID_IMXLogMsg, reinterpret_cast<void**>(&log)) == S_OK) {
//     const int opened = file->Open(MXTEXT("example.log"));  // 0: open for appending
//     log->SetLogOut(file);  // the formatter takes a reference of its own
//     const bool printed = log->Print(MXTEXT("%s started with %d tasks\n"), MXTEXT("example"), 3);
//     assert(opened == 0 && printed);
//   }
//   if (log != nullptr) log->Release();
//   if (file != nullptr) file->Release();  // the last reference: closes the file
//   MXCoUninitialize();
MXUNIT_API HRESULT MXCreateInstance(const GUID& libid, IUnknown* outer, const GUID& clsid, void** ppv);

// RegisterMXUnitLibFactory()
//
// Registers the built-in components under LIBID_MXUnitLib, in this order:
// "IMXLogMsg" (IID_IMXLogMsg, a CMXLogMsg) and "IMXLogFile" (IID_IMXLogFile,
// a CMXLogFile). S_OK; E_FAIL at the first failed registration (earlier ones
// stay). Calling it twice registers both twice.
MXUNIT_API HRESULT RegisterMXUnitLibFactory();

// MXCreateLogFile()
//
// Builds a CMXLogFile with no file open, without the registry, and returns
// its IMXLogFile in *ppv with the only reference. S_OK; E_POINTER for a null
// ppv; E_OUTOFMEMORY when it cannot be allocated.
MXUNIT_API HRESULT MXCreateLogFile(void** ppv);

}  // extern "C"

#endif  // MXUNIT_COMPONENT_H_
