// CMXLogMsg: formats messages and hands each to the attached output whole.
#include <cstdarg>
#include <exception>
#include <limits>

#include "component/creation.h"
#include "component/format.h"
#include "mxunit/component.h"

namespace MorvexUNIT {

namespace {

// A formatting buffer that grew beyond this many units is given back after
// its message, so that one huge message does not pin its memory.
constexpr std::size_t kKeptBufferUnits = 64 * 1024;

// Formats the whole message into `text`. False when the format cannot be
// processed, memory runs out or the text is too long for one Write.
bool FormatWhole(MXString& text, const MXWCHAR* format, std::va_list args) noexcept {
  try {
    return component::FormatAppend(text, format, args) && text.size() <= std::numeric_limits<UINT>::max();
  } catch (const std::exception&) {  // std::bad_alloc, std::length_error
    return false;
  }
}

}  // namespace

CMXLogMsg::CMXLogMsg(IUnknown* outer) : CMXUnknown(outer), m_out(nullptr) {}

CMXLogMsg::~CMXLogMsg() {
  if (m_out != nullptr) m_out->Release();
}

HRESULT STDMETHODCALLTYPE CMXLogMsg::NonDelegatingQueryInterface(const GUID& riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IMXLogMsg) {
    return component::Answer<IMXLogIn>(this, ppv);
  }
  if (riid == IID_IMXLogOut) {
    if (m_out != nullptr) return component::Answer(m_out, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  return CMXUnknown::NonDelegatingQueryInterface(riid, ppv);
}

bool STDMETHODCALLTYPE CMXLogMsg::SetLogOut(IMXLogOut* out) {
  if (out != nullptr) out->AddRef();  // before the release: `out` may be the old output
  IMXLogOut* const old = m_out;
  m_out = out;
  if (old != nullptr) old->Release();
  return out != nullptr;
}

bool CMXLogMsg::Print(const MXWCHAR* format, ...) {
  if (m_out == nullptr) return false;
  // The text is built in a local string that takes over the kept buffer, so
  // that an output which prints again from its Write cannot overwrite it.
  MXString text;
  text.swap(m_buffer);
  text.clear();
  std::va_list args;
  va_start(args, format);
  const bool formatted = FormatWhole(text, format, args);
  va_end(args);
  if (formatted) m_out->Write(text.data(), static_cast<UINT>(text.size()));
  if (text.capacity() <= kKeptBufferUnits) m_buffer.swap(text);
  return formatted;
}

}  // namespace MorvexUNIT
