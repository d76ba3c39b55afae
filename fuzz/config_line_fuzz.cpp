// CMXCfg::GetLine and CMXCfg::TrimLeft on arbitrary UTF-16 buffers: the
// lines cut off a text put back together with their line breaks give the
// text again, no line holds a CR or LF, and TrimLeft stays within its length
// and stops exactly at the first other character.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mxunit/config.h"

namespace {

using MorvexUNIT::CMXCfg;

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckTrimLeft(MXWCHAR* text, int length, MXWCHAR c) {
  MXWCHAR* result = CMXCfg::TrimLeft(text, length, c);
  if (length < 1) return Require(result == text);
  Require(result >= text && result < text + length);
  int same = 0;
  while (same < length && text[same] == c) ++same;
  Require(result == (same == length ? text : text + same));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the character TrimLeft skips (a space a quarter of
  // the time); the rest are the text, two bytes a unit, NUL-terminated.
  const MXWCHAR skip = size == 0 || data[0] < 0x40 ? ' ' : data[0];
  std::vector<MXWCHAR> text(size / 2 + 1, 0);
  if (size > 1) std::memcpy(text.data(), data + 1, (size - 1) / 2 * sizeof(MXWCHAR));
  const std::vector<MXWCHAR> original = text;
  std::size_t length = 0;
  while (original[length] != 0) ++length;

  MXWCHAR* const base = text.data();
  MXWCHAR* cursor = base;
  for (;;) {
    MXWCHAR* lineEnd = nullptr;
    MXWCHAR* line = cursor;
    cursor = CMXCfg::GetLine(line, lineEnd);
    Require(lineEnd >= line && lineEnd <= base + length && *lineEnd == 0);
    for (MXWCHAR* p = line; p < lineEnd; ++p) Require(*p == original[p - base] && *p != '\r' && *p != '\n');
    CheckTrimLeft(line, static_cast<int>(lineEnd - line), skip);
    CheckTrimLeft(line, static_cast<int>(base + length - line), skip);
    if (lineEnd == base + length) {
      Require(cursor == lineEnd);
      break;
    }
    // The break: CR, LF, CR LF or LF CR, each overwritten with NUL.
    const std::size_t breakSize = static_cast<std::size_t>(cursor - lineEnd);
    Require(breakSize == 1 || breakSize == 2);
    const MXWCHAR a = original[lineEnd - base], b = breakSize == 2 ? original[lineEnd - base + 1] : 0;
    Require(a == '\r' || a == '\n');
    if (breakSize == 2) Require((a == '\r' && b == '\n') || (a == '\n' && b == '\r'));
    if (breakSize == 1 && lineEnd + 1 < base + length) {
      const MXWCHAR next = original[lineEnd - base + 1];
      Require(!((a == '\r' && next == '\n') || (a == '\n' && next == '\r')));
    }
    for (MXWCHAR* p = lineEnd; p < cursor; ++p) Require(*p == 0);
  }
  Require(CMXCfg::GetLine(nullptr, cursor) == nullptr);
  return 0;
}
