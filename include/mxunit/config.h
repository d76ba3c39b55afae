// mxunit/config.h - configuration documents: sections, keys, value lines,
// the text reader and the text writer.
//
// A document (`CMXCfg`) is a list of sections (`CMXKey`); a section holds keys
// (`CMXKeyChild`); a key holds value lines (`CMXLine`), one per value. Every
// container keeps its items in a `CMXList`, in the order they were added, and
// owns them: it destroys an item when the item is deleted or the container is
// cleared, assigned or destroyed; `Remove` hands an item to the caller, who
// disposes of it with `Release` (or adds it to another container).
//
// Names live in reference-counted name records (`CMXKeyValue`, at most 63
// characters) and comments in reference-counted `CMXComment`s. Copies of
// lines, keys, sections and documents share names and comments (one more
// reference each) and copy everything else, so renaming through a shared
// record renames every holder at once. Names are compared exactly, case
// included; lookups take the first match in list order.
//
// The text form: a header line ";cfg file created by tovrelin 2007.", then
// section lines "[name]", key lines "name=value" and comment lines (";..."
// or "//...", and blank lines), closed by "[END]". Files hold the text in
// the current thread's ANSI code page (UTF-8 off Windows), "CFG_TEXT"
// resources hold it in UTF-16LE.
//
// None of these classes is safe for concurrent use; only the reference counts
// of name records and comments change atomically.
#ifndef MXUNIT_CONFIG_H_
#define MXUNIT_CONFIG_H_

#include <cstddef>
#include <cstdio>

#include "mxunit/object.h"

namespace MorvexUNIT {

// The base of every section, key and value line: a property word and
// destruction through the virtual destructor. A new node has property 2.
// Only the bit of value 2, the save bit, means something to the library: the
// writer saves a node only when it is set. Every other bit is the caller's.
class MXUNIT_API CMXCfgNode {
 public:
  CMXCfgNode();
  CMXCfgNode(const CMXCfgNode& other);             // copies the property
  CMXCfgNode& operator=(const CMXCfgNode& other);  // copies the property
  virtual ~CMXCfgNode();

  void SetProperty(int property);
  int GetProperty() const;

  // Destroys the node, exactly as deleting it would. This is how a caller
  // disposes of an item it took out of a container with Remove.
  void Release();

 private:
  int m_property;
};

// A name record: one name of at most 63 characters in a fixed field, shared
// by reference count between a key or section and its copies and value
// lines. A new record has count 0 and an empty name; each holder takes one
// reference and releases it, and the record destroys itself at 0. It is never
// aggregated, so it is its own owner.
class MXUNIT_API CMXKeyValue : public CMXUnknown, public IUnknown {
 public:
  CMXKeyValue();
  // Copies the object base (count and owner, so a copy of a record delegates
  // to its source) and the whole name field.
  CMXKeyValue(const CMXKeyValue& other);
  CMXKeyValue& operator=(const CMXKeyValue& other);
  ~CMXKeyValue() override;

  MXUNIT_DELEGATING_UNKNOWN

  // The name; never null.
  const MXWCHAR* Key() const { return m_name; }

  // Keeps the first min(length, 63) characters of `text`, fewer when it ends
  // (NUL) sooner. A negative length, or a null text, gives an empty name.
  // Never allocates. A record that sections or keys hold tells their
  // containers' name indexes (see CMXCfg, Lookups by name); the assignment
  // does the same.
  void Key(const MXWCHAR* text, int length);

  // The library's own access to the name; defined inside the library.
  struct Internal;

 private:
  MXWCHAR m_name[64];
};

// The comment lines that stood in front of a section or value line in the
// text that was read, each followed by CR LF, kept so that the writer can
// put them back unchanged. Comments are made only by the reader and live by
// reference count; callers meet them as pointers, attach them with
// SetLHComment and may hold references of their own.
class MXUNIT_API CMXComment : public CMXUnknown, public IUnknown {
 public:
  MXUNIT_DELEGATING_UNKNOWN

  CMXComment(const CMXComment&) = delete;
  CMXComment& operator=(const CMXComment&) = delete;

  // The library's own access to comments: setting and reading their text.
  // Defined inside the library; callers have no use for it.
  struct Access;

 protected:
  // Protected for the library's own subclasses (comments the reader keeps
  // in a load's storage).
  CMXComment();
  ~CMXComment() override;

