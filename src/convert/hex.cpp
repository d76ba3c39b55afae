// Hex text: raw data to lowercase hex digits (wide and narrow) and wide hex
// text back to bytes. Digits are written from a table of the 256 two-digit
// pairs and read through a table of digit values.
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "mxunit/convert.h"
#include "platform/text.h"

namespace {

constexpr char kDigits[] = "0123456789abcdef";

// "000102...ff": the two digits of every byte value.
struct PairTable {
  char pairs[512];
  constexpr PairTable() : pairs() {
    for (int i = 0; i < 256; ++i) {
      pairs[2 * i] = kDigits[i >> 4];
      pairs[2 * i + 1] = kDigits[i & 15];
    }
  }
};
constexpr PairTable kPairs;

// The value of each 7-bit character as a hex digit, or kNotDigit.
constexpr unsigned char kNotDigit = 0x10;
struct ValueTable {
  unsigned char values[128];
  constexpr ValueTable() : values() {
    for (int i = 0; i < 128; ++i) values[i] = kNotDigit;
    for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<unsigned char>(i);
    for (int i = 0; i < 6; ++i) {
      values['a' + i] = static_cast<unsigned char>(10 + i);
      values['A' + i] = static_cast<unsigned char>(10 + i);
    }
  }
};
constexpr ValueTable kValues;

// A unit's digit value (0-15) when it is a hex digit; otherwise a value
// with kNotDigit set, or any bit from 0x80 up set for a unit beyond 7 bits.
template <typename Unit>
unsigned Classify(Unit c) {
  const auto code = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Unit>>(c));
  return kValues.values[code & 0x7F] | (code & ~0x7Fu);
}

// Whether every unit of a text classified into `classes` is a hex digit.
bool AllDigits(unsigned classes) { return (classes & ~0xFu) == 0; }

// The value of a unit known to be a hex digit: '0'-'9' are 0x30-0x39,
// 'A'-'F' 0x41-0x46 and 'a'-'f' 0x61-0x66.
template <typename Unit>
unsigned DigitValue(Unit c) {
  const auto code = static_cast<unsigned>(static_cast<std::make_unsigned_t<Unit>>(c));
  return (code & 0xF) + 9 * (code >> 6);
}

// Decodes `size` hex digits, known to be valid, into size / 2 bytes.
template <typename Unit>
void DecodePairs(const Unit* text, std::size_t size, unsigned char* out) {
  for (std::size_t i = 0; i < size / 2; ++i)
    out[i] = static_cast<unsigned char>(DigitValue(text[2 * i]) << 4 | DigitValue(text[2 * i + 1]));
}

// Writes the eight hex digits of four bytes, two table pairs per byte
// gathered into one 64-bit word.
void WriteFour(const unsigned char* bytes, char* out) {
  std::uint64_t text = 0;
  for (int k = 0; k < 4; ++k) {
    const char* pair = kPairs.pairs + 2 * bytes[k];
    text |= std::uint64_t{static_cast<unsigned char>(pair[0])} << 16 * k |
            std::uint64_t{static_cast<unsigned char>(pair[1])} << (16 * k + 8);
  }
  for (int k = 0; k < 8; ++k) out[k] = static_cast<char>(text >> 8 * k);
}

int HexDigitCount(unsigned short unit) { return unit > 0xFFF ? 4 : unit > 0xFF ? 3 : 2; }

}  // namespace

extern "C" {

int BinaryHexStr(MXWCHAR* out, int capacity, const unsigned short* units, int count) {
  if (out == nullptr || units == nullptr) return -1;
  if (capacity < 4 * static_cast<std::int64_t>(count)) return -2;
  if (count <= 0) return count < INT_MIN / 2 ? INT_MIN : 2 * count;
  std::int64_t length = 0;
  for (int i = 0; i < count; ++i) length += HexDigitCount(units[i]);
  if (length >= capacity) return -2;  // no room for the NUL
  MXWCHAR* p = out;
  for (int i = 0; i < count; ++i) {
    const unsigned short unit = units[i];
    if (unit <= 0xFF) {
      *p++ = static_cast<MXWCHAR>(kPairs.pairs[2 * unit]);
      *p++ = static_cast<MXWCHAR>(kPairs.pairs[2 * unit + 1]);
    } else {
      for (int shift = 4 * (HexDigitCount(unit) - 1); shift >= 0; shift -= 4)
        *p++ = static_cast<MXWCHAR>(kDigits[(unit >> shift) & 15]);
    }
  }
  *p = 0;
  return static_cast<int>(length);
}

bool BinaryToString(std::string* out, const unsigned char* bytes, int count) {
  if (out == nullptr || bytes == nullptr || count == 0) return false;
  if (count < 0) return true;
  const std::size_t start = out->size();
  out->resize(start + 2 * static_cast<std::size_t>(count));
  char* p = out->data() + start;
  int i = 0;
  for (; i + 4 <= count; i += 4, p += 8) WriteFour(bytes + i, p);
  for (; i < count; ++i, p += 2) {
    std::memcpy(p, kPairs.pairs + 2 * bytes[i], 2);
  }
  return true;
}

bool HexStr2Binary(const MXWCHAR* text, unsigned char* out, int capacity) {
  if (text == nullptr) return false;
  // Measure the text and classify its units in one pass.
  unsigned classes = 0;
  const MXWCHAR* end = text;
  for (; *end != 0; ++end) classes |= Classify(*end);
  const auto size = static_cast<std::size_t>(end - text);
  if (size % 2 != 0 || capacity < 0 || size / 2 > static_cast<std::size_t>(capacity)) return false;
  if (size == 0) return true;
  if (out == nullptr) return false;
  if (AllDigits(classes)) {
    DecodePairs(text, size, out);
    return true;
  }
  // Hex digits and the rest of 7-bit text are the same in every ANSI code
  // page, so only a text with wider units can still turn into digits there.
  if ((classes & ~0x7Fu) == 0) return false;
  try {
    std::string bytes(MorvexUNIT::platform::MaxAnsiBytes(size), '\0');
    const std::ptrdiff_t n = MorvexUNIT::platform::WideToAnsi(text, size, bytes.data());
    if (n != static_cast<std::ptrdiff_t>(size)) return false;
    unsigned byteClasses = 0;
    for (std::size_t i = 0; i < size; ++i) byteClasses |= Classify(bytes[i]);
    if (!AllDigits(byteClasses)) return false;
    DecodePairs(bytes.data(), size, out);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // extern "C"
