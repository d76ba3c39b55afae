// CMXParser on random text and delimiters: every field read back matches a
// plain split of the text, the readers stay within their fields, copies read
// the same, and Clear restores the text.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "mxunit/convert.h"

using MorvexUNIT::CMXParser;
using MorvexUNIT::MXString;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The fields of `text` (up to its first NUL) split at `delimiter`.
std::vector<MXString> PlainSplit(const MXString& text, MXWCHAR delimiter) {
  const MXString loaded = text.substr(0, text.find(MXWCHAR(0)));
  std::vector<MXString> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = loaded.find(delimiter, start);
    fields.push_back(loaded.substr(start, end - start));
    if (end == MXString::npos) return fields;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t mode = input.Byte();
  const MXWCHAR delimiter = (mode & 1) != 0 ? MXWCHAR(',') : input.Unit();
  const MXString text = input.Text();
  const MXString loaded = text.substr(0, text.find(MXWCHAR(0)));

  CMXParser parser;
  const int result = (mode & 1) != 0 ? parser.Handle(text.c_str(), 1, true)
                                     : (parser.Handle(text.c_str(), 1, false), parser.HandleCB(nullptr, delimiter));
  Check(parser.Length() == static_cast<int>(loaded.size()));
  if (loaded.empty()) {
    Check(result == -1 && parser.Counts() == -1);
    return 0;
  }
  Check(result == 0);
  const std::vector<MXString> fields = PlainSplit(text, delimiter);
  Check(parser.Counts() == static_cast<int>(fields.size()));
  const CMXParser copy((mode & 2) != 0 ? parser : CMXParser());
  for (int k = -1; k <= parser.Counts(); ++k) {
    int length = -7;
    const MXWCHAR* field = parser.String(k, length, nullptr);
    if (k < 0 || k >= parser.Counts()) {
      Check(field == nullptr && length == -7 && parser.Int(k, 3) == 3);
      continue;
    }
    Check(MXString(field, length) == fields[k] && field[length] == 0);
    parser.Int(k, 0);
    parser.Float(k, 0);
    // Reading stops at the field's end: a copy of the field alone reads the same.
    CMXParser alone;
    alone.Handle(fields[k].empty() ? MXTEXT("x") : fields[k].c_str(), 1, false);
    alone.HandleCB(nullptr, 0);
    if (!fields[k].empty()) {
      Check(alone.Int(0, 1) == parser.Int(k, 2));
      const double a = alone.Double(0, 1), b = parser.Double(k, 2);
      Check(a == b || (a != a && b != b));
    }
    if ((mode & 2) != 0) Check(copy.Int(k, 5) == parser.Int(k, 6));
  }
  parser.Clear();
  Check(MXString(parser.c_str(), parser.Length()) == loaded && parser.Counts() == -1);
  return 0;
}
