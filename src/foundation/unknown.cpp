// CMXUnknown, its delegating face and CMXRegisterFactory.
#include "mxunit/object.h"
#include "platform/refcount.h"

// The owner of an object that is not aggregated is its non-delegating face
// seen as an IUnknown: the two share the slot layout, not a C++ type, so the
// undefined-behaviour sanitizer's dynamic type check cannot follow the calls
// made through it.
#if defined(__clang__) || defined(__GNUC__)
#define MXUNIT_NO_SANITIZE_VPTR __attribute__((no_sanitize("vptr")))
#else
#define MXUNIT_NO_SANITIZE_VPTR
#endif

namespace MorvexUNIT {

namespace {

IUnknown* AsUnknown(IMXNonDelegatingUnknown* face) { return reinterpret_cast<IUnknown*>(face); }

}  // namespace

CMXUnknown::CMXUnknown(IUnknown* outer) : m_owner(outer != nullptr ? outer : AsUnknown(this)) {
  platform::RefCountInit(m_refs, 0);
}

CMXUnknown::CMXUnknown(const CMXUnknown& other) : IMXNonDelegatingUnknown(), m_owner(other.m_owner) {
  platform::RefCountInit(m_refs, platform::RefCountRead(other.m_refs));
}

CMXUnknown& CMXUnknown::operator=(const CMXUnknown& other) {
  m_owner = other.m_owner;
  platform::RefCountInit(m_refs, platform::RefCountRead(other.m_refs));
  return *this;
}

CMXUnknown::~CMXUnknown() = default;

HRESULT STDMETHODCALLTYPE CMXUnknown::NonDelegatingQueryInterface(const GUID& riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown) {
    NonDelegatingAddRef();
    *ppv = static_cast<IMXNonDelegatingUnknown*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CMXUnknown::NonDelegatingAddRef() {
  return static_cast<ULONG>(platform::RefCountIncrement(m_refs));
}

ULONG STDMETHODCALLTYPE CMXUnknown::NonDelegatingRelease() {
  const LONG left = platform::RefCountDecrement(m_refs);
  if (left == 0) {
    delete this;
    return 0;
  }
  return static_cast<ULONG>(left);
}

MXUNIT_NO_SANITIZE_VPTR HRESULT CMXUnknown::DelegateQueryInterface(const GUID& riid, void** ppv) const {
  return m_owner->QueryInterface(riid, ppv);
}

MXUNIT_NO_SANITIZE_VPTR ULONG CMXUnknown::DelegateAddRef() const { return m_owner->AddRef(); }

MXUNIT_NO_SANITIZE_VPTR ULONG CMXUnknown::DelegateRelease() const { return m_owner->Release(); }

CMXUnknown* CMXRegisterFactory::CreateInstance(IUnknown* outer, LONG* result) const {
  if (result == nullptr || create == nullptr) return nullptr;
  return create(outer, result);
}

CMXRegisterFactory& CMXRegisterFactory::operator=(const CMXRegisterFactory& other) {
  name = other.name;
  clsid = other.clsid;
  create = other.create;
  return *this;
}

}  // namespace MorvexUNIT