 private:
  MXString m_text;
};

// A value line: one value of a key, a reference to the key's name record
// (which tells callers which key the line was made for; the writer uses the
// name of the key that holds the line) and an optional comment. The line
// holds one reference on each of the two that is not null.
class MXUNIT_API CMXLine : public CMXCfgNode {
 public:
  // Property 2, empty value, no comment; takes a reference on `keyName`.
  explicit CMXLine(CMXKeyValue* keyName = nullptr);
  // Property 2; a value of its own; shares the source's record and comment.
  CMXLine(const CMXLine& other);
  // Copies the value and shares the source's record and comment (a source
  // without a comment leaves the line without one); the property stays.
  const CMXLine& operator=(const CMXLine& other);
  ~CMXLine() override;

  // A non-empty text replaces the value; a null or empty text changes nothing.
  void operator<<(const MXWCHAR* text);
  // The value becomes `text`, also when it is empty.
  void operator<<(const MXString& text);

  // The line's own value, for reading and for changing in place.
  MXString* LHString() { return &m_value; }

  CMXKeyValue* LHKeyValuePtr() const { return m_keyName; }  // no reference added
  const CMXComment* LHCommmentPtr() const { return m_comment; }

  // Holds `comment` with a reference of its own (the caller keeps its own)
  // and releases the one held before; null detaches.
  void SetLHComment(CMXComment* comment);

  // The library's own access to the references; defined inside the library.
  struct Internal;

 private:
  MXString m_value;
  CMXKeyValue* m_keyName;
  CMXComment* m_comment;
};

// A key: a name and its value lines, in order; owns the lines.
//
// Shared by all three containers: First/Next/At walk by position (null at the
// end and for a null position); Clear destroys every item; Delete unlinks and
// destroys one and returns 0 in every case; Remove unlinks one and hands it
// to the caller (null for a null position). Removing or deleting the item at
// a position invalidates that position. The int adding operations return the
// new item's index, or -1 when the append fails and the caller keeps the item.
class MXUNIT_API CMXKeyChild : public CMXCfgNode {
 public:
  // Property 2, no lines, a new name record set as CMXKeyValue::Key does.
  CMXKeyChild(const MXWCHAR* name, int length);
  // Property 2, then the assignment below.
  CMXKeyChild(const CMXKeyChild& other);
  // Destroys its lines, shares the source's name record (a source without one
  // leaves the key's own) and appends copies of the source's lines. The
  // property stays.
  const CMXKeyChild& operator=(const CMXKeyChild& other);
  ~CMXKeyChild() override;

  __MXUINT_POSITION* First();
  __MXUINT_POSITION* Next(__MXUINT_POSITION* pos);
  CMXLine* At(__MXUINT_POSITION* pos);
  int Size() const;
  void Clear();
  int Delete(__MXUINT_POSITION* pos);
  CMXLine* Remove(__MXUINT_POSITION* pos);

  int operator<<(CMXLine* line);        // appends and takes ownership
  int operator<<(const CMXLine& line);  // appends a copy

  // Appends a new line made for this key (it shares the key's name record)
  // whose value is `value` as the text form of CMXLine::operator<< sets it,
  // and returns it; null when it cannot be appended.
  CMXLine* Add(const MXWCHAR* value);

  // The line at a zero-based index; null outside 0 .. Size() - 1.
  CMXLine* At(int index);
  // Destroys the line at the index; 0 in every case.
  int Delete(int index);

  // The name; null only for a key without a name record.
  const MXWCHAR* Key() const;
  // The name record, shared with the key's lines and copies; no reference
  // added. Renaming through it renames every holder.
  CMXKeyValue* LHKeyValuePtr() const { return m_name; }

  // The library's own access to the lines and the name record; defined
  // inside the library.
  struct Internal;

 protected:
  // Property 2, no lines; takes over one reference on `name` (the reader's
  // keys, whose records live in a load's storage).
  explicit CMXKeyChild(CMXKeyValue* name);

 private:
  CMXList m_lines;
  CMXKeyValue* m_name;
};

// A section: a name, an optional comment and its keys, in order; owns the
// keys.
class MXUNIT_API CMXKey : public CMXCfgNode {
 public:
  // Property 2, no keys, no comment, a new name record (at most 63 characters).
  CMXKey(const MXWCHAR* name, int length);
  // Property 2, then the assignment below.
  CMXKey(const CMXKey& other);
  // Shares the source's comment and name record, destroys its own keys, then
  // copies the source's keys with the refusing operator<<, so of several
  // source keys with one name only the first is copied. The property stays.
  const CMXKey& operator=(const CMXKey& other);
  ~CMXKey() override;

