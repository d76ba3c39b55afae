// CMXSerial: the growable little-endian byte buffer.
//
// Every reallocation goes through Reallocate. It resizes the storage in place
// where it can (realloc, which for large blocks moves no bytes), and
// otherwise moves the content to new storage and hands back the old one, so
// that source bytes lying inside it stay readable until they are copied. The
// integer reads and writes are inline in the header.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

#include "mxunit/sync.h"

namespace MorvexUNIT {

CMXSerial::CMXSerial() : m_capacity(0), m_read(0), m_write(0) {}

CMXSerial::CMXSerial(const char* data, unsigned int length) : CMXSerial() { WriteBytes(data, length); }

CMXSerial::CMXSerial(const CMXSerial& other) : CMXSerial() { WriteBytes(other.Data(), other.Length()); }

CMXSerial& CMXSerial::operator=(const CMXSerial& other) {
  WriteBytes(other.Data(), other.Length());
  return *this;
}

CMXSerial::~CMXSerial() = default;

void CMXSerial::Resetread() { m_read = 0; }

void CMXSerial::Resetwrite() { m_read = m_write = 0; }

// The capacity that holds `needed` bytes by the growth rule.
unsigned int CMXSerial::GrownCapacity(unsigned int needed) const {
  if (needed <= m_capacity) return needed;
  const unsigned long long grown = std::min<unsigned long long>(m_capacity * 3ull / 2, UINT_MAX);
  return std::max(needed, static_cast<unsigned int>(grown));
}

// Length() + extra; std::length_error when that does not fit in 32 bits.
unsigned int CMXSerial::LengthPlus(unsigned int extra) const {
  if (extra > UINT_MAX - Length()) throw std::length_error("CMXSerial: content of 4 GiB or more");
  return Length() + extra;
}

// Storage of `capacity` bytes starting with the first `keep` unread bytes;
// read cursor 0, write cursor `length`. Bytes at `source` (null for none) are
// still to be copied: when they lie inside the old storage it is handed back,
// otherwise null is returned. std::bad_alloc leaves the buffer as it was.
CMXSerial::Storage CMXSerial::Reallocate(unsigned int capacity, unsigned int keep, unsigned int length,
                                         const char* source) {
  const std::size_t bytes = std::max(capacity, 1u);  // malloc(0) may give null
  char* const begin = m_storage.get();
  const bool inside = begin != nullptr && source != nullptr && std::less_equal<const char*>()(begin, source) &&
                      std::less<const char*>()(source, begin + m_capacity);
  Storage old;
  if (m_read == 0 && !inside) {
    char* resized = static_cast<char*>(std::realloc(begin, bytes));
    if (resized == nullptr) throw std::bad_alloc();
    (void)m_storage.release();  // now owned by `resized`
    m_storage.reset(resized);
  } else {
    Storage fresh(static_cast<char*>(std::malloc(bytes)));
    if (fresh == nullptr) throw std::bad_alloc();
    if (keep > 0) std::memcpy(fresh.get(), Data(), keep);
    m_storage.swap(fresh);
    if (inside) old = std::move(fresh);
  }
  m_capacity = capacity;
  m_read = 0;
  m_write = length;
  return old;
}

// Makes room for `extra` more bytes after the write cursor when they do not
// fit, by the growth rule; see Reallocate for `source` and the result.
CMXSerial::Storage CMXSerial::Grow(unsigned int extra, const char* source) {
  const unsigned int needed = LengthPlus(extra);
  if (needed <= Capacity()) return nullptr;
  return Reallocate(GrownCapacity(needed), Length(), Length(), source);
}

bool CMXSerial::ReadBytes(char* out, unsigned int length) {
  if (length > Length()) return false;
  if (length > 0) std::memcpy(out, Data(), length);
  m_read += length;
  return true;
}

void CMXSerial::WriteBytes(const char* data, unsigned int length) {
  if (length == 0) return;
  const Storage old = Grow(length, data);
  std::memmove(m_storage.get() + m_write, data, length);
  m_write += length;
}

void CMXSerial::WriteBytes(unsigned int index, const char* data, unsigned int length) {
  if (index >= m_write) return WriteBytes(data, length);
  if (length <= m_write - index) {
    if (length > 0) std::memmove(m_storage.get() + index, data, length);
    return;
  }
  const unsigned int total = LengthPlus(length - (m_write - index));
  if (total <= Capacity()) {
    std::memmove(m_storage.get() + index, data, length);
    m_write = index + length;
    return;
  }
  // The content moves down by the read cursor; so does the index.
  const unsigned int read = m_read;
  const unsigned int skip = index < read ? read - index : 0;
  const Storage old = Reallocate(GrownCapacity(total), Length(), total, data);
  std::memcpy(m_storage.get() + (index + skip - read), data + skip, length - skip);
}

void CMXSerial::Resize(unsigned int capacity) {
  const unsigned int grown = GrownCapacity(capacity);
  const unsigned int keep = std::min(Length(), grown);
  Reallocate(grown, keep, keep);
}

void CMXSerial::Shift(unsigned int count) {
  if (count > Length()) return;
  const unsigned int rest = Length() - count;
  if (rest > 0) std::memmove(m_storage.get(), Data() + count, rest);
  m_read = 0;
  m_write = rest;
}

}  // namespace MorvexUNIT
