// CMXLogFile: a log output that appends UTF-16 little-endian text to a file.
#include <new>

#include "component/creation.h"
#include "mxunit/component.h"
#include "platform/file.h"

namespace MorvexUNIT {

namespace {

// The stream buffer: large enough that a burst of short messages costs few
// system calls, allocated once per object at its first Open.
constexpr std::size_t kStreamBufferBytes = 64 * 1024;

}  // namespace

CMXLogFile::CMXLogFile(IUnknown* outer) : CMXUnknown(outer), m_stream(nullptr) {}

CMXLogFile::~CMXLogFile() { Close(); }

HRESULT STDMETHODCALLTYPE CMXLogFile::NonDelegatingQueryInterface(const GUID& riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IMXLogFile) {
    return component::Answer<IMXLogFile>(this, ppv);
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
  try {
    m_stream = platform::OpenFile(path, "ab");
  } catch (const std::bad_alloc&) {
    return -1;  // as any other file that cannot be opened
  }
  if (m_stream == nullptr) return -1;
  if (m_streamBuffer == nullptr) m_streamBuffer.reset(new (std::nothrow) char[kStreamBufferBytes]);
  if (m_streamBuffer != nullptr) std::setvbuf(m_stream, m_streamBuffer.get(), _IOFBF, kStreamBufferBytes);
  return 0;
}

void STDMETHODCALLTYPE CMXLogFile::Close() {
  if (m_stream == nullptr) return;
  std::fclose(m_stream);
  m_stream = nullptr;
}

}  // namespace MorvexUNIT
