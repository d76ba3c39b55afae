// The text writer: Save with the built-in writer or a writing callback, and
// SaveKey. Text is staged in a bounded wide buffer and encoded to the ANSI
// code page in large pieces, so the writer makes one pass over the document
// and never holds a copy of the whole text.
#include "config/writer.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "config/builder.h"
#include "config/grammar.h"
#include "config/internal.h"
#include "config/loader.h"
#include "mxunit/config.h"
#include "platform/savefile.h"
#include "platform/text.h"

namespace MorvexUNIT {

namespace config {

namespace {

// Encodes wide text to the ANSI code page and writes it to a stream.
class TextOut {
 public:
  explicit TextOut(std::FILE* file) : m_file(file), m_wide(kUnits), m_bytes(platform::MaxAnsiBytes(kUnits)) {}

  void Put(const MXWCHAR* text, std::size_t length) {
    while (length > 0) {
      const std::size_t n = length < kUnits - m_used ? length : kUnits - m_used;
      std::memcpy(m_wide.data() + m_used, text, n * sizeof(MXWCHAR));
      m_used += n;
      text += n;
      length -= n;
      if (m_used == kUnits) Drain(false);
    }
  }
  void Put(const MXString& text) { Put(text.data(), text.size()); }
  void Put(const MXWCHAR* text) { Put(text, static_cast<std::size_t>(Length(text))); }
  void Put(MXWCHAR c) { Put(&c, 1); }

  // Writes out everything staged; false when some text could not be encoded.
  bool Flush() {
    Drain(true);
    return m_ok;
  }

 private:
  static constexpr std::size_t kUnits = 16384;

  // Encodes and writes the staged units, except a trailing high surrogate
  // when more text may follow, so that pairs are encoded whole.
  void Drain(bool last) {
    std::size_t n = m_used;
    if (!last && n > 0 && m_wide[n - 1] >= 0xD800 && m_wide[n - 1] <= 0xDBFF) --n;
    const std::ptrdiff_t bytes = platform::WideToAnsi(m_wide.data(), n, m_bytes.data());
    if (bytes < 0) {
      m_ok = false;
    } else {
      std::fwrite(m_bytes.data(), 1, static_cast<std::size_t>(bytes), m_file);
    }
    m_used -= n;
    if (m_used > 0) m_wide[0] = m_wide[n];
  }

  std::FILE* m_file;
  std::vector<MXWCHAR> m_wide;
  std::vector<char> m_bytes;
  std::size_t m_used = 0;
  bool m_ok = true;
};

void PutComment(TextOut& out, const CMXComment* comment) {
  if (comment != nullptr) out.Put(CMXComment::Access::Text(*comment));
}

// The built-in writer: every saved section, key and value line, then the end
// marker.
void WriteDocument(CMXCfg& doc, TextOut& out) {
  for (__MXUINT_POSITION* s = doc.First(); s != nullptr; s = doc.Next(s)) {
    CMXKey& section = *doc.At(s);
    if (!Saved(section)) continue;
    PutComment(out, section.LHCommmentPtr());
    out.Put(static_cast<MXWCHAR>(kSectionOpen));
    out.Put(section.Key());
    out.Put(static_cast<MXWCHAR>(kSectionClose));
    out.Put(kLineBreak);
    for (__MXUINT_POSITION* k = section.First(); k != nullptr; k = section.Next(k)) {
      CMXKeyChild& key = *section.At(k);
      AskAhead(&key);
      if (!Saved(key)) continue;
      for (__MXUINT_POSITION* l = key.First(); l != nullptr; l = key.Next(l)) {
        CMXLine& line = *key.At(l);
        if (!Saved(line)) continue;
        PutComment(out, line.LHCommmentPtr());
        out.Put(kKeyIndent);
        out.Put(key.Key());
        out.Put(static_cast<MXWCHAR>(kEquals));
        out.Put(*line.LHString());
        out.Put(kLineBreak);
      }
    }
  }
  out.Put(kEndMarkerLine);
}

}  // namespace

int Save(CMXCfg& doc, const MXWCHAR* path, CMXCfg::WriteCallback callback, const platform::FileIdentity* expected) {
  if (doc.Size() == 0 || path == nullptr || path[0] == 0) return -1;
  try {
    platform::SaveFile file;
    if (!file.Open(path, expected)) return -1;
    TextOut out(file.stream());
    out.Put(kHeader, kHeaderLength);
    out.Put(kLineBreak);
    if (!out.Flush()) return -1;
    int result = 0;
    if (callback != nullptr) {
      result = callback(&doc, file.stream());
    } else {
      WriteDocument(doc, out);
      if (!out.Flush()) return -1;
    }
    return file.Commit() ? result : -1;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return -1;  // the abandoned save has removed what it made
  }
}

}  // namespace config

int CMXCfg::Save(const MXWCHAR* path, WriteCallback callback) { return config::Save(*this, path, callback, nullptr); }

int CMXCfg::SaveKey(const MXWCHAR* path, WriteCallback /*callback*/, const MXWCHAR* section, const MXWCHAR* key,
                    bool clear) {
  if (Size() == 0) return -1;
  CMXKey* sourceSection = At(section);
  CMXKeyChild* sourceKey = sourceSection != nullptr ? sourceSection->At(key) : nullptr;
  if (sourceKey == nullptr || sourceKey->Size() == 0) return -1;
  CMXCfg file;
  bool unread = false;
  config::LoadForUpdate(file, path, unread);
  if (unread) return -1;  // what could not be read must not be written over
  if (clear) file.Clear();
  CMXKey* targetSection = file.Add(section);
  CMXKeyChild* targetKey = targetSection != nullptr ? targetSection->Add(key) : nullptr;
  if (targetKey == nullptr) return 0;
  const MXWCHAR* value = sourceKey->At(0)->LHString()->c_str();
  if (targetKey->Size() > 0) {
    *targetKey->At(0) << value;
  } else if (targetKey->Add(value) == nullptr) {
    return -1;
  }
  return file.Save(path) == 0 ? 0 : -1;
}

}  // namespace MorvexUNIT
