// CMXSerial: little-endian values, the growth rule, positioned writes, Shift
// and Resize, copies, source bytes inside the buffer, and 32-bit size limits.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "mxunit/sync.h"
#include "support/sync_util.h"

namespace MorvexUNIT {
namespace {

std::string Content(const CMXSerial& buffer) { return std::string(buffer.Data(), buffer.Length()); }

// Appends `bytes` to `buffer` (a new one gets storage of exactly their size),
// then consumes the first `read` unread bytes.
void Fill(CMXSerial& buffer, const std::string& bytes, unsigned int read = 0) {
  buffer.WriteBytes(bytes.data(), static_cast<unsigned int>(bytes.size()));
  std::string consumed(read, '\0');
  ASSERT_TRUE(buffer.ReadBytes(consumed.data(), read));
}

TEST(Serial, StoresLittleEndianAndReadsAtAnyAlignment) {
  CMXSerial buffer;
  buffer.WriteUInt16(0x1234);
  buffer.WriteUInt32(0xAABBCCDD);
  buffer.WriteUInt8(0x7F);
  buffer.WriteUInt32(0x01020304);  // at offset 7
  EXPECT_EQ(Content(buffer), std::string("\x34\x12\xDD\xCC\xBB\xAA\x7F\x04\x03\x02\x01", 11));

  unsigned short u16 = 0;
  unsigned int u32 = 0;
  unsigned char u8 = 0;
  ASSERT_TRUE(buffer.ReadUInt16(u16));
  ASSERT_TRUE(buffer.ReadUInt32(u32));
  ASSERT_TRUE(buffer.ReadUInt8(u8));
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(u32, 0xAABBCCDDu);
  EXPECT_EQ(u8, 0x7F);
  ASSERT_TRUE(buffer.ReadUInt32(u32));
  EXPECT_EQ(u32, 0x01020304u);
  EXPECT_EQ(buffer.Length(), 0u);
}

TEST(Serial, ShortReadsFailAndChangeNothing) {
  CMXSerial buffer;
  Fill(buffer, "abc");
  unsigned int u32 = 99;
  char out[4] = {'x', 'x', 'x', 'x'};
  EXPECT_FALSE(buffer.ReadUInt32(u32));
  EXPECT_FALSE(buffer.ReadBytes(out, 4));
  EXPECT_EQ(u32, 99u);
  EXPECT_EQ(out[0], 'x');
  EXPECT_EQ(Content(buffer), "abc");
  EXPECT_TRUE(buffer.ReadBytes(out, 0));

  unsigned short u16 = 0;
  ASSERT_TRUE(buffer.ReadUInt16(u16));
  unsigned char u8 = 0;
  EXPECT_TRUE(buffer.ReadUInt8(u8));
  EXPECT_FALSE(buffer.ReadUInt8(u8));
  EXPECT_FALSE(CMXSerial().ReadUInt16(u16));
}

TEST(Serial, GrowsByHalfTheCapacityOrToWhatIsNeeded) {
  CMXSerial buffer;
  EXPECT_EQ(buffer.Capacity(), 0u);
  EXPECT_EQ(buffer.Length(), 0u);
  const struct {
    unsigned int append;
    unsigned int capacity;
  } steps[] = {{10, 10}, {1, 15}, {10, 22}, {0, 22}, {1, 22}};
  const std::string bytes(16, 'b');
  unsigned int length = 0;
  for (const auto& step : steps) {
    buffer.WriteBytes(bytes.data(), step.append);
    length += step.append;
    EXPECT_EQ(buffer.Capacity(), step.capacity) << "after appending " << step.append;
    EXPECT_EQ(buffer.Length(), length);
  }
}

TEST(Serial, ReallocationDropsConsumedBytesAndMayShrink) {
  std::string bytes(100, '\0');
  for (int i = 0; i < 100; ++i) bytes[i] = static_cast<char>(i);
  CMXSerial buffer;
  Fill(buffer, bytes, 50);
  EXPECT_EQ(buffer.Capacity(), 50u);  // room from the read cursor on

  buffer.WriteBytes("0123456789", 10);  // 60 bytes needed, fewer than the capacity of 100
  EXPECT_EQ(buffer.Capacity(), 60u);
  EXPECT_EQ(Content(buffer), bytes.substr(50) + "0123456789");
  buffer.Resetread();  // the read cursor is at 0 already: nothing consumed comes back
  EXPECT_EQ(buffer.Length(), 60u);
}

TEST(Serial, ConstructionCopiesAndAssignment) {
  CMXSerial made("abcdef", 6);
  EXPECT_EQ(Content(made), "abcdef");
  EXPECT_EQ(made.Capacity(), 6u);

  CMXSerial read;
  Fill(read, "abcdef", 2);
  CMXSerial copy(read);
  EXPECT_EQ(Content(copy), "cdef");
  EXPECT_EQ(copy.Capacity(), 4u);
  copy.Resetread();
  EXPECT_EQ(Content(copy), "cdef");

  CMXSerial target("xy", 2);
  const CMXSerial source("abc", 3);
  target = source;
  EXPECT_EQ(Content(target), "xyabc");
  EXPECT_EQ(Content(source), "abc");

  CMXSerial empty;
  CMXSerial copyOfEmpty(empty);
  EXPECT_EQ(copyOfEmpty.Length(), 0u);
  EXPECT_EQ(copyOfEmpty.Capacity(), 0u);
}

TEST(Serial, AppendsBytesFromItsOwnStorage) {
  CMXSerial buffer("abcd", 4);  // full: each append below reallocates
  const CMXSerial& self = buffer;
  buffer = self;
  EXPECT_EQ(Content(buffer), "abcdabcd");

  buffer.WriteBytes(buffer.Data() + 2, 5);  // capacity 8: reallocates to 13
  EXPECT_EQ(Content(buffer), "abcdabcdcdabc");

  CMXSerial patched("abcd", 4);
  patched.WriteBytes(2, patched.Data(), 4);  // runs past the end: reallocates
  EXPECT_EQ(Content(patched), "ababcd");

  CMXSerial roomy;
  roomy.Resize(16);
  roomy.WriteBytes("abcd", 4);
  roomy.WriteBytes(roomy.Data(), 4);  // fits: no reallocation
  EXPECT_EQ(Content(roomy), "abcdabcd");
  EXPECT_EQ(roomy.Capacity(), 16u);
}

TEST(Serial, WritesAtAnIndex) {
  const struct {
    const char* name;
    std::string bytes;
    unsigned int read;      // consumed before the write
    unsigned int capacity;  // Resize to this first (0: exactly the bytes)
    unsigned int index;
    std::string data;
    std::string content;  // afterwards
    unsigned int room;    // Capacity() afterwards
  } cases[] = {
      {"beyond the end appends", "abcdef", 0, 0, 10, "XY", "abcdefXY", 9},
      {"at the end appends", "abcdef", 0, 0, 6, "XY", "abcdefXY", 9},
      {"inside overwrites", "abcdef", 0, 0, 0, "XY", "XYcdef", 6},
      {"up to the end overwrites", "abcdef", 0, 0, 4, "XY", "abcdXY", 6},
      {"past the end extends", "abcdef", 0, 0, 4, "WXYZ", "abcdWXYZ", 9},
      {"past the end within the storage", "abcdef", 0, 16, 4, "WXYZ", "abcdWXYZ", 16},
      {"read cursor above 0, in place", "abcdefgh", 2, 16, 6, "XYZ", "cdefXYZ", 14},
      // A reallocation moves the content down by the read cursor: the write
      // still lands on the byte the index addressed ('g').
      {"read cursor above 0, reallocating", "abcdefgh", 2, 0, 6, "XYZ", "cdefXYZ", 7},
      // Index 1 is among the consumed bytes, which the reallocation drops
      // together with the part of the write that would land there.
      {"index below the read cursor", "abcdefgh", 2, 0, 1, "0123456789", "123456789", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMXSerial buffer("", 0);
    if (c.capacity > 0) buffer.Resize(c.capacity);
    Fill(buffer, c.bytes, c.read);
    buffer.WriteBytes(c.index, c.data.data(), static_cast<unsigned int>(c.data.size()));
    EXPECT_EQ(Content(buffer), c.content);
    EXPECT_EQ(buffer.Capacity(), c.room);
  }
}

TEST(Serial, ShiftDropsUnreadBytes) {
  CMXSerial buffer;
  Fill(buffer, "0abcdef", 1);
  buffer.Shift(7);  // more than the 6 unread bytes: nothing happens
  EXPECT_EQ(Content(buffer), "abcdef");
  EXPECT_EQ(buffer.Capacity(), 6u);

  buffer.Shift(2);
  EXPECT_EQ(Content(buffer), "cdef");
  EXPECT_EQ(buffer.Capacity(), 7u);  // read cursor 0, storage unchanged
  buffer.Resetread();
  EXPECT_EQ(Content(buffer), "cdef");

  buffer.Shift(4);
  EXPECT_EQ(buffer.Length(), 0u);
  CMXSerial().Shift(0);
}

TEST(Serial, ResizeReallocatesAndMayCut) {
  CMXSerial buffer;
  Fill(buffer, "0123456789");
  buffer.Resize(4);
  EXPECT_EQ(Content(buffer), "0123");
  EXPECT_EQ(buffer.Capacity(), 4u);

  buffer.Resize(5);  // more than the capacity: grows by half at least
  EXPECT_EQ(buffer.Capacity(), 6u);
  buffer.Resize(20);
  EXPECT_EQ(buffer.Capacity(), 20u);
  EXPECT_EQ(Content(buffer), "0123");

  CMXSerial read;
  Fill(read, "0123456789", 3);
  read.Resize(10);
  EXPECT_EQ(Content(read), "3456789");
  EXPECT_EQ(read.Capacity(), 10u);
  read.Resize(0);
  EXPECT_EQ(read.Length(), 0u);
}

TEST(Serial, ResetsKeepTheReadCursorAtOrBelowTheWriteCursor) {
  CMXSerial buffer;
  Fill(buffer, "abcdef", 4);
  buffer.Resetread();
  EXPECT_EQ(Content(buffer), "abcdef");

  unsigned short u16 = 0;
  ASSERT_TRUE(buffer.ReadUInt16(u16));
  buffer.Resetwrite();  // with the read cursor at 2
  EXPECT_EQ(buffer.Length(), 0u);
  EXPECT_EQ(buffer.Capacity(), 6u);
  unsigned char u8 = 0;
  EXPECT_FALSE(buffer.ReadUInt8(u8));
  buffer.WriteUInt16(0xBEEF);
  ASSERT_TRUE(buffer.ReadUInt16(u16));
  EXPECT_EQ(u16, 0xBEEF);
  EXPECT_EQ(buffer.Capacity(), 4u);  // no reallocation: the storage was kept
}

// A content length plus a write length beyond 32 bits would wrap around and
// write outside the storage; such writes throw and leave the buffer as it was.
TEST(Serial, WritesBeyondFourGiBThrowLengthError) {
  CMXSerial buffer;
  Fill(buffer, "0123456789", 2);
  const char* data = buffer.Data();
  const char source[4] = {};  // never read: the size check comes first
  EXPECT_THROW(buffer.WriteBytes(source, 0xFFFFFFFFu - 7), std::length_error);
  EXPECT_THROW(buffer.WriteBytes(4, source, 0xFFFFFFFEu), std::length_error);
  EXPECT_THROW(buffer.WriteBytes(9, source, 0xFFFFFFF9u), std::length_error);
  EXPECT_EQ(buffer.Data(), data);
  EXPECT_EQ(Content(buffer), "23456789");
  EXPECT_EQ(buffer.Capacity(), 8u);
}

}  // namespace
}  // namespace MorvexUNIT
