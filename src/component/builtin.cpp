// The built-in components: their create functions, their factory table and
// the two functions that make them available.
#include <new>

#include "component/creation.h"
#include "mxunit/component.h"

namespace MorvexUNIT {
namespace {

// The create function of a component class `T`.
template <typename T>
CMXUnknown* Create(IUnknown* outer, LONG* result) {
  T* object = new (std::nothrow) T(outer);
  *result = object != nullptr ? S_OK : E_OUTOFMEMORY;
  return object;
}

const CMXRegisterFactory kFactories[] = {
    {MXTEXT("IMXLogMsg"), &IID_IMXLogMsg, &Create<CMXLogMsg>},
    {MXTEXT("IMXLogFile"), &IID_IMXLogFile, &Create<CMXLogFile>},
};

}  // namespace
}  // namespace MorvexUNIT

extern "C" MXUNIT_API HRESULT RegisterMXUnitLibFactory() {
  for (const MorvexUNIT::CMXRegisterFactory& factory : MorvexUNIT::kFactories) {
    if (FAILED(MXFactoryRegister(MorvexUNIT::LIBID_MXUnitLib, &factory))) return E_FAIL;
  }
  return S_OK;
}

extern "C" MXUNIT_API HRESULT MXCreateLogFile(void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  LONG result = S_OK;
  MorvexUNIT::CMXUnknown* object = MorvexUNIT::Create<MorvexUNIT::CMXLogFile>(nullptr, &result);
  if (object == nullptr) return result;
  return MorvexUNIT::component::HandOver(object, MorvexUNIT::IID_IMXLogFile, ppv);
}
