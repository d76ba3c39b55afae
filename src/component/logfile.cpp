// CMXLogFile: a log output that appends UTF-16 little-endian text to a file.
#include "component/creation.h"
#include "mxunit/component.h"
#include "platform/file.h"

namespace MorvexUNIT {

CMXLogFile::CMXLogFile(IUnknown* outer) : CMXUnknown(outer), m_stream(nullptr) {}

CMXLogFile::~CMXLogFile() { Close(); }

HRESULT STDMETHODCALLTYPE CMXLogFile::NonDelegatingQueryInterface(const GUID& riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IMXLogFile) {
    return detail::Answer<IMXLogFile>(this, ppv);
  }
  return CMXUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// The units go out as they are held in memory: little-endian on every
// platform the library is built for.
void STDMETHODCALLTYPE CMXLogFile::Write(const MXWCHAR* text, UINT count) {
  if (m_stream == nullptr || text == nullptr || count == 0) return;
  std::fwrite(text, sizeof(MXWCHAR), count, m_stream);
}

int STDMETHODCALLTYPE CMXLogFile::Open(const MXWCHAR* path) {
  Close();
  m_stream = platform::OpenFile(path, "ab");
  return m_stream != nullptr ? 0 : -1;
}

void STDMETHODCALLTYPE CMXLogFile::Close() {
  if (m_stream == nullptr) return;
  std::fclose(m_stream);
  m_stream = nullptr;
}

}  // namespace MorvexUNIT
