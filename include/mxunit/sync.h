// mxunit/sync.h - byte buffer, locks, events and the event sink.
//
// `CMXSerial` serialises integers and byte runs into a growable buffer and
// reads them back. `CMXLock` is a recursive lock behind the `IMXLock`
// interface, `CMXScopeLock` holds one for a scope, and `CMXEvent` is an event
// object with manual or automatic reset. `CMXEventSink` is a thread-safe,
// ordered set of `IMXEventSink` listeners notified under its own lock.
//
// On Windows the locks are critical sections and the events kernel event
// objects. Elsewhere the library provides both over the standard library's
// threads with the same semantics; there, named events live in a registry of
// the process: two objects created under one name in the same process share
// one event, and names are compared byte for byte (case-sensitively).
#ifndef MXUNIT_SYNC_H_
#define MXUNIT_SYNC_H_

#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>

#include "mxunit/types.h"

namespace MorvexUNIT {

// A growable byte buffer. Writes append at the write cursor, reads consume
// from the read cursor, and the bytes between them (the unread bytes) are the
// content. Integers are stored little-endian and read at any alignment.
// Indexes (the cursors, and the index of the positioned WriteBytes) count
// from the start of the storage; while nothing has been read they equal
// offsets from Data().
//
// Growth: an append that does not fit between the read cursor and the end of
// the storage reallocates to exactly the content plus the new bytes, or, when
// that is more than the current capacity, to the larger of it and 3/2 of the
// capacity (at most 4 GiB - 1). A reallocation drops the consumed bytes: the
// content moves to the start and the read cursor to 0. When nothing has been
// consumed, the storage is resized in place where the allocator can.
//
// Sizes are 32-bit: a write that would make the content longer than 4 GiB - 1
// bytes throws std::length_error; an allocation failure throws
// std::bad_alloc. Either way the buffer is left as it was. Source bytes may
// lie inside the buffer's own storage: Data() itself, a region of it, or the
// whole buffer through self-assignment (which doubles the content).
//
// Not thread-safe: a buffer is used by one thread at a time.
class MXUNIT_API CMXSerial {
 public:
  // Empty: no storage, capacity and both cursors 0.
  CMXSerial();

  // A copy of `length` bytes at `data`, in storage of exactly `length` bytes:
  // read cursor 0, write cursor and capacity `length`.
  CMXSerial(const char* data, unsigned int length);

  // The source's unread bytes only, in storage of exactly their length.
  CMXSerial(const CMXSerial& other);

  // Appends the source's unread bytes after the target's own content.
  CMXSerial& operator=(const CMXSerial& other);

  ~CMXSerial();

  // The first unread byte (storage + read cursor).
  const char* Data() const { return m_storage.get() + m_read; }

  // The number of unread bytes.
  unsigned int Length() const { return m_write - m_read; }

  // Room from the read cursor to the end of the storage.
  unsigned int Capacity() const { return m_capacity - m_read; }

  // Read cursor to 0: everything from the start of the storage is readable
  // again (until a reallocation, Shift or Resize drops the consumed bytes).
  void Resetread();

  // Empties the buffer, keeping its storage: the write cursor goes to 0, and
  // the read cursor with it, so that it never stands beyond the write cursor.
  void Resetwrite();

  // Read one little-endian value at the read cursor and advance past it.
  // False, with nothing read or changed, when fewer bytes are unread.
  bool ReadUInt8(unsigned char& value) { return ReadLittle(value); }
  bool ReadUInt16(unsigned short& value) { return ReadLittle(value); }
  bool ReadUInt32(unsigned int& value) { return ReadLittle(value); }

  // Copies `length` unread bytes to `out` and advances. False, with nothing
  // copied, when fewer are unread; a length of 0 succeeds.
  bool ReadBytes(char* out, unsigned int length);

  // Append the value's 1, 2 or 4 bytes, little-endian.
  void WriteUInt8(unsigned char value) { WriteLittle(value); }
  void WriteUInt16(unsigned short value) { WriteLittle(value); }
  void WriteUInt32(unsigned int value) { WriteLittle(value); }

  // Appends `length` bytes at `data`.
  void WriteBytes(const char* data, unsigned int length);

  // Writes `length` bytes at `data` to index `index`:
  // - at or beyond the write cursor: appends them (no gap is left);
  // - when they end at or before the write cursor: overwrites in place;
  // - otherwise they run past the content, which grows to end at index +
  //   length. When that needs a reallocation (to the content length plus the
  //   extension, by the growth rule), the bytes still land where `index`
  //   pointed before it: at index - read cursor in the new storage. Bytes
  //   that would land among the consumed bytes (an index below the read
  //   cursor) are dropped with them.
  void WriteBytes(unsigned int index, const char* data, unsigned int length);

  // Reallocates, always: the new capacity is `capacity` itself, or by the
  // growth rule when it is more than the current capacity. Keeps the first
  // min(Length(), new capacity) unread bytes at the start; read cursor 0.
  void Resize(unsigned int capacity);

