// Hex text on random data: BinaryToString and HexStr2Binary round-trip,
// HexStr2Binary on random text either decodes every pair or writes nothing,
// and BinaryHexStr writes "%02x" per unit within its capacity.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "mxunit/convert.h"

using MorvexUNIT::MXString;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

int HexValue(MXWCHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int count = static_cast<int>(size);

  // Bytes -> text -> bytes.
  std::string hex = "pre";
  Check(BinaryToString(&hex, data, count) == (count != 0));
  Check(hex.size() == 3 + 2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", data[i]);
    Check(hex[3 + 2 * i] == digits[0] && hex[4 + 2 * i] == digits[1]);
  }
  const MXString wide(hex.begin() + 3, hex.end());
  std::vector<unsigned char> back(size + 1, 0xA5);
  Check(HexStr2Binary(wide.c_str(), back.data(), count));
  Check(std::equal(data, data + size, back.begin()) && back[size] == 0xA5);
  if (size > 0) Check(!HexStr2Binary(wide.c_str(), back.data(), count - 1));

  // Random text: every pair decoded, or nothing written.
  fuzz::Input input(data, size);
  const MXString text = input.Text();
  const MXString loaded = text.substr(0, text.find(MXWCHAR(0)));
  std::vector<unsigned char> out(loaded.size() / 2 + 1, 0x5A);
  const bool ok = HexStr2Binary(text.c_str(), out.data(), static_cast<int>(out.size()));
  bool valid = loaded.size() % 2 == 0;
  for (std::size_t i = 0; valid && i < loaded.size(); ++i) valid = HexValue(loaded[i]) >= 0;
  // Off Windows the ANSI code page is UTF-8, where no other unit becomes a digit.
  Check(ok == valid);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int expected =
        ok && 2 * i < loaded.size() ? HexValue(loaded[2 * i]) << 4 | HexValue(loaded[2 * i + 1]) : 0x5A;
    Check(out[i] == expected);
  }

  // Units -> wide text with "%02x" each, within the capacity.
  std::vector<unsigned short> units(size / 2 + 1);  // never empty: a null input is refused
  units.pop_back();
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<unsigned short>(data[2 * i] | data[2 * i + 1] << 8);
  std::string expected;
  for (unsigned short unit : units) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02x", unit);
    expected += digits;
  }
  const int n = static_cast<int>(units.size());
  const int capacity = 4 * n + (size % 2 == 0 ? 1 : 0);
  std::vector<MXWCHAR> buffer(capacity + 1, '#');
  const int written = BinaryHexStr(buffer.data(), capacity, units.data(), n);
  if (n == 0) {
    Check(written == 0 && buffer[0] == '#');
  } else if (static_cast<int>(expected.size()) + 1 > capacity) {
    Check(written == -2 && buffer[0] == '#');
  } else {
    Check(written == static_cast<int>(expected.size()));
    Check(MXString(buffer.data()) == MXString(expected.begin(), expected.end()));
  }
  Check(buffer[capacity] == '#');
  return 0;
}
