// CMXEventSink: listener pointers in a CMXList, every operation under the
// sink's own lock.
#include <new>

#include "mxunit/sync.h"

namespace MorvexUNIT {
namespace {

void* Entry(const IMXEventSink* listener) { return const_cast<IMXEventSink*>(listener); }

}  // namespace

CMXEventSink::CMXEventSink() = default;

CMXEventSink::CMXEventSink(const CMXEventSink& other) : m_lock(other.m_lock) { CopyListeners(other, m_listeners); }

CMXEventSink& CMXEventSink::operator=(const CMXEventSink& other) {
  if (this == &other) return *this;
  CMXList listeners;
  CopyListeners(other, listeners);
  m_listeners.free(nullptr);
  m_listeners = listeners;  // takes over the new chain; `listeners` releases nothing
  return *this;
}

CMXEventSink::~CMXEventSink() {
  CMXScopeLock guard(&m_lock);
  m_listeners.free(nullptr);
}

// Appends the listeners of `other` to the empty `into`; on an allocation
// failure frees what it added and throws std::bad_alloc.
void CMXEventSink::CopyListeners(const CMXEventSink& other, CMXList& into) {
  CMXList& from = const_cast<CMXList&>(other.m_listeners);  // walked, not changed
  for (__MXUINT_POSITION* pos = from.first(); pos != nullptr; pos = from.next(pos)) {
    if (into.push_back(from.get(pos)) < 0) {
      into.free(nullptr);
      throw std::bad_alloc();
    }
  }
}

// The first position holding `listener`, or null.
__MXUINT_POSITION* CMXEventSink::Find(const IMXEventSink* listener) {
  __MXUINT_POSITION* pos = m_listeners.first();
  while (pos != nullptr && m_listeners.get(pos) != Entry(listener)) pos = m_listeners.next(pos);
  return pos;
}

int CMXEventSink::AddEvent(const IMXEventSink* listener) {
  CMXScopeLock guard(&m_lock);
  if (Find(listener) != nullptr) return 0;
  return m_listeners.push_back(Entry(listener)) < 0 ? -1 : 0;
}

int CMXEventSink::InsertEvent(const IMXEventSink* listener, int index) {
  CMXScopeLock guard(&m_lock);
  if (Find(listener) != nullptr) return 0;
  const int count = m_listeners.size();
  if (index < 0 || (count > 0 && index > count)) return -1;
  __MXUINT_POSITION* before = index < count ? m_listeners.at(index) : nullptr;
  return m_listeners.add(Entry(listener), before) < 0 ? -1 : 0;
}

int CMXEventSink::DelEvent(const IMXEventSink* listener) {
  CMXScopeLock guard(&m_lock);
  m_listeners.remove(Find(listener));
  return 0;
}

void CMXEventSink::Clear() {
  CMXScopeLock guard(&m_lock);
  m_listeners.free(nullptr);
}

int CMXEventSink::NotifyEvent(unsigned int code, unsigned int param1, LONG param2) {
  CMXScopeLock guard(&m_lock);
  for (__MXUINT_POSITION* pos = m_listeners.first(); pos != nullptr;) {
    __MXUINT_POSITION* next = m_listeners.next(pos);
    if (auto* listener = static_cast<IMXEventSink*>(m_listeners.get(pos))) listener->OnEvent(code, param1, param2);
    pos = next;
  }
  return 0;
}

}  // namespace MorvexUNIT
