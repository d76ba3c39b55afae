// Scratch folders and file bytes (support/files.h).
#include "support/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <random>
#endif

namespace MorvexUNIT::test {

namespace fs = std::filesystem;

namespace {

// mkdtemp requires its template to end in these six characters. The Windows branch overwrites as
// many, counting them with sizeof less the terminating null.
constexpr char kUniquePart[] = "XXXXXX";

[[noreturn]] void Fail(const std::string& what, const fs::path& path, const std::string& why) {
  throw std::runtime_error(what + " " + path.string() + ": " + why);
}

// Keeps the label a single path component: "a/b c" becomes "a_b_c", where the slash would
// otherwise name a subfolder. Each byte outside ASCII gives its own "_".
std::string Label(std::string label) {
  for (char& c : label) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!plain) c = '_';
  }
  return label;
}

// A new folder named `pattern`, whose last characters are kUniquePart, with
// those characters made unique.
fs::path MakeUniqueFolder(const fs::path& pattern) {
#ifdef _WIN32
  // No mkdtemp here: its method, random names each made only when free.
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::mt19937 random(device() ^ GetCurrentProcessId() ^ GetTickCount());
  std::string name = pattern.filename().string();
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // For "mxunit-XXXXXX", 13 characters, this starts at index 7 and leaves the label and dash
    // alone.
    for (std::size_t i = name.size() - (sizeof kUniquePart - 1); i < name.size(); ++i) {
      name[i] = kChars[random() % (sizeof kChars - 1)];
    }
    const fs::path folder = pattern.parent_path() / name;
    std::error_code error;
    // Creating is itself the test for a free name, so two processes cannot both take one. An
    // existing folder gives false without an error, which leads to the next attempt.
    if (fs::create_directory(folder, error)) return folder;
    if (error) Fail("cannot make the folder", folder, error.message());
  }
  Fail("cannot make a folder of a free name like", pattern, "every name tried was taken");
#else
  std::string name = pattern.string();
  // mkdtemp writes the chosen name into the buffer, so `name` is the real folder afterwards.
  if (mkdtemp(name.data()) == nullptr) Fail("mkdtemp", pattern, std::strerror(errno));
  return name;
#endif
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& label)
    : m_root(MakeUniqueFolder(fs::temp_directory_path() / (Label(label) + "-" + kUniquePart))) {}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // remove_all must list and change the folder, which fails if a test took those permissions away.
  // The error_code forms keep the destructor from throwing.
  fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(m_root, ignored);
}

MXString ScratchFolder::WidePath(const std::string& name) const {
  const std::u16string units = Path(name).u16string();
  return MXString(units.begin(), units.end());
}

std::vector<std::string> ScratchFolder::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(m_root)) names.push_back(entry.path().filename().string());
  // directory_iterator promises no order, so sorting makes results comparable.
  std::sort(names.begin(), names.end());
  return names;
}

bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

std::string ReadBytes(const fs::path& path) {
  // Checked first because a stream that fails to open would read as empty, like an empty file.
  if (!Exists(path)) return kMissing;
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes buffered bytes, so a late write error shows only in the check after it.
  out.close();
  if (!out) Fail("cannot write", path, "the file could not be made or written");
}

}  // namespace MorvexUNIT::test