  __MXUINT_POSITION* First();
  __MXUINT_POSITION* Next(__MXUINT_POSITION* pos);
  CMXKeyChild* At(__MXUINT_POSITION* pos);
  int Size() const;
  void Clear();
  int Delete(__MXUINT_POSITION* pos);
  CMXKeyChild* Remove(__MXUINT_POSITION* pos);

  // Refuse a key whose name is present (-1, nothing added; the caller keeps a
  // passed key); otherwise append the key, or a copy of it.
  int operator<<(CMXKeyChild* key);
  int operator<<(const CMXKeyChild& key);

  // Appends without looking at names, so a section may hold several keys of
  // one name; lookups find the first.
  int Add(CMXKeyChild* key);

  // Find or create: the first key named `name`, or a new one appended (an
  // empty name is accepted); null for a null name or a failed append.
  CMXKeyChild* Add(const MXWCHAR* name);

  // The first key with the name, or null (also for a null name).
  CMXKeyChild* At(const MXWCHAR* name);
  __MXUINT_POSITION* GetPosition(const MXWCHAR* name);
  // Destroys the first key with the name; 0 in every case.
  int Delete(const MXWCHAR* name);

  // A null argument finds nothing, whichever overload it was meant for.
  CMXKeyChild* At(std::nullptr_t) { return nullptr; }
  int Delete(std::nullptr_t) { return 0; }

  const MXWCHAR* Key() const;                            // null only without a name record
  CMXKeyValue* LHKeyValuePtr() const { return m_name; }  // no reference added
  const CMXComment* LHCommmentPtr() const { return m_comment; }
  void SetLHComment(CMXComment* comment);  // as CMXLine::SetLHComment

  // The library's own access to the keys, the name record and the comment;
  // defined inside the library.
  struct Internal;

 protected:
  // Property 2, no keys, no comment; takes over one reference on `name`
  // (the reader's sections, whose records live in a load's storage).
  explicit CMXKey(CMXKeyValue* name);

