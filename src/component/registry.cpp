// The factory registry: library entries, each an ordered list of factory
// records, and creation through them.
#include <memory>
#include <new>
#include <vector>

#include "component/creation.h"
#include "mxunit/component.h"

namespace MorvexUNIT {
namespace {

struct Library {
  using Records = std::vector<const CMXRegisterFactory*>;

  const GUID* id;  // the address passed at the first registration
  Records records;

  // The first record with class id `clsid`, or records.end().
  Records::iterator Find(const GUID& clsid) {
    auto it = records.begin();
    while (it != records.end() && *(*it)->clsid != clsid) ++it;
    return it;
  }
};

// Library entries in order of their first registration.
struct Registry {
  std::vector<Library> libraries;

  // The first library entry with id `libid`, or null.
  Library* Find(const GUID& libid) {
    for (Library& library : libraries) {
      if (*library.id == libid) return &library;
    }
    return nullptr;
  }
};

std::unique_ptr<Registry> g_registry;  // null while there is no registry

// Runs `allocate`; false when it ran out of memory. Standard containers leave
// themselves as they were when an append fails that way.
template <typename F>
bool Fits(F&& allocate) {
  try {
    allocate();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool IsValid(const CMXRegisterFactory* record) { return record != nullptr && record->clsid != nullptr; }

// MXCreateInstance once the record is found: build, then hand over `clsid`.
HRESULT Create(const CMXRegisterFactory& record, const GUID& clsid, void** ppv) {
  LONG result = E_FAIL;
  CMXUnknown* object = record.CreateInstance(nullptr, &result);
  if (object == nullptr) return E_OUTOFMEMORY;
  if (FAILED(result)) {
    delete object;  // never referenced: destroyed directly
    return result;
  }
  return component::HandOver(object, clsid, ppv);
}

}  // namespace

namespace component {

HRESULT HandOver(CMXUnknown* object, const GUID& iid, void** ppv) {
  // Gives the handshake's own reference back however the query ends.
  struct Reference {
    CMXUnknown* object;
    ~Reference() { object->NonDelegatingRelease(); }
  };
  object->NonDelegatingAddRef();
  const Reference reference{object};
  return object->NonDelegatingQueryInterface(iid, ppv);
}

}  // namespace component
}  // namespace MorvexUNIT

using MorvexUNIT::CMXRegisterFactory;
using MorvexUNIT::Create;
using MorvexUNIT::Fits;
using MorvexUNIT::g_registry;
using MorvexUNIT::IsValid;
using MorvexUNIT::Library;
using MorvexUNIT::Registry;

extern "C" MXUNIT_API HRESULT MXCoInitialize() {
  if (g_registry != nullptr) return S_OK;
  return Fits([] { g_registry = std::make_unique<Registry>(); }) ? S_OK : E_OUTOFMEMORY;
}

extern "C" MXUNIT_API HRESULT MXCoUninitialize() {
  g_registry.reset();
  return S_OK;
}

extern "C" MXUNIT_API HRESULT MXFactoryRegister(const GUID& libid, const CMXRegisterFactory* record) {
  if (g_registry == nullptr) return E_FAIL;
  if (!IsValid(record)) return E_POINTER;
  if (Library* library = g_registry->Find(libid)) {
    return Fits([&] { library->records.push_back(record); }) ? S_OK : E_FAIL;
  }
  Library library{&libid, {}};
  if (!Fits([&] { library.records.push_back(record); })) return E_OUTOFMEMORY;
  return Fits([&] { g_registry->libraries.push_back(std::move(library)); }) ? S_OK : E_FAIL;
}

extern "C" MXUNIT_API HRESULT MXFactoryUnRegister(const GUID& libid, const CMXRegisterFactory* record) {
  if (g_registry == nullptr) return E_FAIL;
  if (!IsValid(record)) return E_POINTER;
  Library* library = g_registry->Find(libid);
  if (library == nullptr) return S_OK;
  const auto it = library->Find(*record->clsid);
  if (it == library->records.end()) return S_OK;
  library->records.erase(it);
  return S_FALSE;
}

extern "C" MXUNIT_API HRESULT MXCreateInstance(const GUID& libid, IUnknown* outer, const GUID& clsid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (g_registry == nullptr) {
    *ppv = nullptr;
    return E_FAIL;
  }
  Library* library = g_registry->Find(libid);
  if (library == nullptr) return E_FAIL;
  const auto it = library->Find(clsid);
  if (it == library->records.end()) {
    *ppv = nullptr;
    return E_FAIL;
  }
  if (outer != nullptr) {
    *ppv = nullptr;
    return CLASS_E_NOAGGREGATION;
  }
  try {
    return Create(**it, clsid, ppv);
  } catch (...) {
    *ppv = nullptr;
    return E_FAIL;
  }
}
