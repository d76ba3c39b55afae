// The value converters on random text: each agrees with the fields that
// CMXParser reads from the same text, writes only on success, and never
// writes a rectangle or point in part.
#include <cstdint>
#include <cstdlib>

#include "fuzz_input.h"
#include "mxunit/convert.h"

using MorvexUNIT::CMXParser;
using MorvexUNIT::MXString;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  // The delimiter takes the first two bytes and the flag the low bit of the third, so both are
  // read before Text() uses up the rest.
  const MXWCHAR delimiter = input.Unit();
  const int length = input.Byte() & 1;
  const MXString text = input.Text();

  CMXParser parser;
  parser.Handle(text.c_str(), length, false);
  parser.HandleCB(nullptr, delimiter);
  const int fields = parser.Counts();
  // Captures the parser by reference, so after the second parse below it returns the version
  // fields.
  auto field = [&](int k) { return parser.Int(k, 0); };

  // The top byte is nonzero, which a packed colour never has, so an untouched value cannot pass
  // for a result.
  COLORREF colour = 0xDEADBEEF;
  const bool rgb = ConvRgb(&colour, text.c_str(), length, delimiter);
  Check(rgb == (fields >= 3));
  // Only the low 8 bits of a field count: 1, 2, 3 pack to 0x030201, and 256 becomes 0.
  const COLORREF packed = (field(0) & 255u) | (field(1) & 255u) << 8 | (field(2) & 255u) << 16;
  Check(rgb ? colour == packed : colour == 0xDEADBEEF);

  RECT rect = {1, 2, 3, 4};
  const bool r = ConvRect(&rect, text.c_str(), length, delimiter);
  Check(r == (fields >= 4));
  Check(r ? rect.left == field(0) && rect.top == field(1) && rect.right == field(2) && rect.bottom == field(3)
          : rect.left == 1 && rect.top == 2 && rect.right == 3 && rect.bottom == 4);

  POINT point = {5, 6};
  const bool p = ConvPoint(&point, text.c_str(), length, delimiter);
  Check(p == (fields >= 2));
  Check(p ? point.x == field(0) && point.y == field(1) : point.x == 5 && point.y == 6);

  parser.Handle(text.c_str(), 1, false);
  parser.HandleCB(nullptr, '.');
  DWORD ms = 0, ls = 0;
  // Success is required here whatever the number of fields.
  Check(StrVersionToDWord(text.c_str(), &ms, &ls));
  // The low part is added unmasked, so 1 and 65537 give 131073, carrying into the high word.
  Check(ms == static_cast<DWORD>(field(0)) * 65536u + static_cast<DWORD>(field(1)));
  Check(ls == static_cast<DWORD>(field(2)) * 65536u + static_cast<DWORD>(field(3)));
  return 0;
}
