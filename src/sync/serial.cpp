// CMXSerial: the growable little-endian byte buffer.
//
// Every write goes through Extend (room at the end) or Reallocate (new
// storage); every read through Take. Reallocate hands back the old storage,
// so that source bytes lying inside it stay readable until they are copied.
#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "mxunit/sync.h"

namespace MorvexUNIT {
namespace {

template <typename T>
void StoreLittle(char* at, T value) {
  for (unsigned int i = 0; i < sizeof value; ++i) at[i] = static_cast<char>(value >> (8 * i));
}

// False when `at` is null (too few bytes unread).
template <typename T>
bool LoadLittle(const unsigned char* at, T& value) {
  if (at == nullptr) return false;
  unsigned int assembled = 0;
  for (unsigned int i = 0; i < sizeof value; ++i) assembled |= static_cast<unsigned int>(at[i]) << (8 * i);
  value = static_cast<T>(assembled);
  return true;
}

}  // namespace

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

// New storage of `capacity` bytes starting with the first `keep` unread
// bytes; read cursor 0, write cursor `length`. Returns the old storage.
std::unique_ptr<char[]> CMXSerial::Reallocate(unsigned int capacity, unsigned int keep, unsigned int length) {
  std::unique_ptr<char[]> storage(new char[capacity]);
  if (keep > 0) std::memcpy(storage.get(), Data(), keep);
  m_storage.swap(storage);
  m_capacity = capacity;
  m_read = 0;
  m_write = length;
  return storage;
}

// Appends room for `length` bytes and returns where they go. When that
// reallocates, the old storage is handed to `old`.
char* CMXSerial::Extend(unsigned int length, std::unique_ptr<char[]>& old) {
  const unsigned int needed = LengthPlus(length);
  if (needed > Capacity()) old = Reallocate(GrownCapacity(needed), Length(), Length());
  char* at = m_storage.get() + m_write;
  m_write += length;
  return at;
}

// The next `length` unread bytes, consumed; null when fewer are unread.
const unsigned char* CMXSerial::Take(unsigned int length) {
  if (length > Length()) return nullptr;
  const unsigned char* at = reinterpret_cast<const unsigned char*>(Data());
  m_read += length;
  return at;
}

bool CMXSerial::ReadUInt8(unsigned char& value) { return LoadLittle(Take(sizeof value), value); }

bool CMXSerial::ReadUInt16(unsigned short& value) { return LoadLittle(Take(sizeof value), value); }

bool CMXSerial::ReadUInt32(unsigned int& value) { return LoadLittle(Take(sizeof value), value); }

bool CMXSerial::ReadBytes(char* out, unsigned int length) {
  if (length == 0) return true;
  const unsigned char* at = Take(length);
  if (at == nullptr) return false;
  std::memcpy(out, at, length);
  return true;
}

void CMXSerial::WriteUInt8(unsigned char value) {
  std::unique_ptr<char[]> old;
  StoreLittle(Extend(sizeof value, old), value);
}

void CMXSerial::WriteUInt16(unsigned short value) {
  std::unique_ptr<char[]> old;
  StoreLittle(Extend(sizeof value, old), value);
}

void CMXSerial::WriteUInt32(unsigned int value) {
  std::unique_ptr<char[]> old;
  StoreLittle(Extend(sizeof value, old), value);
}

void CMXSerial::WriteBytes(const char* data, unsigned int length) {
  if (length == 0) return;
  std::unique_ptr<char[]> old;
  std::memmove(Extend(length, old), data, length);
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
  std::unique_ptr<char[]> old = Reallocate(GrownCapacity(total), Length(), total);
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