 private:
  CMXList m_keys;
  CMXComment* m_comment;
  CMXKeyValue* m_name;
};

// CMXCfg
//
// A configuration document: its sections (`CMXKey`), in the order they were
// added; it owns them. It is filled from text by the loaders, edited through
// the containers' operations and written back by `Save`.
//
// Loading
//
// Every loader replaces the document's contents and either runs the built-in
// reader or hands the text to a reading callback, whose result it returns;
// the callback receives the document, already emptied, and a writable
// NUL-terminated text (for a file or a resource, the text after the header
// line) that lives only during the call. The built-in reader returns 0, or -1
// for a malformed section line at the outermost level; what it added before
// it ended stays in the document. Running out of memory anywhere in a load,
// in the reader or in a callback (a std::bad_alloc it lets escape), empties
// the document and gives -1, so a load that returns 0 holds the whole text.
// Reading is linear in the text; a file is read in pieces and decoded span by
// span, without a copy of the whole text, unless a callback needs one.
//
// The text form
//
// Line by line (CR LF, LF CR, CR and LF each end a line; only U+0020 is
// blank; the lead character is the first that is not a space): ";" or "//"
// leads a comment line; empty and all-space lines are blank; consecutive
// comment and blank lines form one comment, which goes to the next section
// line or value line of the same level, and is dropped when the level ends
// first. "[" leads a section line, named by everything up to the first "]"
// (a line without "]" is malformed and ends the current level with -1);
// "[END]" in any case ends the current level. Any other line that holds "="
// while a section is current is a key line: the name runs from the lead
// character to the first "=" (so "=v" names the empty key), the value is the
// rest without its trailing spaces, except that its first character always
// stays; nothing after the "=" finds or makes the key but adds no value. Key
// lines of a name the section holds add values to that key.
//
// Saving
//
// Whatever path a save takes, a kill, a crash or a power loss at any moment
// leaves the old document or the new one for the next load of the path,
// never a mix; any failure (a full disk, a write error, memory running out,
// the path now naming another file) returns -1 and leaves the old file byte
// for byte as it was, with nothing of the save left beside it. Running out
// of memory is such a failure (errno ENOMEM), not an exception; a writing
// callback's own exceptions pass through, the old file kept. A writing
// callback always writes into an empty file of its own (the "w+b" stream
// after the header line), and its bytes are exactly what reaches the file,
// also when it seeks back to patch them. A file the process may not write is
// refused, and so is a read-only file on Windows.
//
// The path is resolved once, when the save begins, by the library itself:
// the symbolic links on the way are followed (at most 32; a loop fails with
// errno ELOOP), so that the file a link names is saved and the link stays;
// in a sticky folder that anyone may write (such as /tmp) a link is followed
// only when it belongs to the saving user or to the folder's owner, as the
// kernel's protected_symlinks rule has it, and any other fails with errno
// EACCES. From then on the save works in the folder it reached and checks,
// before it renames or overwrites anything, that the name still names the
// file it began with (device and inode; volume serial number and file index
// on Windows); when it does not, the save fails with errno ECANCELED and
// writes nothing. On Windows a symbolic link or junction at the path is
// resolved to the file it names; one whose target is missing is refused.
//
// Normally the save replaces the file: it writes a temporary file beside the
// target (".<base name>.<random>.tmp", the base name shortened to fit the
// folder's name limit, so that one left by a killed process is easy to
// recognise and delete), syncs it and renames it over the target, then syncs
// the folder. The replacement keeps the old file's owner and group (POSIX)
// and permission bits (0666 less the umask for a new file), or its hidden,
// system and archive attributes (Windows); extended attributes and access
// control lists are not carried over.
//
// Where a replacement would change what the file is, the file is overwritten
// in place, through a journal: on POSIX when the owner or group cannot be
// kept (neither root nor, for the group, a member of it), when the file has
// more than one hard link, or when the folder refuses new files but the file
// itself is writable; on Windows when the file has more than one hard link
// or the rename keeps failing because another program holds the file open.
// The new text first goes to a file of its own (in memory on POSIX, the
// temporary file on Windows). Then, holding the file's lock, the save copies
// the old content into the journal ".<base name>.journal" beside the file
// (where the folder refuses new files, in "/var/tmp/.mxunit-<device>-<inode>
// .journal", in hex, a folder that outlives a reboot) and syncs it and its
// folder; reserves the new length (posix_fallocate; FileAllocationInfo on
// Windows), so that a full disk fails before the file changes; overwrites
// the file, cuts it to the new length, syncs it and removes the journal. A
// failure after the journal was written copies the old content back. The
// journal carries the file's identity and a checksum: a journal cut short
// (its save had not yet changed the file) or made for another file is
// removed when it is found; a whole one is "hot" and is copied back by the
// next load or in-place save of the file, which makes the file whole again.
// A device or a pipe at the path gets the bytes written straight to it.
//
// Loads and in-place saves of one file meet at a lock of the file itself (a
// byte far beyond any content: an open file description lock on POSIX,
// LockFileEx on Windows): a load waits while an in-place save overwrites the
// file, so it reads the old document or the new one, never a mix. A hot
// journal that the loading user may not copy back (the file is not writable
// to it) is read in the file's place: the load gives the old document and
// leaves file and journal as they are. A journal is used only when it is a
// plain file of one link made by root, by the loading user or by the file's
// owner; another, which a different user may have planted, is left alone
// (and an in-place save of the file then fails with errno EEXIST rather
// than write without a journal). A
// load through another hard link of the file in another folder does not see
// a journal kept beside the link that was saved.
//
// The written bytes are the header line, CR LF, then for each section with
// its save bit set: its comment, "[name]" CR LF, and for each saved value
// line of each saved key its comment, two spaces, "name=value" CR LF; then
// "[END]" without a line break.
//
// Lookups by name
//
// At, GetPosition, Delete and the find-or-create Add (of CMXCfg and CMXKey),
// and the refusing CMXKey::operator<<, give exactly what a walk from the
// first item gives: the first item whose stored name equals the given one,
// case included (a name longer than 63 characters finds nothing). A
// container of up to 16 items is walked. A larger one builds an index at its
// first lookup (a hash table of at most 16 bytes for each item), so that a
// lookup takes about as long as one in an unordered_map; the index costs no
// more than one walk to build and never fails a lookup (without the memory
// for it, the walk is taken).
//
// Where it lives: in the container's own list, in the back link of its
// first node, which a first node does not use (CMXList's nodes are reached
// only through opaque positions; prev() of the first position is still
// null). So CMXCfg, CMXKey and CMXList keep exactly the fields and virtual
// functions described here. Every change the container makes (appending,
// removing, clearing, assigning, loading) keeps the index right at once.
// Changes the container does not see are a rename through a name record
// (CMXKeyValue::Key with a text and a length, record assignment) and a key
// or section assigned in place (which takes another record). Both tell every
// index over that record, through a small shared object that the records of
// a container's items join (a "family", merged when containers share
// records, so copies of a document share one): the indexes are then stale,
// and each is rebuilt at its next lookup. That telling is atomic, so a
// record may be shared with a document used on another thread; as before,
// renaming a record while another thread reads it is the caller's to
// serialise. The name records that the library makes for sections and keys
// are CMXKeyValues one pointer longer, for their family; a container holding
// an item whose record is not one of those (only a subclass using the
// protected constructors of CMXKeyChild and CMXKey can give it one) is
// walked.
//
// Storage
//
// What the built-in reader makes (sections, keys, value lines, name records,
// comments and their list nodes) lives in storage that the load owns, in
// small blocks given back as the last of them is destroyed; items made by
// callers and copies live on the heap. Either kind is destroyed the same way
// (delete, Release, the last reference), on any thread, also after its
// document is gone. Destroying a loaded document (or clearing a container)
// frees its blocks in batches, one locked operation for each run of blocks
// of one 4 KB slab, and gives back the references its items hold among
// themselves without locked operations where nothing else holds them. A
// freed block is marked for AddressSanitizer (sanitizer builds) and
// valgrind's memcheck (builds with valgrind's headers installed), so a use
// after free is reported. The library keeps no freed storage for the next
// load: storage goes back to the heap with its last block, so that nothing
// outlives its documents, whatever thread frees it and whenever the library
// is unloaded.
//
// Threads: a document and its items are used by one thread at a time; only
// the reference counts of name records and comments, and the families of
// name records, change atomically.
//
// Example:
//
//   CMXCfg cfg;
//   const int loaded = cfg.LoadStream(MXTEXT("; the main window\r\n[window]\r\n  width=1024\r\n"));
//   assert(loaded == 0);
//   CMXKey* window = cfg.At(MXTEXT("window"));
//   CMXKeyChild* width = window != nullptr ? window->At(MXTEXT("width")) : nullptr;
//   assert(width != nullptr && *width->At(0)->LHString() == MXTEXT("1024"));
//   *width->At(0) << MXTEXT("1280");  // change the first value
//   width->Add(MXTEXT("1600"));        // and add a second one
//   const int saved = cfg.Save(MXTEXT("example.cfg"));  // atomic: the old file stays whole on a failure
//   assert(saved == 0);
//
//   CMXCfg again;
//   const int reloaded = again.Load(MXTEXT("example.cfg"));  // the header line comes first
//   assert(reloaded == 0 && again.At(MXTEXT("window"))->At(MXTEXT("width"))->Size() == 2);
class MXUNIT_API CMXCfg {
 public:
  // A reading callback: the document and the writable text to read.
  typedef int (*ReadCallback)(CMXCfg* document, MXWCHAR* text);
  // A writing callback: the document and the open file, positioned after the
  // header line. Its result becomes Save's result; the file is committed
  // after it returns, whatever it returned, unless the writes failed.
  typedef int (*WriteCallback)(CMXCfg* document, std::FILE* file);

