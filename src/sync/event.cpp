// CMXEvent: an event object reached through a handle of its own.
#include "mxunit/sync.h"
#include "platform/sync.h"

namespace MorvexUNIT {

// Wraps one platform event handle, which stays null until CreateEventW succeeds. Copying
// duplicates the handle, so that each object closes its own; without a handle, setting and
// resetting do nothing and a wait returns 0 at once.
CMXEvent::CMXEvent() : m_handle(nullptr) {}

CMXEvent::CMXEvent(const CMXEvent& other) : CMXEvent() { *this = other; }

CMXEvent& CMXEvent::operator=(const CMXEvent& other) {
  if (this == &other) return *this;
  HANDLE shared = nullptr;
  if (other.m_handle != nullptr) {
    // Duplicated before Close, so that a failed duplication leaves this object with the handle it
    // had.
    shared = platform::EventDuplicate(other.m_handle);
    if (shared == nullptr) return *this;
  }
  Close();
  m_handle = shared;
  return *this;
}

CMXEvent::~CMXEvent() { Close(); }

void CMXEvent::Close() {
  if (m_handle == nullptr) return;
  platform::EventClose(m_handle);
  m_handle = nullptr;
}

int CMXEvent::CreateEventW(int manualReset, int initialState, SECURITY_ATTRIBUTES* attributes, const char* name) {
  // A handle already held is kept and the arguments are ignored; the call still returns 1.
  if (m_handle == nullptr) m_handle = platform::EventCreate(attributes, manualReset != 0, initialState != 0, name);
  return m_handle != nullptr ? 1 : 0;
}

void CMXEvent::SetEvent() {
  if (m_handle != nullptr) platform::EventSet(m_handle);
}

void CMXEvent::ResetEvent() {
  if (m_handle != nullptr) platform::EventReset(m_handle);
}

int CMXEvent::WaitEvent(ULONG milliseconds) {
  if (m_handle == nullptr) return 0;
  const DWORD result = platform::EventWait(m_handle, milliseconds);
  return result == WAIT_OBJECT_0 || result == WAIT_TIMEOUT ? 0 : -1;
}

}  // namespace MorvexUNIT