  // Drops `count` unread bytes and moves the rest to the start of the
  // storage (read cursor 0); the capacity does not change. Does nothing when
  // `count` is more than Length().
  void Shift(unsigned int count);

 private:
  // The integer reads and writes are inline, as the hot path of serialising;
  // only a write that needs room leaves it (Grow). Their bytes go through a
  // local array and one memcpy of constant size, a single load or store.
  template <typename T>
  bool ReadLittle(T& value) {
    const unsigned int read = m_read;
    if (sizeof(T) > m_write - read) return false;
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, m_storage.get() + read, sizeof(T));
    unsigned int assembled = 0;
    for (unsigned int i = 0; i < sizeof(T); ++i) assembled |= static_cast<unsigned int>(bytes[i]) << (8 * i);
    value = static_cast<T>(assembled);
    m_read = read + sizeof(T);
    return true;
  }

  template <typename T>
  void WriteLittle(T value) {
    if (sizeof(T) > m_capacity - m_write) Grow(sizeof(T));
    unsigned char bytes[sizeof(T)];
    for (unsigned int i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    const unsigned int write = m_write;
    std::memcpy(m_storage.get() + write, bytes, sizeof(T));
    m_write = write + sizeof(T);
  }

  // The storage comes from malloc, so that it can grow in place (realloc).
  struct Free {
    void operator()(char* storage) const noexcept { std::free(storage); }
  };
  typedef std::unique_ptr<char[], Free> Storage;

  unsigned int GrownCapacity(unsigned int needed) const;
  unsigned int LengthPlus(unsigned int extra) const;
  Storage Reallocate(unsigned int capacity, unsigned int keep, unsigned int length, const char* source = nullptr);
  Storage Grow(unsigned int extra, const char* source = nullptr);

  Storage m_storage;  // null until the first allocation
  unsigned int m_capacity;
  unsigned int m_read;
  unsigned int m_write;
};

// A lock: Lock waits as long as needed, Unlock gives it back.
struct IMXLock {
  virtual void STDMETHODCALLTYPE Lock() = 0;
  virtual void STDMETHODCALLTYPE Unlock() = 0;

 protected:
  ~IMXLock() = default;  // never destroyed through the interface
};

// A recursive lock: the thread that holds it may take it again, and each
// Lock is matched by one Unlock; other threads wait in Lock without limit.
// A critical section on Windows.
//
// A copy has a lock of its own, new and not held; assignment changes
// nothing (each object keeps its own lock). The lock must not be held when
// it is destroyed.
class MXUNIT_API CMXLock : public IMXLock {
 public:
  CMXLock();
  CMXLock(const CMXLock& other);
  CMXLock& operator=(const CMXLock& other);
  ~CMXLock();

  void STDMETHODCALLTYPE Lock() override;
  void STDMETHODCALLTYPE Unlock() override;

 private:
  MXLOCKSTORAGE m_lock;
};

// Holds a lock for its lifetime: the constructor calls Lock and the
// destructor Unlock, through the interface. The lock must outlive the guard.
//
// Every hold a guard takes is released exactly once: a copy takes the
// source's lock again (a second hold, released by the copy), and assignment
// releases the target's lock before it takes the source's. A guard belongs to
// the thread that made it.
class MXUNIT_API CMXScopeLock {
 public:
  // `lock` must not be null.
  explicit CMXScopeLock(IMXLock* lock) : m_lock(lock) { m_lock->Lock(); }
  CMXScopeLock(const CMXScopeLock& other) : CMXScopeLock(other.m_lock) {}
  CMXScopeLock& operator=(const CMXScopeLock& other);
  ~CMXScopeLock() { m_lock->Unlock(); }

 private:
  IMXLock* m_lock;
};

// An event object with manual or automatic reset. A manual-reset event stays
// signalled until reset and releases every waiter; an automatic-reset event
// lets one wait through and then resets itself, so setting it again while it
// is signalled changes nothing.
//
// Objects that share one event: a copy and the target of an assignment refer
// to the source's event (through a handle of their own: each object closes
// its own handle once, and the event lives while any is open). Assignment
// first closes the target's earlier handle; when the source's handle cannot
// be duplicated the target is left as it was.
//
// SetEvent, ResetEvent and WaitEvent may be called from any thread once the
// event exists; creation, copying, assignment and destruction happen while
// no other thread uses the object.
class MXUNIT_API CMXEvent {
 public:
  CMXEvent();  // no event
  CMXEvent(const CMXEvent& other);
  CMXEvent& operator=(const CMXEvent& other);
  ~CMXEvent();  // closes the handle

  // Creates the event when the object has none yet, or opens the existing
  // one when `name` is taken (its reset mode and state are kept, the
  // arguments ignored). `name` is an 8-bit string (the ANSI code page on
  // Windows), or null (or empty) for an unnamed event; `attributes` is
  // passed to the system on Windows and ignored elsewhere. Returns 1 when the
  // object holds an event afterwards, 0 when creation failed (a later call
  // tries again). An object that holds an event already keeps it, ignores
  // the arguments and returns 1.
  int CreateEventW(int manualReset, int initialState, SECURITY_ATTRIBUTES* attributes, const char* name);

