// Saves, loads and edit locks on Windows: paths resolved once to the file
// they name (GetFinalPathNameByHandleW), a temporary file with the target's
// attributes moved over it, in-place copies through a journal, and
// byte-range locks (LockFileEx) far beyond any content where saves, loads
// and edits meet. See platform/savefile.h.
#include "platform/savefile.h"

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <new>
#include <string>

#include "platform/holder.h"
#include "platform/journal.h"
#include "platform/owned.h"

namespace MorvexUNIT::platform {

namespace {

constexpr int kMoveRetries = 5;
constexpr DWORD kFirstRetryDelayMs = 10;
constexpr int kNameAttempts = 100;

// Names beside the target: ".<base>.<eight hex digits>.tmp",
// ".<base>.journal" and "<base>.lock".
constexpr wchar_t kHiddenPrefix[] = L".";
constexpr wchar_t kTempFormat[] = L".%08lx.tmp";
constexpr std::size_t kTempRandomLength = 8;
constexpr wchar_t kTempTail[] = L".tmp";
constexpr wchar_t kJournalTail[] = L".journal";
constexpr wchar_t kLockTail[] = L".lock";
// The longest name of one path component on Windows file systems.
constexpr std::size_t kMaxComponent = 255;
// Attributes a replacement carries over from the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The bytes on which saves and loads of a file meet, and the one an edit
// holds: far beyond any content, so that these locks, which Windows
// enforces, never stop a read or write of the content.
constexpr ULONGLONG kSaveLockByte = 1ull << 62;
constexpr ULONGLONG kEditLockByte = kSaveLockByte + 1;
// FILETIME ticks (100 ns) from 1601 to 1970, and per millisecond.
constexpr ULONGLONG kEpochTicks = 116444736000000000ull;
constexpr ULONGLONG kTicksPerMs = 10000;

LONG volatile g_counter = 0;

// ---- handles and errors ----------------------------------------------------

// A handle, closed keeping the last error and errno.
struct HandleTraits {
  using Type = HANDLE;
  static HANDLE None() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) {
    const DWORD error = GetLastError();
    const int saved = errno;
    CloseHandle(handle);
    SetLastError(error);
    errno = saved;
  }
};
using Handle = Owned<HandleTraits>;

// errno for the thread's last Win32 error; returns false, for `return Fail();`.
bool Fail() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      errno = EACCES;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      errno = ENOMEM;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    default:
      errno = EIO;
  }
  return false;
}

OVERLAPPED At(ULONGLONG offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// Positioned reads and writes, the File of platform/journal.h.
struct PositionedFile {
  HANDLE handle;
  bool Read(std::uint64_t offset, void* data, std::size_t size, std::size_t& got) const {
    OVERLAPPED where = At(offset);
    DWORD n = 0;
    if (!ReadFile(handle, data, static_cast<DWORD>(size), &n, &where)) {
      if (GetLastError() != ERROR_HANDLE_EOF) return Fail();
      n = 0;
    }
    got = n;
    return true;
  }
  bool Write(std::uint64_t offset, const void* data, std::size_t size) const {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      OVERLAPPED where = At(offset);
      DWORD n = 0;
      if (!WriteFile(handle, bytes, static_cast<DWORD>(size), &n, &where)) return Fail();
      if (n == 0) {
        errno = EIO;
        return false;
      }
      bytes += n;
      offset += n;
      size -= n;
    }
    return true;
  }
};

bool SizeOf(HANDLE handle, std::uint64_t& size) {
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(handle, &length)) return Fail();
  size = static_cast<std::uint64_t>(length.QuadPart);
  return true;
}

bool CutAt(HANDLE handle, std::uint64_t size) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size);
  return (SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && SetEndOfFile(handle)) || Fail();
}

// ---- locks -----------------------------------------------------------------

// Locks `byte` of the file, shared or exclusively, waiting for other
// holders when `wait`. True also where the file system keeps no locks;
// false with errno EACCES when it is held elsewhere and `wait` is false.
bool Lock(HANDLE handle, ULONGLONG byte, bool exclusive, bool wait) {
  OVERLAPPED where = At(byte);
  const DWORD flags = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (LockFileEx(handle, flags, 0, 1, 0, &where)) return true;
  const DWORD error = GetLastError();
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION || Fail();
}

