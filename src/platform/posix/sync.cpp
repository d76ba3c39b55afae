// Locks and events over POSIX threads and the standard library.
//
// A lock is a recursive pthread mutex constructed in the caller's storage. An
// event is a flag under a mutex with a condition variable, shared by its
// handles through std::shared_ptr; named events are found through a registry
// of the process that maps each name to its live event. Waits follow the
// Windows kernel: an automatic-reset event set while threads wait hands the
// signal to exactly one of them, and a manual-reset event set while threads
// wait releases all of them, even when it is reset again before they run.
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "platform/sync.h"

namespace MorvexUNIT::platform {
namespace {

static_assert(sizeof(pthread_mutex_t) <= sizeof(MXLOCKSTORAGE), "MXLOCKSTORAGE is too small for the lock");
static_assert(alignof(pthread_mutex_t) <= alignof(MXLOCKSTORAGE), "MXLOCKSTORAGE is not aligned for the lock");

pthread_mutex_t* Mutex(MXLOCKSTORAGE& lock) { return std::launder(reinterpret_cast<pthread_mutex_t*>(lock.bytes)); }

class Event {
 public:
  // An unnamed event when `name` is empty.
  Event(bool manualReset, bool signalled, std::string name)
      : m_name(std::move(name)), m_manual(manualReset), m_signalled(signalled) {}
  ~Event();

  void Set();
  void Reset();
  DWORD Wait(DWORD milliseconds);

 private:
  const std::string m_name;
  const bool m_manual;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_signalled;
  unsigned int m_waiters = 0;           // threads blocked in Wait
  unsigned int m_handoffs = 0;          // automatic reset: signals handed to waiters, not yet taken
  unsigned long long m_generation = 0;  // manual reset: counts the sets that released the waiters
};

// What a HANDLE points to: one reference to an event.
struct Handle {
  std::shared_ptr<Event> event;
};

Event& EventOf(HANDLE handle) { return *static_cast<Handle*>(handle)->event; }

// The named events of the process. It is never destroyed, so that events
// outliving static destruction can still unregister.
struct Registry {
  std::mutex mutex;
  std::unordered_map<std::string, std::weak_ptr<Event>> events;

  static Registry& Get() {
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* const registry = new (storage) Registry;
    return *registry;
  }
};

Event::~Event() {
  if (m_name.empty()) return;
  Registry& registry = Registry::Get();
  std::lock_guard<std::mutex> guard(registry.mutex);
  auto found = registry.events.find(m_name);
  // The name may belong to a newer event already.
  if (found != registry.events.end() && found->second.expired()) registry.events.erase(found);
}

void Event::Set() {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_manual) {
    m_signalled = true;
    if (m_waiters > 0) {
      ++m_generation;
      m_changed.notify_all();
    }
  } else if (m_waiters > m_handoffs) {
    ++m_handoffs;
    m_changed.notify_one();
  } else {
    m_signalled = true;
  }
}

void Event::Reset() {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_signalled = false;
}

DWORD Event::Wait(DWORD milliseconds) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_signalled) {
    if (!m_manual) m_signalled = false;
    return WAIT_OBJECT_0;
  }
  if (milliseconds == 0) return WAIT_TIMEOUT;
  const unsigned long long generation = m_generation;
  auto released = [&] { return m_manual ? m_generation != generation : m_handoffs > 0; };
  ++m_waiters;
  bool done = true;
  if (milliseconds == INFINITE) {
    m_changed.wait(lock, released);
  } else {
    done = m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), released);
  }
  --m_waiters;
  if (!done) return WAIT_TIMEOUT;
  if (!m_manual) --m_handoffs;
  return WAIT_OBJECT_0;
}

}  // namespace

// Used as the header requires, a recursive mutex fails only to be made, for
// lack of resources (never on glibc); a lock that does not exist cannot be
// used safely, so that ends the process.
void LockInit(MXLOCKSTORAGE& lock) noexcept {
  pthread_mutexattr_t recursive;
  if (pthread_mutexattr_init(&recursive) != 0) std::terminate();
  const bool made = pthread_mutexattr_settype(&recursive, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                    pthread_mutex_init(new (lock.bytes) pthread_mutex_t, &recursive) == 0;
  pthread_mutexattr_destroy(&recursive);
  if (!made) std::terminate();
}

void LockDestroy(MXLOCKSTORAGE& lock) noexcept { pthread_mutex_destroy(Mutex(lock)); }

void LockEnter(MXLOCKSTORAGE& lock) noexcept { pthread_mutex_lock(Mutex(lock)); }

void LockLeave(MXLOCKSTORAGE& lock) noexcept { pthread_mutex_unlock(Mutex(lock)); }

HANDLE EventCreate(SECURITY_ATTRIBUTES*, bool manualReset, bool initialState, const char* name) noexcept {
  try {
    auto handle = std::make_unique<Handle>();
    if (name == nullptr || *name == 0) {
      handle->event = std::make_shared<Event>(manualReset, initialState, std::string());
    } else {
      Registry& registry = Registry::Get();
      std::lock_guard<std::mutex> guard(registry.mutex);
      std::weak_ptr<Event>& slot = registry.events[name];
      handle->event = slot.lock();
      if (handle->event == nullptr) {
        handle->event = std::make_shared<Event>(manualReset, initialState, name);
        slot = handle->event;
      }
    }
    return handle.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

HANDLE EventDuplicate(HANDLE event) noexcept { return new (std::nothrow) Handle{static_cast<Handle*>(event)->event}; }

void EventClose(HANDLE event) noexcept { delete static_cast<Handle*>(event); }

void EventSet(HANDLE event) noexcept { EventOf(event).Set(); }

void EventReset(HANDLE event) noexcept { EventOf(event).Reset(); }

DWORD EventWait(HANDLE event, DWORD milliseconds) noexcept { return EventOf(event).Wait(milliseconds); }

}  // namespace MorvexUNIT::platform
