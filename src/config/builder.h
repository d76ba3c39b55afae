// src/config/builder.h - what the built-in reader makes during one load, and where it keeps it.
// Internal to the library.
#ifndef MXUNIT_SRC_CONFIG_BUILDER_H_
#define MXUNIT_SRC_CONFIG_BUILDER_H_

#include <cstddef>
#include <memory>

#include "mxunit/config.h"

namespace MorvexUNIT::config {

// Makes the sections, keys, value lines and comments of one load and links them into the document.
// Used on one thread (the loading one) for the duration of one load; what it made outlives it and may be
// released on any thread. Every operation either succeeds or throws std::bad_alloc with nothing half-made
// (an object that could not be linked is destroyed), so the reader's error handling stays in one place.
//
// Everything it makes (name records, sections, keys, value lines, comments and their list nodes) lives in
// a storage of its own (foundation/storage.h); deleting or releasing any of it, on any thread and after the
// document is gone, goes through the usual virtual destructors and frees the block there. Value and
// comment texts too long for a string's inline buffer stay on the heap.
class Builder {
 public:
  explicit Builder(CMXCfg& document);
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;
  ~Builder();

  // Appends a new section named by `length` units at `name` (at most 63 kept) to the document.
  CMXKey* AddSection(const MXWCHAR* name, int length);

  // Appends a new key named by `length` units at `name` (at most 63 kept) to `section`.
  CMXKeyChild* AddKey(CMXKey& section, const MXWCHAR* name, int length);

  // Appends a new value line for `key` (it holds a reference on the key's name record) with the value
  // `length` units at `value` (length >= 1) and the comment `comment` (may be null; the line takes its own
  // reference).
  CMXLine* AddLine(CMXKeyChild& key, const MXWCHAR* value, std::size_t length, CMXComment* comment);

  // A new comment holding exactly `length` units at `text` (sized to fit), with one reference held by the
  // caller (release it with NonDelegatingRelease once it is handed on).
  CMXComment* MakeComment(const MXWCHAR* text, std::size_t length);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace MorvexUNIT::config

#endif  // MXUNIT_SRC_CONFIG_BUILDER_H_
