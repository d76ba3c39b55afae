// UTF-8 <-> UTF-16, standing in for the ANSI code page off Windows. Invalid
// input becomes U+FFFD, as the Windows conversions with flags 0 do for UTF-8:
// one replacement for each maximal subpart of an ill-formed sequence.
#include "platform/text.h"

#include <cstdint>
#include <cstring>

namespace MorvexUNIT::platform {

namespace {

constexpr MXWCHAR kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Units looked at together for a run of ASCII, and whether the kAsciiRun
// units at `text` are all ASCII.
constexpr std::size_t kAsciiRun = 4;
bool IsAsciiRun(const MXWCHAR* text) {
  static_assert(sizeof(MXWCHAR) * kAsciiRun == sizeof(std::uint64_t), "four units make a word");
  std::uint64_t word;
  std::memcpy(&word, text, sizeof word);
  return (word & 0xFF80FF80FF80FF80ull) == 0;
}

}  // namespace

bool AnsiKeepsAscii() noexcept { return true; }

std::ptrdiff_t AnsiToWide(const char* bytes, std::size_t size, MXWCHAR* out) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  const unsigned char* const end = s + size;
  MXWCHAR* w = out;
  while (s < end) {
    const unsigned char c = *s;
    if (c < 0x80) {
      *w++ = c;
      ++s;
      continue;
    }
    // The length of the sequence and the range its second byte must lie in
    // (which rules out overlong forms, surrogates and values past U+10FFFF).
    int length;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      *w++ = kReplacement;
      ++s;
      continue;
    }
    char32_t code = c & (0xFF >> (length + 1));
    int taken = 1;
    for (; taken < length && s + taken < end; ++taken) {
      const unsigned char next = s[taken];
      if (taken == 1 ? (next < low || next > high) : !IsContinuation(next)) break;
      code = (code << 6) | (next & 0x3F);
    }
    s += taken;
    if (taken < length) {
      *w++ = kReplacement;  // a maximal subpart: the bytes taken so far
    } else if (code >= 0x10000) {
      code -= 0x10000;
      *w++ = static_cast<MXWCHAR>(0xD800 + (code >> 10));
      *w++ = static_cast<MXWCHAR>(0xDC00 + (code & 0x3FF));
    } else {
      *w++ = static_cast<MXWCHAR>(code);
    }
  }
  return w - out;
}

std::ptrdiff_t WideToAnsi(const MXWCHAR* text, std::size_t length, char* out) noexcept {
  char* b = out;
  for (std::size_t i = 0; i < length; ++i) {
    // Runs of ASCII, four units at a time.
    while (i + kAsciiRun <= length && IsAsciiRun(text + i)) {
      for (std::size_t k = 0; k < kAsciiRun; ++k) *b++ = static_cast<char>(text[i + k]);
      i += kAsciiRun;
    }
    if (i == length) break;
    char32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDFFF) {
      const bool paired = code <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
      if (paired) {
        code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
      } else {
        code = kReplacement;
      }
    }
    if (code < 0x80) {
      *b++ = static_cast<char>(code);
    } else if (code < 0x800) {
      *b++ = static_cast<char>(0xC0 | (code >> 6));
      *b++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      *b++ = static_cast<char>(0xE0 | (code >> 12));
      *b++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *b++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *b++ = static_cast<char>(0xF0 | (code >> 18));
      *b++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      *b++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *b++ = static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return b - out;
}

}  // namespace MorvexUNIT::platform