void Unlock(HANDLE handle, ULONGLONG byte) {
  OVERLAPPED where = At(byte);
  UnlockFileEx(handle, 0, 1, 0, &where);
}

// ---- paths and names -------------------------------------------------------

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The absolute form of `path` that Win32 calls take at any length: with the
// "\\?\" prefix ("\\?\UNC\" for a network path) when it reaches MAX_PATH.
std::wstring CallablePath(const std::wstring& full, bool longForm) {
  if (!longForm || full.compare(0, 4, L"\\\\?\\") == 0 || full.compare(0, 4, L"\\\\.\\") == 0) return full;
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The path in its ordinary form: a "\\?\" path that does not need it is
// shown without it.
std::wstring ShownPath(const std::wstring& path) {
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0 && path.size() - 6 < MAX_PATH) return L"\\\\" + path.substr(8);
  if (path.compare(0, 4, L"\\\\?\\") == 0 && path.size() - 4 < MAX_PATH) return path.substr(4);
  return path;
}

std::wstring FullPath(const wchar_t* path) {
  const DWORD size = GetFullPathNameW(path, 0, nullptr, nullptr);
  if (size == 0) return std::wstring();
  std::wstring full(size, L'\0');
  const DWORD n = GetFullPathNameW(path, size, full.data(), nullptr);
  if (n == 0 || n >= size) return std::wstring();
  full.resize(n);
  return full;
}

// The path of an open file or folder with every link and junction on the
// way resolved; empty when it cannot be had.
std::wstring FinalPath(HANDLE handle) {
  const DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (size == 0) return std::wstring();
  std::wstring path(size, L'\0');
  const DWORD n = GetFinalPathNameByHandleW(handle, path.data(), size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= size) return std::wstring();
  path.resize(n);
  return path;
}

