// Reading fuzz input: a few leading bytes as parameters, the rest as UTF-16
// text, NUL-terminated.
#ifndef MXUNIT_FUZZ_FUZZ_INPUT_H_
#define MXUNIT_FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>

#include "mxunit/types.h"

namespace fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

  // The next byte, or 0 when the input is used up.
  std::uint8_t Byte() { return m_size == 0 ? 0 : (--m_size, *m_data++); }
  // The next two bytes as one code unit, low byte first.
  MXWCHAR Unit() {
    const std::uint8_t low = Byte();
    return static_cast<MXWCHAR>(low | Byte() << 8);
  }
  // The rest as code units, NUL-terminated (the text ends at its first NUL).
  MorvexUNIT::MXString Text() {
    MorvexUNIT::MXString text;
    while (m_size >= 2) text += Unit();
    return text;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
};

}  // namespace fuzz

#endif  // MXUNIT_FUZZ_FUZZ_INPUT_H_