  CMXCfg();
  // An empty document, then the assignment below.
  //
  // Copies of documents, sections and keys throw std::bad_alloc when memory
  // runs out, also where a list cannot grow; the source is never changed. A
  // copy constructor that throws leaves nothing behind; an assignment that
  // throws leaves the target holding part of the copy.
  CMXCfg(const CMXCfg& other);
  // Appends a copy of each source section after the sections already held;
  // it removes nothing. Assigning a document to itself changes nothing.
  const CMXCfg& operator=(const CMXCfg& other);
  ~CMXCfg();

  __MXUINT_POSITION* First();
  __MXUINT_POSITION* Next(__MXUINT_POSITION* pos);
  CMXKey* At(__MXUINT_POSITION* pos);
  int Size() const;
  void Clear();
  int Delete(__MXUINT_POSITION* pos);
  CMXKey* Remove(__MXUINT_POSITION* pos);

  // Appends a copy of the section (shared name record and comment, copied
  // keys), without looking at names. Throws std::bad_alloc, adding nothing,
  // when memory runs out.
  void operator<<(const CMXKey& section);

  // Appends without looking at names.
  int Add(CMXKey* section);

  // Find or create: the first section named `name`, or a new one appended;
  // null for a null or empty name or a failed append.
  CMXKey* Add(const MXWCHAR* name);

  CMXKey* At(const MXWCHAR* name);  // the first section with the name, or null
  __MXUINT_POSITION* GetPosition(const MXWCHAR* name);
  int Delete(const MXWCHAR* name);  // destroys the first match; 0 in every case

