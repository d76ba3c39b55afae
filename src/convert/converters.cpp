// The value converters: colours, rectangles, points and version numbers from
// short delimited texts. Each reads its fields straight from the caller's
// text, with the parser's field boundaries and integer reading, so a call
// makes no copy and allocates nothing.
#include "convert/number.h"
#include "mxunit/convert.h"

namespace {

using MorvexUNIT::convert::ParseInt;

// The separator of the four fields of a version number ("1.2.3.4").
constexpr MXWCHAR kVersionSeparator = '.';

// Reads the leading fields of the NUL-terminated `text`, split at
// `delimiter`, as integers into `values`, at most `wanted` of them. Returns
// the number read: the number of fields, capped at `wanted`, and 0 for an
// empty text.
int ReadFields(const MXWCHAR* text, MXWCHAR delimiter, int* values, int wanted) {
  if (*text == 0) return 0;
  int read = 0;
  for (const MXWCHAR* field = text;;) {
    const MXWCHAR* end = field;
    while (*end != 0 && *end != delimiter) ++end;
    values[read++] = ParseInt(field, end);
    if (read == wanted || *end == 0) return read;
    field = end + 1;
  }
}

// ReadFields for the converters with a length argument: false unless all
// `wanted` fields are there.
bool ReadAll(const MXWCHAR* text, int length, MXWCHAR delimiter, int* values, int wanted) {
  if (length == 0 || text == nullptr) return false;
  return ReadFields(text, delimiter, values, wanted) == wanted;
}

}  // namespace

extern "C" {

bool ConvRgb(COLORREF* colour, const MXWCHAR* text, int length, MXWCHAR delimiter) {
  int v[3];
  if (colour == nullptr || !ReadAll(text, length, delimiter, v, 3)) return false;
  *colour = (static_cast<COLORREF>(v[0]) & 0xFF) | (static_cast<COLORREF>(v[1]) & 0xFF) << 8 |
            (static_cast<COLORREF>(v[2]) & 0xFF) << 16;
  return true;
}

bool ConvRect(RECT* rect, const MXWCHAR* text, int length, MXWCHAR delimiter) {
  int v[4];
  if (rect == nullptr || !ReadAll(text, length, delimiter, v, 4)) return false;
  *rect = RECT{v[0], v[1], v[2], v[3]};
  return true;
}

bool ConvPoint(POINT* point, const MXWCHAR* text, int length, MXWCHAR delimiter) {
  int v[2];
  if (point == nullptr || !ReadAll(text, length, delimiter, v, 2)) return false;
  *point = POINT{v[0], v[1]};
  return true;
}

bool StrVersionToDWord(const MXWCHAR* text, DWORD* ms, DWORD* ls) {
  if (text == nullptr || ms == nullptr || ls == nullptr) return false;
  int v[4] = {0, 0, 0, 0};
  ReadFields(text, kVersionSeparator, v, 4);
  *ms = static_cast<DWORD>(v[0]) * 65536u + static_cast<DWORD>(v[1]);
  *ls = static_cast<DWORD>(v[2]) * 65536u + static_cast<DWORD>(v[3]);
  return true;
}

}  // extern "C"