// "<prefix><base><tail>", the base name shortened (keeping surrogate pairs
// whole) so that the whole fits one path component. With `mark`, a
// shortened name also carries "." and eight hex digits of a hash of the
// whole base name before the tail.
std::wstring BesideName(const std::wstring& base, const wchar_t* prefix, const std::wstring& tail, bool mark) {
  constexpr std::size_t kMarkLength = 9;
  const std::size_t fixed = std::wcslen(prefix) + tail.size();
  if (fixed + base.size() <= kMaxComponent) return prefix + base + tail;
  std::size_t cut = kMaxComponent - fixed - (mark ? kMarkLength : 0);
  if (base[cut] >= 0xDC00 && base[cut] <= 0xDFFF) --cut;
  std::wstring name = prefix + base.substr(0, cut);
  if (mark) {
    journal::Checksum sum;
    sum.Add(base.data(), base.size() * sizeof(wchar_t));
    wchar_t hash[kMarkLength + 1];
    std::swprintf(hash, kMarkLength + 1, L".%08lx",
                  static_cast<unsigned long>(static_cast<std::uint32_t>(sum.value() ^ (sum.value() >> 32))));
    name += hash;
  }
  return name + tail;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {true, info.dwVolumeSerialNumber, static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

// What tells a file from a later one that got its index: nothing here, as
// an NTFS file index carries a sequence number of its own, while creation
// times are not kept by every file system (Wine reports the time of the
// last change of the file's inode).
std::uint64_t CreatedOf(const BY_HANDLE_FILE_INFORMATION&) { return 0; }

// Where a path leads, resolved once.
struct Location {
  std::wstring path;    // the file, callable at any length
  std::wstring folder;  // its folder, with the separator, in the same form
  std::wstring base;    // its name
  bool exists = false;
  bool disk = true;  // a file on a disk, not a device or a pipe
  BY_HANDLE_FILE_INFORMATION info{};
};

// Opens what the path names without following a link there.
Handle OpenAsIs(const std::wstring& path, DWORD access, DWORD share) {
  return Handle(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// Resolves `path` to the file it names: a symbolic link or junction at its
// end is followed to its target; one whose target is missing fails (ENOENT),
// other reparse points are taken as files. False with errno set. Throws
// std::bad_alloc.
bool Resolve(const wchar_t* path, Location& out) {
  std::wstring full = FullPath(path);
  std::size_t slash = full.size();
  while (slash > 0 && !IsSeparator(full[slash - 1])) --slash;
  if (full.empty() || slash == full.size()) {
    errno = full.empty() ? ENOENT : EISDIR;
    return false;
  }
  const bool longPath = full.size() >= MAX_PATH;
  Handle handle = OpenAsIs(CallablePath(full, longPath), FILE_READ_ATTRIBUTES, kShareAll);
  if (handle) {
    if (!GetFileInformationByHandle(handle.get(), &out.info)) {
      // A device (NUL, CON) keeps no such information.
      out.disk = GetFileType(handle.get()) == FILE_TYPE_DISK;
      if (out.disk) return Fail();
      out.exists = true;
      out.path = full;
      return true;
    }
    if (out.info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      FILE_ATTRIBUTE_TAG_INFO tag{};
      if (GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag) &&
          IsReparseTagNameSurrogate(tag.ReparseTag)) {
        handle = Handle(CreateFileW(CallablePath(full, longPath).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!handle || !GetFileInformationByHandle(handle.get(), &out.info)) return Fail();
      }
    }
    if (out.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      errno = EISDIR;
      return false;
    }
    out.exists = true;
    full = FinalPath(handle.get());
  } else {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return Fail();
    const std::wstring base = full.substr(slash);
    Handle folder(CreateFileW(CallablePath(full.substr(0, slash), longPath).c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder) return Fail();
    full = FinalPath(folder.get());
    if (!full.empty() && !IsSeparator(full.back())) full += L'\\';
    full += base;
  }
  if (full.empty()) return Fail();
  full = ShownPath(full);
  slash = full.size();
  while (slash > 0 && !IsSeparator(full[slash - 1])) --slash;
  out.base = full.substr(slash);
  // Both names in the long form when a name beside the file would need it.
  const bool longForm = slash + 1 + BesideName(out.base, kHiddenPrefix, kJournalTail, true).size() + 10 >= MAX_PATH;
  out.path = CallablePath(full, longForm);
  out.folder = CallablePath(full.substr(0, slash), longForm);
  return true;
}

// Whether the path of `loc` still names `identity` (or still nothing), and
// not through a link.
bool StillNames(const Location& loc, const FileIdentity& identity) {
  const Handle handle = OpenAsIs(loc.path, FILE_READ_ATTRIBUTES, kShareAll);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!handle) return GetLastError() == ERROR_FILE_NOT_FOUND && !identity.exists;
  return GetFileInformationByHandle(handle.get(), &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         IdentityOf(info) == identity;
}

// Opens the file of `loc` for `access`, checking that it is still the file
// the caller resolved. False with errno set (kFileReplaced when it is not).
bool OpenSame(const Location& loc, DWORD access, Handle& handle) {
  handle = OpenAsIs(loc.path, access, kShareAll);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!handle || !GetFileInformationByHandle(handle.get(), &info)) return Fail();
  if (IdentityOf(info) != IdentityOf(loc.info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    errno = kFileReplaced;
    return false;
  }
  return true;
}

// ---- journals --------------------------------------------------------------

struct Journal {
  std::wstring path;
  Handle handle;
  std::uint64_t length = 0;
};

// Removes an open journal: it was opened with DELETE access.
void RemoveJournal(Journal& journal) {
  FILE_DISPOSITION_INFO remove{TRUE};
  if (!SetFileInformationByHandle(journal.handle.get(), FileDispositionInfo, &remove, sizeof remove)) {
    journal.handle.reset();
    DeleteFileW(journal.path.c_str());
  }
  journal.handle.reset();
}

struct Found {
  Leftover what = Leftover::kNone;
  bool hot = false;
  Journal journal;
  journal::Header header;
};

// Looks for the journal of the file at `loc` (open as `file`) while the
// file's save lock is held, so that no save holds the journal: removes one
// that is incomplete or for another file and marks a hot one. False with
// errno set when a journal cannot be read.
bool Examine(const Location& loc, HANDLE file, Found& found) {
  found.journal.path = loc.folder + BesideName(loc.base, kHiddenPrefix, kJournalTail, true);
  found.journal.handle = OpenAsIs(found.journal.path, GENERIC_READ | DELETE, kShareAll);
  if (!found.journal.handle) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || Fail();
  }
  BY_HANDLE_FILE_INFORMATION info{};
  BY_HANDLE_FILE_INFORMATION self{};
  if (!GetFileInformationByHandle(found.journal.handle.get(), &info) || !GetFileInformationByHandle(file, &self) ||
      !SizeOf(found.journal.handle.get(), found.journal.length)) {
    return Fail();
  }
  // The library makes journals as plain files with one link.
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) || info.nNumberOfLinks != 1) {
    found.what = Leftover::kUntrusted;
    return true;
  }
  PositionedFile journalFile{found.journal.handle.get()};
  const FileIdentity identity = IdentityOf(self);
  const journal::Header me{identity.volume, identity.index, CreatedOf(self), 0};
  if (!journal::Judge(journalFile, found.journal.length, me, found.header, found.what)) return false;
  found.hot = found.what == Leftover::kRolledBack;
  if (!found.hot) RemoveJournal(found.journal);
  return true;
}

bool RollBack(Found& found, HANDLE target, char* buffer) {
  PositionedFile journalFile{found.journal.handle.get()};
  PositionedFile targetFile{target};
  if (!journal::CopyBack(journalFile, targetFile, found.header, buffer) || !CutAt(target, found.header.size) ||
      !FlushFileBuffers(target)) {
    return Fail();
  }
  RemoveJournal(found.journal);
  return true;
}

// Makes, writes and flushes the journal of `target` beside it. False with
// errno set, nothing left behind.
bool MakeJournal(const Location& loc, HANDLE target, char* buffer, Journal& journalFile) {
  BY_HANDLE_FILE_INFORMATION info{};
  std::uint64_t size = 0;
  if (!GetFileInformationByHandle(target, &info) || !SizeOf(target, size)) return Fail();
  journalFile.path = loc.folder + BesideName(loc.base, kHiddenPrefix, kJournalTail, true);
  // Only read sharing while it is written: no other program changes or
  // removes it.
  journalFile.handle = Handle(CreateFileW(journalFile.path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                          FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
  if (!journalFile.handle) return Fail();
  const FileIdentity identity = IdentityOf(info);
  const journal::Header header{identity.volume, identity.index, CreatedOf(info), size};
  PositionedFile to{journalFile.handle.get()};
  PositionedFile from{target};
  if (journal::Write(to, from, header, buffer) && FlushFileBuffers(journalFile.handle.get())) return true;
  const int error = errno;
  RemoveJournal(journalFile);
  errno = error;
  return false;
}

// Reserves `size` bytes for the file without changing its length, so that a
// full disk fails here. True where the file system cannot reserve.
bool Reserve(HANDLE handle, std::uint64_t size) {
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (SetFileInformationByHandle(handle, FileAllocationInfo, &allocation, sizeof allocation)) return true;
  const DWORD error = GetLastError();
  return (error != ERROR_DISK_FULL && error != ERROR_HANDLE_DISK_FULL) || Fail();
}

}  // namespace

// ---- saves -----------------------------------------------------------------

struct SaveFile::State {
  Location location;
  FileIdentity identity;
  std::wstring temp;
  bool inPlace = false;  // copy into the target rather than move over it
  std::unique_ptr<char[]> buffer;
  std::FILE* file = nullptr;

  bool CopyInPlace();
};

SaveFile::SaveFile() noexcept = default;

SaveFile::~SaveFile() {
  if (m_state == nullptr) return;
  const int saved = errno;
  if (m_state->file != nullptr) std::fclose(m_state->file);
  if (!m_state->temp.empty()) DeleteFileW(m_state->temp.c_str());
  errno = saved;
}

bool SaveFile::Open(const MXWCHAR* path, const FileIdentity* expected) noexcept {
  try {
    auto state = std::make_unique<State>();
    Location& loc = state->location;
    if (!Resolve(path, loc)) return false;
    if (!loc.disk) {
      errno = EINVAL;
      return false;
    }
    state->identity = loc.exists ? IdentityOf(loc.info) : FileIdentity{};
    if (expected != nullptr && *expected != state->identity) {
      errno = kFileReplaced;
      return false;
    }
    DWORD kept = FILE_ATTRIBUTE_NORMAL;
    if (loc.exists) {
      if (loc.info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        SetLastError(ERROR_ACCESS_DENIED);
        return Fail();
      }
      if (loc.info.dwFileAttributes & kKeptAttributes) kept = loc.info.dwFileAttributes & kKeptAttributes;
      state->inPlace = loc.info.nNumberOfLinks > 1;
    }
    state->buffer.reset(new char[journal::kCopyBytes]);
    const std::wstring stem = BesideName(loc.base, kHiddenPrefix, std::wstring(kTempRandomLength + 5, L'x'), false);
    const std::wstring prefix = loc.folder + stem.substr(0, stem.size() - kTempRandomLength - 5);
    Handle handle;
    for (int attempt = 0; attempt < kNameAttempts && !handle; ++attempt) {
      const unsigned long random = (GetCurrentProcessId() << 16) ^ GetTickCount() ^
                                   (static_cast<unsigned long>(InterlockedIncrement(&g_counter)) * 2654435761u);
      wchar_t suffix[16];
      std::swprintf(suffix, sizeof suffix / sizeof suffix[0], kTempFormat, random);
      state->temp = prefix + suffix;
      handle =
          Handle(CreateFileW(state->temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, kept, nullptr));
      if (!handle && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
        state->temp.clear();
        return Fail();
      }
    }
    if (!handle) {
      state->temp.clear();
      return Fail();
    }
    m_state = std::move(state);  // from here on the destructor removes the temporary file
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle.get()), _O_RDWR | _O_BINARY);
    if (fd < 0) return Fail();
    handle.release();
    m_state->file = _fdopen(fd, "w+b");
    if (m_state->file == nullptr) _close(fd);
    return m_state->file != nullptr;
  } catch (...) {  // only allocation failures can come here
    errno = ENOMEM;
    return false;
  }
}

std::FILE* SaveFile::stream() const noexcept { return m_state != nullptr ? m_state->file : nullptr; }

bool SaveFile::Commit() noexcept {
  if (m_state == nullptr || m_state->file == nullptr) return false;
  State& s = *m_state;
  bool ok = std::fflush(s.file) == 0 && std::ferror(s.file) == 0;
  if (ok) ok = FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(s.file)))) != 0 || Fail();
  if (std::fclose(s.file) != 0) ok = false;
  s.file = nullptr;
  if (!ok) return false;  // the destructor removes the temporary file
  try {
    if (s.inPlace) return s.CopyInPlace();
    DWORD delay = kFirstRetryDelayMs;
    for (int attempt = 0;; ++attempt) {
      if (!StillNames(s.location, s.identity)) {
        errno = kFileReplaced;
        return false;
      }
      if (MoveFileExW(s.temp.c_str(), s.location.path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        s.temp.clear();
        return true;
      }
      const DWORD error = GetLastError();
      if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return Fail();
      // Held open elsewhere without delete sharing: the content goes in place.
      if (attempt == kMoveRetries) return s.location.exists ? s.CopyInPlace() : Fail();
      Sleep(delay);
      delay *= 2;
    }
  } catch (...) {  // memory ran out before anything was changed
    errno = ENOMEM;
    return false;
  }
}

