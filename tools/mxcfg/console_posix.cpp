// Arguments and output as UTF-8, the multibyte encoding the library uses for
// files here, converted with the library's own routines.
#include "console.h"

#include <cstring>
#include <string>

#include "platform/text.h"

namespace mxcfg {

std::vector<MXString> Arguments(int argc, char** argv) {
  std::vector<MXString> args;
  for (int i = 1; i < argc; ++i) {
    const std::size_t size = std::strlen(argv[i]);
    MXString arg(size, 0);
    arg.resize(static_cast<std::size_t>(MorvexUNIT::platform::AnsiToWide(argv[i], size, arg.data())));
    args.push_back(std::move(arg));
  }
  return args;
}

namespace {

std::string Utf8(const MXString& text) {
  std::string bytes(MorvexUNIT::platform::MaxAnsiBytes(text.size()), '\0');
  const std::ptrdiff_t n = MorvexUNIT::platform::WideToAnsi(text.data(), text.size(), bytes.data());
  bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return bytes;
}

}  // namespace

std::FILE* OpenForReading(const MXString& path) { return std::fopen(Utf8(path).c_str(), "rbe"); }

void Write(std::FILE* stream, const MXString& text) {
  const std::string bytes = Utf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

}  // namespace mxcfg
