// Files of the tests and fuzzers, in MorvexUNIT::test: scratch folders made
// with mkdtemp, and the bytes of files, read and written. No GoogleTest
// here, so that the fuzz targets can use them too; a helper that cannot do
// its work throws std::runtime_error, which fails the test (or stops the
// fuzzer) with a message naming the path.
#ifndef MXUNIT_TESTS_SUPPORT_FILES_H_
#define MXUNIT_TESTS_SUPPORT_FILES_H_

#include <filesystem>
#include <string>
#include <vector>

#include "mxunit/types.h"

namespace MorvexUNIT::test {

// A new, empty folder of its own under the system's temporary folder,
// "<label>-XXXXXX", made with mkdtemp (on Windows the same way: random names,
// each created only when nothing is there). So every object, and so every
// test and every run, has a folder no other one uses, and two runs of the
// suite side by side never meet. The folder goes with everything in it when
// the object goes; its own permission bits are restored first, so that a
// test may close it to the process. Characters of `label` other than
// letters, digits, "_", "-" and "." become "_".
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& label = "mxunit");
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  // The folder itself.
  const std::filesystem::path& path() const { return m_root; }
  // The path of `name` in the folder.
  std::filesystem::path Path(const std::string& name) const { return m_root / name; }
  // The same as a wide string.
  MXString WidePath(const std::string& name) const;

  // The names of what is in the folder, sorted.
  std::vector<std::string> Names() const;
  bool Empty() const { return Names().empty(); }

 private:
  std::filesystem::path m_root;
};

// Whether something stands at `path`; false also when it cannot be told (a
// link loop, say).
bool Exists(const std::filesystem::path& path);

// What ReadBytes gives for a file that is not there.
inline const std::string kMissing = "<missing>";

// The bytes of the file at `path`: kMissing when nothing is there (or a link
// leads nowhere), empty when what is there cannot be read.
std::string ReadBytes(const std::filesystem::path& path);

// Makes the file at `path` hold exactly `bytes`. Throws when it cannot.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace MorvexUNIT::test

#endif  // MXUNIT_TESTS_SUPPORT_FILES_H_