// Copies the temporary file into the target through a journal, holding the
// target's save lock exclusively.
bool SaveFile::State::CopyInPlace() {
  Handle source(CreateFileW(temp.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  Handle target;
  if (!source) return Fail();
  if (!OpenSame(location, GENERIC_READ | GENERIC_WRITE, target)) return false;
  // Waits for the loads that read the file and for other in-place saves.
  if (!Lock(target.get(), kSaveLockByte, true, true)) return false;
  Found found;
  if (!Examine(location, target.get(), found) || (found.hot && !RollBack(found, target.get(), buffer.get()))) {
    return false;
  }
  std::uint64_t oldSize = 0;
  std::uint64_t newSize = 0;
  if (!SizeOf(target.get(), oldSize) || !SizeOf(source.get(), newSize)) return false;
  Journal journalFile;
  if (!MakeJournal(location, target.get(), buffer.get(), journalFile)) return false;
  PositionedFile from{source.get()};
  PositionedFile to{target.get()};
  const bool ok = (newSize <= oldSize || Reserve(target.get(), newSize)) &&
                  journal::Copy(from, to, newSize, 0, buffer.get()) && CutAt(target.get(), newSize) &&
                  (FlushFileBuffers(target.get()) || Fail());
  if (!ok) {
    const int error = errno;
    Found back;
    back.journal = std::move(journalFile);
    back.header.size = oldSize;
    // When even that fails the journal stays, and the next load copies it
    // back.
    (void)RollBack(back, target.get(), buffer.get());
    errno = error;
    return false;
  }
  RemoveJournal(journalFile);
  return true;
}

// ---- loads -----------------------------------------------------------------

struct LoadSource::State {
  Location location;
  Handle lockHolder;  // the file, holding the shared lock, while the content is read from a journal
};

LoadSource::LoadSource() noexcept = default;

LoadSource::~LoadSource() { Close(); }

void LoadSource::Close() noexcept {
  const int saved = errno;
  m_content.Close();
  m_state.reset();
  errno = saved;
}

bool LoadSource::Open(const MXWCHAR* path) noexcept {
  Close();
  m_notRegular = false;
  m_size = 0;
  m_identity = FileIdentity();
  m_leftover = Leftover::kNone;
  m_journal.clear();
  try {
    auto state = std::make_unique<State>();
    Location& loc = state->location;
    if (!Resolve(path, loc)) return false;
    if (!loc.exists) {
      errno = ENOENT;
      return false;
    }
    if (!loc.disk) {
      m_notRegular = true;
      errno = EINVAL;
      return false;
    }
    Handle file;
    if (!OpenSame(loc, GENERIC_READ, file)) return false;
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
      m_notRegular = true;
      errno = EINVAL;
      return false;
    }
    if (!Lock(file.get(), kSaveLockByte, false, true)) return false;
    m_identity = IdentityOf(loc.info);
    Found found;
    if (!Examine(loc, file.get(), found)) return false;
    m_leftover = found.what;
    if (found.what != Leftover::kNone) m_journal = ShownPath(found.journal.path);
    Handle content;
    if (found.hot) {
      Handle rw;
      if (OpenSame(loc, GENERIC_READ | GENERIC_WRITE, rw)) {
        // A shared lock cannot become exclusive: another load may have
        // copied it back in between, so look again.
        Unlock(file.get(), kSaveLockByte);
        if (!Lock(rw.get(), kSaveLockByte, true, true)) return false;
        Found again;
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[journal::kCopyBytes]);
        if (buffer == nullptr) {
          errno = ENOMEM;
          return false;
        }
        if (!Examine(loc, rw.get(), again) || (again.hot && !RollBack(again, rw.get(), buffer.get()))) return false;
        if (!again.hot && again.what != Leftover::kNone) m_leftover = again.what;
        rw.reset();
        if (!Lock(file.get(), kSaveLockByte, false, true)) return false;
      } else {
        m_leftover = Leftover::kReadFromJournal;
        content = std::move(found.journal.handle);
        m_size = found.header.size;
      }
    }
    const bool fromJournal = static_cast<bool>(content);
    if (!fromJournal) {
      if (!SizeOf(file.get(), m_size)) return false;
      content = std::move(file);
    } else {
      state->lockHolder = std::move(file);
    }
    LARGE_INTEGER start{};
    start.QuadPart = static_cast<LONGLONG>(journal::kHeaderBytes);
    if (fromJournal && !SetFilePointerEx(content.get(), start, nullptr, FILE_BEGIN)) return Fail();
    // The file's handle holds the shared lock until the content closes;
    // while a journal is read, `lockHolder` does.
    m_content.Adopt(reinterpret_cast<std::intptr_t>(content.release()));
    m_state = std::move(state);
    return true;
  } catch (...) {  // only allocation failures can come here
    errno = ENOMEM;
    return false;
  }
}

