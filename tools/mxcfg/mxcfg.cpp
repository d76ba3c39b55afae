// mxcfg: reads and edits configuration files from a shell, the way
// `git config` or crudini do for INI files.
//
// One table of commands drives parsing, dispatch and the help texts. Every
// command reads the file once, from one descriptor, through the library's
// load source (which waits for an in-place save and copies back a journal
// that an interrupted one left) and loads the bytes it read; the editing
// commands write it back with the library's save, which writes only over the
// file that was read and never leaves a torn file. An edit holds the edit
// lock of the file (held by the kernel, so a killed edit holds nothing) from
// before it reads the file until it has written it, so concurrent edits of
// one file follow each other instead of losing each other, and holds back
// stop signals while it saves; reads take no lock (they see the old or the
// new file). Exit codes: 0 on success, 1 when a section, key or value is not
// found, 2 for bad usage, a file that cannot be read, does not load or cannot
// be written, a lock that stays busy, and memory running out.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "config/grammar.h"
#include "config/loader.h"
#include "config/writer.h"
#include "console.h"
#include "encoding.h"
#include "mxunit/config.h"

namespace mxcfg {

namespace {

using MorvexUNIT::CMXCfg;
using MorvexUNIT::CMXKey;
using MorvexUNIT::CMXKeyChild;

constexpr int kOk = 0;
constexpr int kNotFound = 1;
constexpr int kFailure = 2;

using MorvexUNIT::config::kMaxNameLength;

// How long an edit waits for a busy lock by default, and the pauses between
// its attempts (doubling from the first to the longest).
constexpr long kDefaultWaitMs = 2000;
constexpr long kFirstRetryMs = 1;
constexpr long kLongestRetryMs = 16;

void Print(const MXString& text) { Write(stdout, text); }

// Text for stdout, gathered and printed in pieces of about 64 Ki units, so
// that long output neither waits whole in memory nor goes out a line at a
// time.
class Output {
 public:
  void Put(const MXString& text) {
    m_text += text;
    if (m_text.size() > kChunk) Flush();
  }
  // Prints what is still held.
  void Flush() {
    Print(m_text);
    m_text.clear();
  }

 private:
  static constexpr std::size_t kChunk = 1 << 16;
  MXString m_text;
};

// "mxcfg: FILE: message" on stderr; returns `code`.
int Fail(int code, const MXString& file, const MXString& message) {
  Write(stderr, Wide("mxcfg: ") + file + Wide(": ") + message + Wide("\n"));
  return code;
}

// Options a command may accept.
enum Option : unsigned { kAll = 1, kJson = 2, kForce = 4, kWait = 8 };
// The options of the editing commands.
constexpr unsigned kEditOptions = kForce | kWait;

struct Invocation;

struct Command {
  const char* name;
  const char* usage;    // the operands and options after the name
  const char* summary;  // one line, for the tool's help
  const char* details;  // the command's help, after the usage line (see HelpText)
  int minOperands;
  int maxOperands;
  unsigned options;
  int (*run)(const Invocation&);
};

struct Invocation {
  const Command* command;
  std::vector<MXString> operands;  // FILE first
  unsigned options = 0;
  long waitMs = kDefaultWaitMs;  // --wait