  // Signal the event, or make it unsignalled. No effect without an event.
  void SetEvent();
  void ResetEvent();

  // Waits until the event is signalled or `milliseconds` have passed
  // (INFINITE: no limit). Returns 0 when signalled, when the time ran out,
  // and at once when the object has no event; -1 when the wait failed.
  int WaitEvent(ULONG milliseconds);

 private:
  void Close();

  HANDLE m_handle;  // null until an event is created
};

// A listener of an event sink. Applications implement it; the sink neither
// counts references on listeners nor destroys them.
struct IMXEventSink {
  // Listeners may be destroyed through the interface; the sink never does.
  virtual ~IMXEventSink() = default;

  // Receives the values given to CMXEventSink::NotifyEvent, unchanged. The
  // sink ignores the result. The sink stores listeners as const pointers and
  // calls this through a non-const view of them: register objects that are
  // not themselves const.
  virtual int STDMETHODCALLTYPE OnEvent(unsigned int code, unsigned int param1, LONG param2) = 0;
};

// CMXEventSink
//
// A thread-safe, ordered set of IMXEventSink listeners: NotifyEvent calls
// each of them in order, under the sink's own lock.
//
// Listeners
//
// A listener pointer stands in the sink at most once; a null pointer may be
// stored and is skipped by notifications. The sink does not own listeners:
// they must stay valid until they are removed or the sink is cleared or
// destroyed.
//
// Locking
//
// Every operation but the copy constructor and the assignment holds the
// sink's own lock for its whole run, and releases it on every exit, an
// exception from a listener included. The lock is held while listeners run,
// so other threads wait until the pass ends; a listener may call back into
// the sink on the notifying thread (the lock is recursive), and may remove
// itself, but must not remove another listener or clear the sink during a
// pass.
//
// The copy constructor and the assignment take no lock (neither sink may be
// in use by another thread meanwhile). A copy has a lock of its own;
// assignment keeps the target's lock. Allocation failures throw
// std::bad_alloc, with the sink unchanged (and its lock released).
//
// Example:
//
//   // A listener that adds up the codes it receives.
//   struct Counter : IMXEventSink {
//     int STDMETHODCALLTYPE OnEvent(unsigned int code, unsigned int, LONG) override {
//       total += code;
//       return 0;
//     }
//     unsigned int total = 0;
//   };
//   Counter first, second;
//   CMXEventSink sink;
//   sink.AddEvent(&first);
//   sink.InsertEvent(&second, 0);  // in front of `first`
//   sink.NotifyEvent(7, 0, 0);     // second, then first
//   sink.DelEvent(&first);
//   sink.NotifyEvent(1, 0, 0);     // second only
//   assert(first.total == 7 && second.total == 8);
class MXUNIT_API CMXEventSink {
 public:
  // CMXEventSink::CMXEventSink(), copying, ~CMXEventSink()
  //
  // A new sink is empty. A copy holds the source's listeners, in order. The
  // destructor drops every listener without calling it.
  CMXEventSink();
  CMXEventSink(const CMXEventSink& other);
  CMXEventSink& operator=(const CMXEventSink& other);
  ~CMXEventSink();

  // CMXEventSink::AddEvent()
  //
  // Appends `listener` unless it is already in the sink. Returns 0.
  int AddEvent(const IMXEventSink* listener);

  // CMXEventSink::InsertEvent()
  //
  // Inserts `listener` at position `index` of the notification order (0 is
  // the front, the count appends; on an empty sink any index of 0 or more).
  // Returns 0, also when `listener` is in the sink already (it stays where it
  // is, whatever the index); -1 for a negative index, or one above the count
  // of a sink that is not empty, with nothing changed.
  int InsertEvent(const IMXEventSink* listener, int index);

  // CMXEventSink::DelEvent()
  //
  // Removes `listener` when it is in the sink. Returns 0 either way.
  int DelEvent(const IMXEventSink* listener);

  // CMXEventSink::Clear()
  //
  // Removes every listener, calling none.
  void Clear();

  // CMXEventSink::NotifyEvent()
  //
  // Calls OnEvent(code, param1, param2) of each listener in order. The pass
  // notes the following listener before each call and goes on there, so a
  // listener that removes itself is followed by the next one, and one added
  // during the pass is called only if it lands beyond that point. Returns 0;
  // an exception from a listener passes out, later listeners uncalled.
  int NotifyEvent(unsigned int code, unsigned int param1, LONG param2);

 private:
  typedef std::list<const IMXEventSink*> Listeners;

  Listeners::iterator Find(const IMXEventSink* listener);

  CMXLock m_lock;
  Listeners m_listeners;  // in notification order
};

}  // namespace MorvexUNIT

#endif  // MXUNIT_SYNC_H_
