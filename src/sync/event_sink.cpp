// CMXEventSink: listener pointers in a std::list, whose positions stay valid
// while other elements come and go, every operation under the sink's lock.
#include <algorithm>

#include "mxunit/sync.h"

namespace MorvexUNIT {

// Keeps listener pointers without duplicates and calls them in list order from NotifyEvent. The
// sink does not own the listeners: removing or clearing drops pointers only, so a listener has to
// be taken out before it is destroyed. Adding one twice or removing an absent one changes nothing
// and returns 0.
CMXEventSink::CMXEventSink() = default;

CMXEventSink::CMXEventSink(const CMXEventSink& other) : m_lock(other.m_lock), m_listeners(other.m_listeners) {}

CMXEventSink& CMXEventSink::operator=(const CMXEventSink& other) {
  if (this == &other) return *this;
  // Copied before the swap: if the copy throws, this list is unchanged.
  Listeners listeners(other.m_listeners);
  m_listeners.swap(listeners);
  return *this;
}

CMXEventSink::~CMXEventSink() {
  CMXScopeLock guard(&m_lock);
  m_listeners.clear();
}

// Called with the lock held, since the iterator is used after the search.
CMXEventSink::Listeners::iterator CMXEventSink::Find(const IMXEventSink* listener) {
  return std::find(m_listeners.begin(), m_listeners.end(), listener);
}

int CMXEventSink::AddEvent(const IMXEventSink* listener) {
  CMXScopeLock guard(&m_lock);
  if (Find(listener) == m_listeners.end()) m_listeners.push_back(listener);
  return 0;
}

int CMXEventSink::InsertEvent(const IMXEventSink* listener, int index) {
  CMXScopeLock guard(&m_lock);
  if (Find(listener) != m_listeners.end()) return 0;
  const std::size_t count = m_listeners.size();
  // With 3 listeners the indexes 0 to 3 are accepted and 4 gives -1. An empty list takes an index
  // of 0 or more, which the std::min below brings down to 0.
  if (index < 0 || (count > 0 && static_cast<std::size_t>(index) > count)) return -1;
  auto before = m_listeners.begin();
  std::advance(before, std::min(static_cast<std::size_t>(index), count));
  m_listeners.insert(before, listener);
  return 0;
}

int CMXEventSink::DelEvent(const IMXEventSink* listener) {
  CMXScopeLock guard(&m_lock);
  auto found = Find(listener);
  if (found != m_listeners.end()) m_listeners.erase(found);
  return 0;
}

void CMXEventSink::Clear() {
  CMXScopeLock guard(&m_lock);
  m_listeners.clear();
}

int CMXEventSink::NotifyEvent(unsigned int code, unsigned int param1, LONG param2) {
  CMXScopeLock guard(&m_lock);
  for (auto at = m_listeners.begin(); at != m_listeners.end();) {
    auto* listener = const_cast<IMXEventSink*>(*at);
    ++at;  // noted before the call, which may remove the listener itself
    if (listener != nullptr) listener->OnEvent(code, param1, param2);
  }
  return 0;
}

}  // namespace MorvexUNIT
