// CMXLock and CMXScopeLock: the recursive lock and its scope guard.
#include "mxunit/sync.h"
#include "platform/sync.h"

namespace MorvexUNIT {

CMXLock::CMXLock() { platform::LockInit(m_lock); }

// A lock cannot be shared or duplicated: a copy gets a new one of its own.
CMXLock::CMXLock(const CMXLock&) : IMXLock() { platform::LockInit(m_lock); }

CMXLock& CMXLock::operator=(const CMXLock&) { return *this; }

CMXLock::~CMXLock() { platform::LockDestroy(m_lock); }

void STDMETHODCALLTYPE CMXLock::Lock() { platform::LockEnter(m_lock); }

void STDMETHODCALLTYPE CMXLock::Unlock() { platform::LockLeave(m_lock); }

CMXScopeLock& CMXScopeLock::operator=(const CMXScopeLock& other) {
  // Released first, so that a guard never holds two locks at once.
  m_lock->Unlock();
  m_lock = other.m_lock;
  m_lock->Lock();
  return *this;
}

}  // namespace MorvexUNIT