  // A null argument finds nothing, whichever overload it was meant for.
  CMXKey* At(std::nullptr_t) { return nullptr; }
  int Delete(std::nullptr_t) { return 0; }

  // CMXCfg::Load(path)
  //
  // Reads the file at `path`, as the last complete save left it (a hot
  // journal of an interrupted in-place save is copied back first; see
  // Saving). The document is emptied first, whatever follows. -1 when the
  // path is null or empty, the file cannot be opened or is not a regular
  // file (a FIFO is not waited for), it holds more than 2^31 - 1 bytes, the
  // read comes up short, memory runs out, the bytes cannot be decoded, or
  // its first line is not the header line. The bytes are text in the
  // thread's ANSI code page (UTF-8 off Windows, where invalid sequences
  // decode to U+FFFD) and end at the first NUL byte.
  int Load(const MXWCHAR* path, ReadCallback callback = nullptr);

  // CMXCfg::Load(module, id)
  //
  // Reads the "CFG_TEXT" resource `id` (its low 16 bits) of `module`: UTF-16
  // text that starts with the header line and ends at its first NUL or at the
  // end of the data. The document is emptied only once the header has
  // matched, so every failure before that (-1: a null module, no such
  // resource, no data, no memory for the copy of the text that is read, no
  // header) leaves it as it was.
  //
  // On Windows `module` is a module handle and the resource a real module
  // resource. Elsewhere it is a handle from dlopen (dlopen(nullptr, ...) for
  // the executable) and the resource an exported data symbol named
  // "mxunit_res_CFG_TEXT_<id>" that holds the UTF-16LE bytes, NUL-terminated,
  // looked up with dlsym (so in the module and what it depends on);
  // cmake/MxunitCfgText.cmake makes one from a .cfg file.
  int Load(HINSTANCE module, UINT id, ReadCallback callback = nullptr);

  // CMXCfg::LoadStream()
  //
  // Reads `text`; the caller's text is never changed, and no header
  // line is looked for. -1, the document as it was, for a null or empty text.
  int LoadStream(const MXWCHAR* text, ReadCallback callback = nullptr);

  // CMXCfg::GetLine()
  //
  // Cuts the first line off a writable text: overwrites its line break (CR
  // LF, LF CR, CR or LF) with NUL, points `lineEnd` at where the break
  // started and returns the start of the next line. At the end of the text
  // `lineEnd` and the result are both the terminating NUL. A null text gives
  // null and leaves `lineEnd` untouched.
  static MXWCHAR* GetLine(MXWCHAR* text, MXWCHAR*& lineEnd);

  // CMXCfg::TrimLeft()
  //
  // Skips the leading copies of `c` within the first `length` characters and
  // returns the first other character; returns `text` itself when all of
  // them equal `c` or the length is below 1.
  static MXWCHAR* TrimLeft(MXWCHAR* text, int length, MXWCHAR c);

  // CMXCfg::Save()
  //
  // Writes the document to `path` (see Saving above). -1 when the document
  // holds no section (no file is touched), the path is null or empty, or the
  // save fails (errno tells why: ENOMEM, ECANCELED when the path no longer
  // names the file the save began with, EACCES for a file that may not be
  // written or a link that is not followed, the system's error otherwise);
  // otherwise 0 from the built-in writer or the callback's result.
  int Save(const MXWCHAR* path, WriteCallback callback = nullptr);

  // CMXCfg::SaveKey()
  //
  // Copies the first value of key `key` of section `section` of this
  // document into the file at `path`: loads the file (a missing one, or one
  // without the header line, counts as empty, and `clear` empties it), finds
  // or creates the section and key there, sets the first value (an empty
  // source value leaves the file's value) or adds one, and saves the file.
  // `callback` is never called. -1 when this document holds no section, the
  // section or key is not here, the key has no value, the path is null, the
  // file is there but cannot be opened, is not a regular file, is too large
  // or cannot be read in full (errno tells why), memory runs out while it is
  // read (in each case the file is not written, so what could not be read is
  // not lost), or the save fails; 0 otherwise, also when the name cannot be
  // made in the file (then it is not written).
  int SaveKey(const MXWCHAR* path, WriteCallback callback, const MXWCHAR* section, const MXWCHAR* key, bool clear);

  // The library's own access to the sections; defined inside the library.
  struct Internal;

 private:
  CMXList m_sections;
};

}  // namespace MorvexUNIT

#endif  // MXUNIT_CONFIG_H_