std::vector<MXString> LeftoverTemporaryFiles(const MXWCHAR* path) {
  std::vector<MXString> names;
  Location loc;
  if (!Resolve(path, loc)) return names;
  const std::wstring random(kTempRandomLength, L'?');
  const std::wstring pattern = BesideName(loc.base, kHiddenPrefix, L"." + random + kTempTail, false);
  const std::size_t start = pattern.size() - random.size() - (sizeof kTempTail / sizeof kTempTail[0] - 1);
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW((loc.folder + pattern).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = entry.cFileName;
    bool matches = name.size() == pattern.size();
    for (std::size_t i = start; matches && i < start + random.size(); ++i) matches = std::iswxdigit(name[i]) != 0;
    if (matches) names.push_back(ShownPath(loc.folder + name));
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
}

// ---- edit locks ------------------------------------------------------------

struct EditLock::State {
  Handle lock;   // the lock file, deleted when closed
  Handle inode;  // the file itself, its edit byte locked
  bool held = false;
};

namespace {

// The holder of the lock file at `path` (platform/holder.h); not known when
// it cannot be read.
void ReadHolder(const std::wstring& path, EditLock::Holder& holder) {
  holder = EditLock::Holder();
  const Handle file(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  char text[lockholder::kMaxBytes + 1];
  DWORD got = 0;
  if (!file || !ReadFile(file.get(), text, lockholder::kMaxBytes, &got, nullptr)) return;
  text[got] = 0;
  long long started = 0;
  std::string host;
  if (!lockholder::Parse(text, holder.pid, host, started)) return;
  for (const char c : host) holder.host += static_cast<MXWCHAR>(static_cast<unsigned char>(c));
  holder.startedMs = started;
}

void WriteHolder(HANDLE file) {
  char host[MAX_COMPUTERNAME_LENGTH + 1] = "";
  DWORD length = sizeof host;
  if (!GetComputerNameA(host, &length)) host[0] = 0;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG ticks = static_cast<ULONGLONG>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
  char text[lockholder::kMaxBytes];
  const std::size_t n = lockholder::Format(text, static_cast<long>(GetCurrentProcessId()), host,
                                           static_cast<long long>((ticks - kEpochTicks) / kTicksPerMs));
  DWORD written = 0;
  if (n > 0) WriteFile(file, text, static_cast<DWORD>(n), &written, nullptr);
}

}  // namespace

EditLock::EditLock() noexcept = default;

EditLock::~EditLock() { Release(); }

EditLock::Result EditLock::TryTake(const MXWCHAR* path) noexcept {
  if (m_state != nullptr && m_state->held) return kTaken;
  m_holder = Holder();
  try {
    m_state = std::make_unique<State>();
    State& s = *m_state;
    Location loc;
    if (!Resolve(path, loc)) return kFailed;
    const std::wstring lockPath = loc.folder + BesideName(loc.base, L"", kLockTail, true);
    m_path = ShownPath(lockPath);
    Handle lock(CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!lock) {
      const DWORD error = GetLastError();
      // A lock file that its holder is deleting refuses access until it is
      // gone.
      if (error == ERROR_SHARING_VIOLATION ||
          (error == ERROR_ACCESS_DENIED && GetFileAttributesW(lockPath.c_str()) != INVALID_FILE_ATTRIBUTES)) {
        ReadHolder(lockPath, m_holder);
        return kBusy;
      }
      Fail();
      return kFailed;
    }
    Handle inode;
    // The file's own index, for edits through its other hard links. A file
    // of one link has no other name, and an open handle would keep the
    // save from moving its replacement over it.
    if (loc.exists && loc.disk && loc.info.nNumberOfLinks > 1) {
      inode = OpenAsIs(loc.path, GENERIC_READ, kShareAll);
      if (inode && !Lock(inode.get(), kEditLockByte, true, false)) return kBusy;
    }
    WriteHolder(lock.get());
    s.lock = std::move(lock);
    s.inode = std::move(inode);
    s.held = true;
    return kTaken;
  } catch (...) {  // only allocation failures can come here
    errno = ENOMEM;
    return kFailed;
  }
}

void EditLock::Release() noexcept {
  if (m_state == nullptr || !m_state->held) return;
  m_state->inode.reset();
  m_state->lock.reset();  // deletes the lock file
  m_state->held = false;
}

// The lock file goes as the process ends and its handle is closed.
void EditLock::RemoveInSignal() noexcept {}

}  // namespace MorvexUNIT::platform
