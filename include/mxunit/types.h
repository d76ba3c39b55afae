// mxunit/types.h - the portable names every other header builds on.
//
// One source tree builds the library as a 32-bit Windows DLL and as a shared
// object elsewhere. This header is the only public place where the two
// differ: on Windows the Win32 types, COM declarations and result codes come
// from the system headers; elsewhere it declares the same names in the global
// namespace with the standard layouts and values. Wide text is always 16-bit
// UTF-16 (`MXWCHAR`), and every Win32 `long` is 32 bits on every platform.
#ifndef MXUNIT_TYPES_H_
#define MXUNIT_TYPES_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(_WIN32)

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <unknwn.h>
#include <windows.h>

// A 16-bit UTF-16 code unit; `wchar_t` is 16 bits on Windows.
typedef wchar_t MXWCHAR;
#define MXTEXT_(s) L##s

// The one export macro: exported by the DLL's own objects, imported by its
// users. MXUNIT_STATIC marks the library's code compiled into a program
// instead (the library's own tools and tests of its internals), which
// neither exports nor imports it.
#if defined(MXUNIT_STATIC)
#define MXUNIT_API
#elif defined(MXUNIT_BUILDING)
#define MXUNIT_API __declspec(dllexport)
#else
#define MXUNIT_API __declspec(dllimport)
#endif

// Storage of a reference count, changed with InterlockedIncrement/Decrement.
typedef LONG volatile MXREFCOUNT;

// Storage of a recursive lock (a critical section).
typedef CRITICAL_SECTION MXLOCKSTORAGE;

#else  // !_WIN32

typedef char16_t MXWCHAR;
#define MXTEXT_(s) u##s

// The one export macro: the shared object exports what it marks and hides
// the rest. A program that holds the library's code itself (the library's
// own tools and tests of its internals) links the same objects.
#define MXUNIT_API __attribute__((visibility("default")))

// Win32 integer types, with their Windows widths on every platform.
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef std::int32_t HRESULT;
typedef std::uint32_t DWORD;
typedef std::uint16_t WORD;
typedef std::uint8_t BYTE;
typedef std::int32_t BOOL;
typedef std::int32_t INT;
typedef std::uint32_t UINT;
typedef std::int16_t SHORT;
typedef std::uint16_t USHORT;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;
typedef DWORD COLORREF;
typedef void* HANDLE;
typedef void* HINSTANCE;
typedef void* HMODULE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define STDMETHODCALLTYPE

// The standard 16-byte identifier.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The three operations every component object starts with.
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct POINT {
  LONG x;
  LONG y;
};

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  void* lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_ABORT ((HRESULT)0x80004004)
#define E_FAIL ((HRESULT)0x80004005)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define E_ACCESSDENIED ((HRESULT)0x80070005)
#define E_HANDLE ((HRESULT)0x80070006)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) ((BYTE)(rgb))
#define GetGValue(rgb) ((BYTE)(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) ((BYTE)((rgb) >> 16))

// Storage of a reference count; the platform layer changes it atomically.
typedef std::atomic<LONG> MXREFCOUNT;

// Storage of a recursive lock, constructed in place by the platform layer.
struct MXLOCKSTORAGE {
  alignas(std::max_align_t) unsigned char bytes[64];
};

#endif  // _WIN32

// MXTEXT("abc") is a literal of MXWCHAR: L"abc" on Windows, u"abc" elsewhere.
#define MXTEXT(s) MXTEXT_(s)

namespace MorvexUNIT {

// Owned wide text: std::wstring on Windows, std::u16string elsewhere.
using MXString = std::basic_string<MXWCHAR>;

}  // namespace MorvexUNIT

#endif  // MXUNIT_TYPES_H_
