// The encoding findings: each line is decoded with the library's own
// conversion and encoded again; a line whose bytes come back different holds
// bytes that are not valid in the encoding.
#include "encoding.h"

#include "console.h"
#include "platform/text.h"

namespace mxcfg {

namespace {

constexpr unsigned char kBomLittleEndian[] = {0xFF, 0xFE};
constexpr unsigned char kBomBigEndian[] = {0xFE, 0xFF};

bool StartsWith(const std::string& bytes, const unsigned char (&mark)[2]) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == mark[0] &&
         static_cast<unsigned char>(bytes[1]) == mark[1];
}

// True when the bytes decode and encode back to themselves.
bool SurvivesDecoding(const char* bytes, std::size_t size) {
  MXString wide(size, 0);
  const std::ptrdiff_t units = MorvexUNIT::platform::AnsiToWide(bytes, size, wide.data());
  if (units < 0) return false;
  std::string back(MorvexUNIT::platform::MaxAnsiBytes(static_cast<std::size_t>(units)), '\0');
  const std::ptrdiff_t n = MorvexUNIT::platform::WideToAnsi(wide.data(), static_cast<std::size_t>(units), back.data());
  return n >= 0 && static_cast<std::size_t>(n) == size && back.compare(0, size, bytes, size) == 0;
}

}  // namespace

std::vector<Finding> CheckEncoding(const std::string& bytes) {
  std::vector<Finding> findings;
  const bool little = StartsWith(bytes, kBomLittleEndian);
  if (little || StartsWith(bytes, kBomBigEndian)) {
    const char* mark = little ? "FF FE" : "FE FF";
    findings.push_back({1, true,
                        Wide("the file is UTF-16 (byte order mark ") + Wide(mark) + Wide("), not ") +
                            FileEncodingName() + Wide(" text; it does not load")});
    return findings;
  }
  const std::size_t nul = bytes.find('\0');
  const std::size_t size = nul == std::string::npos ? bytes.size() : nul;
  // Lines end as the reader ends them: CR LF and LF CR are one break, a
  // lone CR or LF another. Both bytes are ASCII in every encoding used here.
  int number = 1;
  for (std::size_t start = 0; start <= size;) {
    std::size_t end = start;
    while (end < size && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    if (!SurvivesDecoding(bytes.data() + start, end - start)) {
      findings.push_back({number, false,
                          Wide("bytes that are not valid ") + FileEncodingName() +
                              Wide(": an edit would write them back as replacement characters")});
    }
    if (end == size) break;
    const bool pair =
        end + 1 < size && bytes[end + 1] != bytes[end] && (bytes[end + 1] == '\r' || bytes[end + 1] == '\n');
    start = end + (pair ? 2 : 1);
    ++number;
  }
  return findings;
}

}  // namespace mxcfg
