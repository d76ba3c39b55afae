// src/config/builder.h - what the built-in reader makes during one load, and where it keeps it.
// Internal to the library.
#ifndef MXUNIT_SRC_CONFIG_BUILDER_H_
#define MXUNIT_SRC_CONFIG_BUILDER_H_

#include <cstddef>

#include "foundation/storage.h"
#include "mxunit/config.h"

namespace MorvexUNIT::config {

// Makes the sections, keys, value lines and comments of one load and links them into the document.
// Used on one thread (the loading one) for the duration of one load; what it made outlives it and may be
// released on any thread. Every operation either succeeds or throws std::bad_alloc with nothing half-made
// (an object that could not be linked is destroyed), so the reader's error handling stays in one place.
//
// Everything it makes (name records, sections, keys, value lines, comments and their list nodes) lives in
// a storage of its own (foundation/storage.h); deleting or releasing any of it, on any thread and after the
// document is gone, goes through the usual virtual destructors and frees the block there, and destroying
// the containers takes it apart with few locked operations (DestroyAll, config/internal.h). Value and
// comment texts too long for a string's inline buffer stay on the heap. Until the load returns, nothing
// it made can be reached by another thread, so the references among those objects are counted without
// locked operations.
class Builder {
 public:
  // `textBytes`, the size of the text to read (0 when not known), sizes the storage's first run.
  Builder(CMXCfg& document, std::size_t textBytes);
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // Appends a new section named by `length` units at `name` (at most 63 kept) to the document, with a new
  // comment of `commentLength` units at `comment` when that is not 0.
  CMXKey* AddSection(const MXWCHAR* name, int length, const MXWCHAR* comment, std::size_t commentLength);

  // Appends a new key named by `length` units at `name` (at most 63 kept) to `section`, which this load
  // made.
  CMXKeyChild* AddKey(CMXKey& section, const MXWCHAR* name, int length);

  // Appends a new value line with an empty value for `key`, which this load made (the line holds a
  // reference on the key's name record), with a new comment as for AddSection. The caller sets the value.
  CMXLine* AddLine(CMXKeyChild& key, const MXWCHAR* comment, std::size_t commentLength);

 private:
  CMXCfg& m_document;
  foundation::Storage m_storage;
};

// Whether `record` is one that a load made (a Record in a load's storage).
bool IsStoredRecord(const CMXKeyValue& record) noexcept;

// A hint for a walk over a loaded document in list order (its teardown, the
// writer): the builder lays out each key with its name record, its lines and
// their list nodes one after the other in its storage, so a walk at `key`
// asks for the storage some keys ahead, a key's worth of cache lines (a key
// with one line takes some 340 bytes). Only a hint: any address may be
// asked for, and a key made elsewhere merely asks for memory it will not
// use.
inline void AskAhead(const CMXKeyChild* key) {
#if defined(__GNUC__)
  constexpr std::size_t kAhead = 2048;
  constexpr std::size_t kCacheLine = 64;
  constexpr std::size_t kLinesPerKey = 6;
  const char* ahead = reinterpret_cast<const char*>(key) + kAhead;
  for (std::size_t i = 0; i < kLinesPerKey; ++i) __builtin_prefetch(ahead + i * kCacheLine);
#else
  static_cast<void>(key);
#endif
}

}  // namespace MorvexUNIT::config

#endif  // MXUNIT_SRC_CONFIG_BUILDER_H_