  const MXString& file() const { return operands[0]; }
  const MXString* operand(std::size_t i) const { return i < operands.size() ? &operands[i] : nullptr; }
};

// ---- files -----------------------------------------------------------------

using MorvexUNIT::platform::EditLock;
using MorvexUNIT::platform::FileIdentity;
using MorvexUNIT::platform::Leftover;
using MorvexUNIT::platform::LoadSource;

// "mxcfg: FILE: note: message" on stderr.
void Note(const MXString& file, const MXString& message) {
  Write(stderr, Wide("mxcfg: ") + file + Wide(": note: ") + message + Wide("\n"));
}

// Says what the read of `file` found of saves that did not finish: the
// journal of an in-place save and what was done with it, and temporary
// files of saves killed before their rename (left as they are: a save of
// another program may still be writing one).
void ReportLeftovers(const MXString& file, const LoadSource& source) {
  const MXString journal = source.journal();
  switch (source.leftover()) {
    case Leftover::kNone:
      break;
    case Leftover::kRolledBack:
      Note(file, Wide("a save that was interrupted while it wrote the file in place left the journal ") + journal +
                     Wide("; its old content was copied back, so the file holds what it held before that save, and "
                          "the journal was removed"));
      break;
    case Leftover::kReadFromJournal:
      Note(file, Wide("a save that was interrupted while it wrote the file in place left the journal ") + journal +
                     Wide("; this user may not write the file, so its old content was read from the journal, and "
                          "file and journal stay as they are until a user who may write the file reads it"));
      break;
    case Leftover::kIncomplete:
      Note(file, Wide("a save that was interrupted before it changed the file left the journal ") + journal +
                     Wide("; the file is whole, and the journal was removed"));
      break;
    case Leftover::kStale:
      Note(file, Wide("the journal ") + journal + Wide(" of a file that this path named before was removed"));
      break;
    case Leftover::kUntrusted:
      Note(file, Wide("the journal ") + journal + Wide(" was made by another user: it is not used and stays as it is"));
      break;
  }
  for (const MXString& temp : MorvexUNIT::platform::LeftoverTemporaryFiles(file.c_str())) {
    Note(file, Wide("the temporary file ") + temp +
                   Wide(" was left by a save that did not finish; the file does not depend on it (remove it once no "
                        "save is running)"));
  }
}

// A file as read: its bytes and what it is.
struct FileRead {
  std::string bytes;
  FileIdentity identity;  // exists false: there was no file
};

// Reads the whole file, which must be a regular file no larger than a
// document can hold, once, from one descriptor, as the last complete save
// left it; with `report`, says what it found of saves that did not finish.
// On failure returns false with `reason` set; `missing` tells a file that
// does not exist.
bool ReadFile(const MXString& path, FileRead& read, MXString& reason, bool& missing, bool report) {
  LoadSource source;
  missing = false;
  if (!source.Open(path.c_str())) {
    if (source.notRegular()) {
      reason = Wide("not a regular file");
    } else {
      missing = errno == ENOENT;
      reason = Wide(std::strerror(errno));
    }
    return false;
  }
  if (report) ReportLeftovers(path, source);
  read.identity = source.identity();
  if (source.size() > MorvexUNIT::config::kMaxFileBytes) {
    reason = Wide("the file holds ") + Number(static_cast<long long>(source.size())) +
             Wide(" bytes, more than a document can hold (") +
             Number(static_cast<long long>(MorvexUNIT::config::kMaxFileBytes)) + Wide(")");
    return false;
  }
  read.bytes.resize(static_cast<std::size_t>(source.size()));
  errno = 0;
  for (std::size_t done = 0; done < read.bytes.size();) {
    const std::ptrdiff_t got = source.content().Read(read.bytes.data() + done, read.bytes.size() - done);
    if (got <= 0) {
      reason = Wide(std::strerror(got < 0 && errno != 0 ? errno : EIO));
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// The findings of `mxcfg check` for the bytes of a file: the encoding's and
// the reader's, in line order. A file in another encoding altogether gets
// that finding alone.
std::vector<Finding> Findings(const std::string& bytes, std::vector<Finding>& encoding) {
  encoding = CheckEncoding(bytes);
  if (!encoding.empty() && encoding.front().fatal) return encoding;
  std::vector<Finding> findings = CheckFile(bytes);
  findings.insert(findings.end(), encoding.begin(), encoding.end());
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return findings;
}

MXString Location(const MXString& file, int line) { return file + Wide(":") + Number(line) + Wide(": "); }

// A loaded file and what the reader made of it.
struct Document {
  CMXCfg cfg;
  std::vector<Finding> findings;
  std::vector<Finding> encoding;  // the lines an edit would change (also in `findings`)
  FileRead read;                  // what was read, to save over that file only and to tell whether it changed
};

// Loads `file` into `doc` from the bytes read. A missing file is an error
// unless `mayBeMissing`, in which case the document stays empty. Prints the
// reason and returns false when the file cannot be read or does not load.
bool LoadDocument(const MXString& file, Document& doc, bool mayBeMissing, int& code) {
  MXString reason;
  bool missing = false;
  if (!ReadFile(file, doc.read, reason, missing, true)) {
    if (missing && mayBeMissing) return true;
    code = Fail(kFailure, file, reason);
    return false;
  }
  doc.findings = Findings(doc.read.bytes, doc.encoding);
  if (MorvexUNIT::config::LoadBytes(doc.cfg, doc.read.bytes.data(), doc.read.bytes.size()) == 0) return true;
  for (const Finding& finding : doc.findings) {
    if (finding.fatal) {
      code = Fail(kFailure, file, Wide("line ") + Number(finding.line) + Wide(": ") + finding.message);
      return false;
    }
  }
  code = Fail(kFailure, file, Wide("the file does not load"));
  return false;
}

// Who holds a busy lock, for the message.
MXString HolderText(const EditLock::Holder& holder) {
  if (holder.pid == 0) return Wide("another edit");
  const long long now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const long long heldMs = std::max(0LL, now - holder.startedMs);
  char held[32];
  std::snprintf(held, sizeof held, "%.1f", static_cast<double>(heldMs) / 1000);
  return Wide("the edit of process ") + Number(holder.pid) + Wide(" on ") + holder.host + Wide(", for ") + Wide(held) +
         Wide(" s");
}

// Takes the edit lock of the file, retrying a busy lock for the --wait time.
// Prints the reason and returns false when it cannot be had.
bool LockForEdit(const Invocation& call, EditLock& lock, int& code) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(call.waitMs);
  long pauseMs = kFirstRetryMs;
  for (;;) {
    EditLock::Result result;
    {
      // A lock is never made without the stop handler seeing it.
      const StopsDeferred deferred;
      result = lock.TryTake(call.file().c_str());
    }
    if (result == EditLock::kTaken) return true;
    if (result == EditLock::kFailed) {
      const MXString what =
          lock.path().empty() ? Wide("cannot resolve the path") : Wide("cannot create the lock file ") + lock.path();
      code =
          Fail(kFailure, call.file(), what + Wide(": ") + Wide(std::strerror(errno)) + Wide("; the file is unchanged"));
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    // A little randomness keeps waiting editors from retrying in step.
    static std::minstd_rand jitter(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::this_thread::sleep_for(std::chrono::microseconds(pauseMs * 1000 + static_cast<long>(jitter() % 1000)));
    pauseMs = std::min(2 * pauseMs, kLongestRetryMs);
  }
  code = Fail(kFailure, call.file(),
              Wide("the lock file ") + lock.path() + Wide(" is held by ") + HolderText(lock.holder()) +
                  Wide(" (waited ") + Number(call.waitMs) + Wide(" ms; see --wait); the file is unchanged"));
  return false;
}

// Starts an edit: takes the lock and loads the file (missing is empty when
// `mayBeMissing`). A file with lines that the edit would change through
// their encoding is refused unless --force. Prints the reason and returns
// false when the edit cannot go on.
bool BeginEdit(const Invocation& call, EditLock& lock, Document& doc, bool mayBeMissing, int& code) {
  if (!LockForEdit(call, lock, code) || !LoadDocument(call.file(), doc, mayBeMissing, code)) return false;
  if (doc.encoding.empty() || (call.options & kForce)) return true;
  for (const Finding& finding : doc.encoding) {
    Fail(kFailure, call.file(), Wide("line ") + Number(finding.line) + Wide(": ") + finding.message);
  }
  code = Fail(kFailure, call.file(), Wide("not edited, the file is unchanged (--force edits it all the same)"));
  return false;
}

// Writes `doc` back over the file it was read from, then releases the lock;
// stops are held back meanwhile, so that one never cuts the save short. An
// empty document is saved as the header line and the end marker alone,
// through a section that is not saved.
int SaveDocument(const MXString& file, Document& doc, EditLock& lock) {
  std::size_t dropped = 0;
  for (const Finding& finding : doc.findings) dropped += finding.fatal ? 0 : 1;
  if (dropped > 0) {
    Write(stderr, Wide("mxcfg: warning: ") + file + Wide(": ") + Number(static_cast<long long>(dropped)) +
                      Wide(" finding(s) of 'mxcfg check' are not kept by this edit\n"));
  }
  if (doc.cfg.Size() == 0) {
    // Save refuses a document without sections (-1, nothing written), but
    // deleting the last section must still leave a file that loads: a
    // section without the save bit lets the save go ahead and is not
    // written itself.
    CMXKey* placeholder = doc.cfg.Add(MXTEXT("-"));
    if (placeholder != nullptr) placeholder->SetProperty(0);
  }
  int saved = 0;
  int error = 0;
  {
    const StopsDeferred deferred;
    errno = 0;
    saved = MorvexUNIT::config::Save(doc.cfg, file.c_str(), nullptr, &doc.read.identity);
    error = errno;
    lock.Release();
  }
  if (saved == 0) return kOk;
  if (error == MorvexUNIT::platform::kFileReplaced) {
    return Fail(kFailure, file,
                Wide("the path no longer names the file that was read (it was replaced or removed meanwhile); "
                     "nothing was written"));
  }
  // Say whether the file is as it was rather than promise it.
  FileRead now;
  MXString reason;
  bool missing = false;
  const bool read = ReadFile(file, now, reason, missing, false);
  const bool unchanged = doc.read.identity.exists ? read && now.bytes == doc.read.bytes : missing;
  return Fail(kFailure, file,
              Wide("cannot write the file") + (error != 0 ? Wide(": ") + Wide(std::strerror(error)) : MXString()) +
                  Wide(unchanged ? "; it is unchanged" : "; it may have changed"));
}

// ---- names and values ------------------------------------------------------

bool HasLineBreak(const MXString& text) { return text.find_first_of(MXTEXT("\r\n")) != MXString::npos; }

// Why the text cannot be written as a section name, a key name or a value so
// that it reads back unchanged; empty when it can.
MXString RefuseSection(const MXString& name) {
  if (name.empty()) return Wide("a section name cannot be empty");
  if (name.size() > static_cast<std::size_t>(kMaxNameLength)) {
    return Wide("a section name holds at most ") + Number(kMaxNameLength) + Wide(" characters");
  }
  if (HasLineBreak(name) || name.find(']') != MXString::npos) {
    return Wide("a section name cannot hold \"]\" or a line break");
  }
  if (IsEndMarker(name.data(), name.size())) {
    return Wide("a section named END is the end marker");
  }
  return MXString();
}

MXString RefuseKey(const MXString& name) {
  if (name.empty()) return Wide("a key name cannot be empty");
  if (name.size() > static_cast<std::size_t>(kMaxNameLength)) {
    return Wide("a key name holds at most ") + Number(kMaxNameLength) + Wide(" characters");
  }
  if (HasLineBreak(name) || name.find('=') != MXString::npos)
    return Wide("a key name cannot hold \"=\" or a line break");
  if (name[0] == ' ' || name[0] == ';' || name[0] == '[' || name.compare(0, 2, MXTEXT("//")) == 0) {
    return Wide("a key name cannot start with a space, \";\", \"//\" or \"[\"");
  }
  return MXString();
}

MXString RefuseValue(const MXString& value) {
  if (value.empty()) return Wide("a value cannot be empty (use del to remove a key)");
  if (HasLineBreak(value)) return Wide("a value cannot hold a line break");
  if (value.size() > 1 && value.back() == ' ') return Wide("a value cannot end with a space: the reader drops it");
  return MXString();
}

// Checks the section, key and value operands of an editing command; prints
// the reason and returns false when one cannot be written.
bool WritableOperands(const Invocation& call) {
  MXString reason = RefuseSection(*call.operand(1));
  if (reason.empty()) reason = RefuseKey(*call.operand(2));
  if (reason.empty()) reason = RefuseValue(*call.operand(3));
  if (reason.empty()) return true;
  Fail(kFailure, call.file(), reason);
  return false;
}

// ---- lookups ---------------------------------------------------------------

CMXKey* FindSection(CMXCfg& cfg, const Invocation& call, int& code) {
  CMXKey* section = cfg.At(call.operand(1)->c_str());
  if (section == nullptr) code = Fail(kNotFound, call.file(), Wide("no section [") + *call.operand(1) + Wide("]"));
  return section;
}

CMXKeyChild* FindKey(CMXKey& section, const Invocation& call, int& code) {
  CMXKeyChild* key = section.At(call.operand(2)->c_str());
  if (key == nullptr) {
    code = Fail(kNotFound, call.file(),
                Wide("no key ") + *call.operand(2) + Wide(" in section [") + *call.operand(1) + Wide("]"));
  }
  return key;
}

// ---- commands --------------------------------------------------------------

int RunGet(const Invocation& call) {
  Document doc;
  int code = kOk;
  if (!LoadDocument(call.file(), doc, false, code)) return code;
  CMXKey* section = FindSection(doc.cfg, call, code);
  CMXKeyChild* key = section != nullptr ? FindKey(*section, call, code) : nullptr;
  if (key == nullptr) return code;
  if (key->Size() == 0) {
    return Fail(kNotFound, call.file(),
                Wide("key ") + *call.operand(2) + Wide(" in section [") + *call.operand(1) + Wide("] has no value"));
  }
  Output out;
  for (auto* pos = key->First(); pos != nullptr; pos = (call.options & kAll) ? key->Next(pos) : nullptr) {
    out.Put(*key->At(pos)->LHString() + Wide("\n"));
  }
  out.Flush();
  return kOk;
}

// set and add: `replaceFirst` changes the first value when there is one.
int Edit(const Invocation& call, bool replaceFirst) {
  if (!WritableOperands(call)) return kFailure;
  EditLock lock;
  const RemoveLockOnStop cleanup(lock);
  Document doc;
  int code = kOk;
  if (!BeginEdit(call, lock, doc, true, code)) return code;
  CMXKey* section = doc.cfg.Add(call.operand(1)->c_str());
  CMXKeyChild* key = section != nullptr ? section->Add(call.operand(2)->c_str()) : nullptr;
  if (key == nullptr) return Fail(kFailure, call.file(), Wide("out of memory"));
  if (replaceFirst && key->Size() > 0) {
    *key->At(0) << *call.operand(3);
  } else {
    key->Add(call.operand(3)->c_str());
  }
  return SaveDocument(call.file(), doc, lock);
}

int RunSet(const Invocation& call) { return Edit(call, true); }

int RunAdd(const Invocation& call) { return Edit(call, false); }

int RunDel(const Invocation& call) {
  EditLock lock;
  const RemoveLockOnStop cleanup(lock);
  Document doc;
  int code = kOk;
  if (!BeginEdit(call, lock, doc, false, code)) return code;
  CMXKey* section = FindSection(doc.cfg, call, code);
  if (section == nullptr) return code;
  if (call.operand(2) == nullptr) {
    doc.cfg.Delete(call.operand(1)->c_str());
  } else {
    if (FindKey(*section, call, code) == nullptr) return code;
    section->Delete(call.operand(2)->c_str());
  }
  return SaveDocument(call.file(), doc, lock);
}

int RunList(const Invocation& call) {
  Document doc;
  int code = kOk;
  if (!LoadDocument(call.file(), doc, false, code)) return code;
  if (call.operand(1) == nullptr) {
    for (auto* pos = doc.cfg.First(); pos != nullptr; pos = doc.cfg.Next(pos)) {
      Print(MXString(doc.cfg.At(pos)->Key()) + Wide("\n"));
    }
    return kOk;
  }
  CMXKey* section = FindSection(doc.cfg, call, code);
  if (section == nullptr) return code;
  for (auto* pos = section->First(); pos != nullptr; pos = section->Next(pos)) {
    Print(MXString(section->At(pos)->Key()) + Wide("\n"));
  }
  return kOk;
}

// A JSON string: ASCII only, everything else escaped as \uXXXX (UTF-16 units,
// so characters beyond the first plane come out as surrogate pairs).
MXString Json(const MXString& text) {
  static const char kHex[] = "0123456789abcdef";
  MXString out = Wide("\"");
  for (const MXWCHAR c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c >= 0x20 && c < 0x7F) {
      out += c;
    } else {
      out += Wide("\\u");
      for (int shift = 12; shift >= 0; shift -= 4) out += static_cast<MXWCHAR>(kHex[(c >> shift) & 0xF]);
    }
  }
  return out + Wide("\"");
}

// A dump of a document, written piece by piece as one walk over it meets
// sections, keys and values. `first` says whether an item is the first in
// its container, `any` whether a container held anything.
class DumpWriter : public Output {
 public:
  virtual ~DumpWriter() = default;
  virtual void Section(const MXString& name, bool first) = 0;
  virtual void Key(const MXString& name, bool first) = 0;
  virtual void Value(const MXString& key, const MXString& value, bool first) = 0;
  virtual void EndKey(const MXString& key, bool any) = 0;
  virtual void EndSection(bool any) = 0;
  virtual void End(bool any) = 0;
};

// Section lines and key lines, without the header, comments and end marker;
// a key without values as "  key=".
class TextDump : public DumpWriter {
 public:
  void Section(const MXString& name, bool) override { Put(Wide("[") + name + Wide("]\n")); }
  void Key(const MXString&, bool) override {}
  void Value(const MXString& key, const MXString& value, bool) override {
    Put(Wide("  ") + key + Wide("=") + value + Wide("\n"));
  }
  void EndKey(const MXString& key, bool any) override {
    if (!any) Put(Wide("  ") + key + Wide("=\n"));
  }
  void EndSection(bool) override {}
  void End(bool) override {}
};

// A JSON array of sections in file order, each
// {"section": name, "keys": [{"key": name, "values": [...]}, ...]}.
class JsonDump : public DumpWriter {
 public:
  JsonDump() { Put(Wide("[")); }
  void Section(const MXString& name, bool first) override {
    Put(Wide(first ? "\n  " : ",\n  ") + Wide("{\"section\": ") + Json(name) + Wide(", \"keys\": ["));
  }
  void Key(const MXString& name, bool first) override {
    Put(Wide(first ? "\n    " : ",\n    ") + Wide("{\"key\": ") + Json(name) + Wide(", \"values\": ["));
  }
  void Value(const MXString&, const MXString& value, bool first) override {
    Put(first ? Json(value) : Wide(", ") + Json(value));
  }
  void EndKey(const MXString&, bool) override { Put(Wide("]}")); }
  void EndSection(bool any) override { Put(Wide(any ? "\n  ]}" : "]}")); }
  void End(bool any) override { Put(Wide(any ? "\n]\n" : "]\n")); }
};

// Walks every section, key and value of `cfg` once, in order, with the
// containers' own iteration.
void Walk(CMXCfg& cfg, DumpWriter& writer) {
  bool anySection = false;
  for (auto* spos = cfg.First(); spos != nullptr; spos = cfg.Next(spos)) {
    CMXKey* section = cfg.At(spos);
    writer.Section(section->Key(), !anySection);
    anySection = true;
    bool anyKey = false;
    for (auto* kpos = section->First(); kpos != nullptr; kpos = section->Next(kpos)) {
      CMXKeyChild* key = section->At(kpos);
      const MXString name = key->Key();
      writer.Key(name, !anyKey);
      anyKey = true;
      bool anyValue = false;
      for (auto* vpos = key->First(); vpos != nullptr; vpos = key->Next(vpos)) {
        writer.Value(name, *key->At(vpos)->LHString(), !anyValue);
        anyValue = true;
      }
      writer.EndKey(name, anyValue);
    }
    writer.EndSection(anyKey);
  }
  writer.End(anySection);
  writer.Flush();
}

// The document as text or, with --json, as JSON (see the writers above).
int RunDump(const Invocation& call) {
  Document doc;
  int code = kOk;
  if (!LoadDocument(call.file(), doc, false, code)) return code;
  if (call.options & kJson) {
    JsonDump writer;
    Walk(doc.cfg, writer);
  } else {
    TextDump writer;
    Walk(doc.cfg, writer);
  }
  return kOk;
}

int RunCheck(const Invocation& call) {
  FileRead read;
  MXString reason;
  bool missing = false;
  if (!ReadFile(call.file(), read, reason, missing, true)) return Fail(kFailure, call.file(), reason);
  std::vector<Finding> encoding;
  const std::vector<Finding> findings = Findings(read.bytes, encoding);
  CMXCfg cfg;
  const bool loads = MorvexUNIT::config::LoadBytes(cfg, read.bytes.data(), read.bytes.size()) == 0;
  bool fatal = false;
  for (const Finding& finding : findings) {
    Print(Location(call.file(), finding.line) + finding.message + Wide("\n"));
    fatal = fatal || finding.fatal;
  }
  if (!loads && !fatal) Print(call.file() + Wide(": the file does not load\n"));
  return findings.empty() && loads ? kOk : kFailure;
}

const Command kCommands[] = {
    {"get", "FILE SECTION KEY [--all]", "print the first value of a key",
     "Prints the first value of KEY in the first section named SECTION, or with\n"
     "--all every value of the key, one a line. Exit code 1 when the section or\n"
     "the key is missing or the key has no value.\n",
     3, 3, kAll, RunGet},
    {"set", "FILE SECTION KEY VALUE [--wait MS] [--force]", "change or create the first value of a key",
     "Changes the first value of KEY in section SECTION to VALUE, creating the\n"
     "section, the key and FILE itself when they are missing. Other values of\n"
     "the key stay. Names and values must read back as written: no line breaks,\n"
     "at most {name limit} characters in a name, no \"]\" in a section name, no \"=\" in a\n"
     "key name, no empty value and no trailing space.\n",
     4, 4, kEditOptions, RunSet},
    {"add", "FILE SECTION KEY VALUE [--wait MS] [--force]", "append a value to a key",
     "Appends VALUE as a further value of KEY in section SECTION, creating the\n"
     "section, the key and FILE when they are missing. The rules for names and\n"
     "values are those of set.\n",
     4, 4, kEditOptions, RunAdd},
    {"del", "FILE SECTION [KEY] [--wait MS] [--force]", "delete a section or a key",
     "Deletes KEY with all its values from the first section named SECTION, or\n"
     "without KEY that whole section. Exit code 1 when it is not there.\n",
     2, 3, kEditOptions, RunDel},
    {"list", "FILE [SECTION]", "list the sections, or the keys of a section",
     "Prints the name of every section, one a line and in file order, or with\n"
     "SECTION the names of the keys of the first section of that name.\n",
     1, 2, 0, RunList},
    {"dump", "FILE [--json]", "print the whole document",
     "Prints every section with its keys and values as section and key lines,\n"
     "or with --json as a JSON array of sections in file order, each\n"
     "{\"section\": NAME, \"keys\": [{\"key\": NAME, \"values\": [VALUE, ...]}, ...]};\n"
     "JSON output is ASCII, other characters are escaped as \\uXXXX.\n",
     1, 1, kJson, RunDump},
    {"check", "FILE", "report what the reader drops or refuses",
     "Reports, as FILE:LINE: message, every line or part of a line that the\n"
     "reader ignores or a save drops, and every line that makes the load fail:\n"
     "a bad header line, key lines outside any section, lines without \"=\",\n"
     "section lines without \"]\", text after a section line's \"]\", names cut\n"
     "to {name limit} characters, dropped comments and trailing spaces, an end marker\n"
     "after which key lines go back to an enclosing section, text after the\n"
     "end marker that ends the reading, a NUL byte, a UTF-16 file, and each\n"
     "line holding bytes that are not valid in the files' encoding (UTF-8; the\n"
     "ANSI code page on Windows), which an edit would write back as\n"
     "replacement characters.\n"
     "Layout is not reported: a save writes its own line breaks and indentation\n"
     "and keeps blank lines only within comments. Exit code 0 when there is\n"
     "nothing to report, 2 otherwise.\n",
     1, 1, 0, RunCheck},
};

const char kToolHelp[] =
    "usage: mxcfg COMMAND FILE [ARGS...]\n"
    "   or: mxcfg --help | --version\n"
    "\n"
    "Reads and edits configuration files (a header line, [sections], key=value\n"
    "lines with one or more values per key, ; comments). An edit never leaves\n"
    "a torn file: it replaces the file, or writes it in place through a synced\n"
    "journal (a file with hard links or another owner), and writes only over\n"
    "the file it read. Names are case-sensitive; with repeated section names\n"
    "the first one counts.\n"
    "\n"
    "An edit (set, add, del) holds the edit lock of FILE, the lock file\n"
    "FILE.lock beside the file the path resolves to, from before it reads FILE\n"
    "until FILE is written. The kernel holds the lock: an edit that dies holds\n"
    "nothing, and a lock file left behind does not block. A busy lock is\n"
    "retried for --wait MS milliseconds (default 2000), then the edit fails\n"
    "with exit code 2 and names the process holding it. SIGINT, SIGTERM and\n"
    "SIGHUP (Ctrl+C on Windows) that come while an edit saves act once the file\n"
    "is written. Reads take no lock. Every command reports a journal or a\n"
    "temporary file that an interrupted save left, and what was done with it.\n"
    "\n"
    "commands:\n";

const char kToolFooter[] =
    "\n"
    "'mxcfg COMMAND --help' describes a command, 'mxcfg --version' (or -V) prints\n"
    "the version. Exit codes: 0 success, 1 section, key or value not found, 2 bad\n"
    "usage, a file that cannot be read, loaded or written, a busy lock, or out of\n"
    "memory.\n";

// 'mxcfg --version': the version of the project that built the tool
// (MXCFG_VERSION, from the build) and its copyright line.
const char kVersionText[] = "mxcfg (mxunit) " MXCFG_VERSION "\n" MXCFG_COPYRIGHT "\nMIT license.\n";

bool IsVersion(const std::vector<MXString>& args) {
  return !args.empty() && (args[0] == MXTEXT("--version") || args[0] == MXTEXT("-V"));
}

int PrintVersion() {
  Print(Wide(kVersionText));
  return kOk;
}

// The options of the editing commands, described once for each of them.
const char kEditHelp[] =
    "\n"
    "The edit holds the edit lock of FILE while it runs (see 'mxcfg --help').\n"
    "  --wait MS  wait at most MS milliseconds for a busy lock (default 2000)\n"
    "  --force    edit a file holding bytes that are not valid in the files'\n"
    "             encoding (see check); they are written back as replacement\n"
    "             characters. Without it such a file is refused with exit code 2.\n";

void PrintToolHelp(std::FILE* stream) {
  MXString text = Wide(kToolHelp);
  for (const Command& command : kCommands) {
    // The summary in a column of its own, below a usage too long for it.
    constexpr std::size_t kSummaryColumn = 40;
    MXString line = Wide("  ") + Wide(command.name) + Wide(" ") + Wide(command.usage);
    if (line.size() + 2 > kSummaryColumn) line += Wide("\n") + MXString(kSummaryColumn, ' ');
    line.resize(std::max(line.size(), kSummaryColumn), ' ');
    text += line + Wide(command.summary) + Wide("\n");
  }
  Write(stream, text + Wide(kToolFooter));
}

// The details of a command's help, with the limits filled in: "{name
// limit}" stands for kMaxNameLength, so that the text follows the grammar.
MXString HelpText(const char* details) {
  const MXString mark = Wide("{name limit}");
  MXString text = Wide(details);
  for (std::size_t at; (at = text.find(mark)) != MXString::npos;) text.replace(at, mark.size(), Number(kMaxNameLength));
  return text;
}

MXString CommandUsage(const Command& command) {
  return Wide("usage: mxcfg ") + Wide(command.name) + Wide(" ") + Wide(command.usage) + Wide("\n");
}

int UsageError(const Command* command, const MXString& message) {
  Write(stderr, Wide("mxcfg: ") + message + Wide("\n"));
  if (command != nullptr) {
    Write(stderr, CommandUsage(*command) + Wide("Try 'mxcfg ") + Wide(command->name) + Wide(" --help'.\n"));
  } else {
    Write(stderr, Wide("Try 'mxcfg --help'.\n"));
  }
  return kFailure;
}

// A count of milliseconds: decimal digits, at most a day.
bool ParseMilliseconds(const MXString& text, long& ms) {
  constexpr long kMaxWaitMs = 24L * 60 * 60 * 1000;
  if (text.empty() || text.size() > 9) return false;
  long value = 0;
  for (const MXWCHAR c : text) {
    if (c < '0' || c > '9') return false;
    value = 10 * value + (c - '0');
  }
  if (value > kMaxWaitMs) return false;
  ms = value;
  return true;
}

bool IsHelp(const MXString& arg) { return arg == MXTEXT("--help") || arg == MXTEXT("-h"); }

int Run(const std::vector<MXString>& args) {
  if (args.empty()) {
    PrintToolHelp(stderr);
    return kFailure;
  }
  if (IsHelp(args[0])) {
    PrintToolHelp(stdout);
    return kOk;
  }
  const Command* command = nullptr;
  for (const Command& candidate : kCommands) {
    if (args[0] == Wide(candidate.name)) command = &candidate;
  }
  if (command == nullptr) return UsageError(nullptr, Wide("unknown command '") + args[0] + Wide("'"));

  Invocation call;
  call.command = command;
  bool optionsEnded = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const MXString& arg = args[i];
    if (optionsEnded || !(arg == MXTEXT("-h") || arg.compare(0, 2, MXTEXT("--")) == 0)) {
      call.operands.push_back(arg);
    } else if (arg == MXTEXT("--")) {
      optionsEnded = true;
    } else if (IsHelp(arg)) {
      const bool edits = (command->options & kEditOptions) != 0;
      Print(CommandUsage(*command) + Wide("\n") + HelpText(command->details) + (edits ? Wide(kEditHelp) : MXString()));
      return kOk;
    } else if (arg == MXTEXT("--all") && (command->options & kAll)) {
      call.options |= kAll;
    } else if (arg == MXTEXT("--json") && (command->options & kJson)) {
      call.options |= kJson;
    } else if (arg == MXTEXT("--force") && (command->options & kForce)) {
      call.options |= kForce;
    } else if ((arg == MXTEXT("--wait") || arg.compare(0, 7, MXTEXT("--wait=")) == 0) && (command->options & kWait)) {
      MXString value = arg.size() > 6 ? arg.substr(7) : MXString();
      if (arg.size() == 6 && i + 1 < args.size()) value = args[++i];
      if (!ParseMilliseconds(value, call.waitMs)) {
        return UsageError(command, Wide("--wait takes a number of milliseconds"));
      }
    } else {
      return UsageError(command, Wide("unknown option '") + arg + Wide("'"));
    }
  }
  const int count = static_cast<int>(call.operands.size());
  if (count < command->minOperands) return UsageError(command, Wide("too few arguments"));
  if (count > command->maxOperands) return UsageError(command, Wide("too many arguments"));
  if (call.file().empty()) return UsageError(command, Wide("the file name is empty"));
  return command->run(call);
}

}  // namespace

}  // namespace mxcfg

int main(int argc, char** argv) {
  try {
    const auto args = mxcfg::Arguments(argc, argv);
    const int code = mxcfg::IsVersion(args) ? mxcfg::PrintVersion() : mxcfg::Run(args);
    return std::fflush(stdout) == 0 ? code : mxcfg::kFailure;
  } catch (const std::bad_alloc&) {
    // Whatever was being edited is unchanged: saves replace the file whole,
    // and the edit lock was released as the stack unwound.
    std::fputs("mxcfg: out of memory\n", stderr);
    return mxcfg::kFailure;
  }
}
