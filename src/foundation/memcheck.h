// Telling the memory checkers which bytes of a load's storage are freed:
// AddressSanitizer in the sanitizer builds and valgrind's memcheck where its
// client requests are available (MXUNIT_HAVE_MEMCHECK). Storage cuts blocks
// from slabs and never hands out a freed block again, so a freed block stays
// marked until its whole run goes back to the heap, which both checkers then
// track themselves. Internal to the library.
#ifndef MXUNIT_SRC_FOUNDATION_MEMCHECK_H_
#define MXUNIT_SRC_FOUNDATION_MEMCHECK_H_

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define MXUNIT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MXUNIT_ASAN 1
#endif
#endif

#if defined(MXUNIT_ASAN)
#include <sanitizer/asan_interface.h>
#endif
#if defined(MXUNIT_HAVE_MEMCHECK)
#include <valgrind/memcheck.h>
#endif

namespace MorvexUNIT::foundation {

// Marks the `size` bytes at `block` as freed, so that any later access is
// reported; a size of 0 (not known) marks nothing.
inline void MarkFreed(void* block, std::size_t size) noexcept {
#if defined(MXUNIT_ASAN)
  ASAN_POISON_MEMORY_REGION(block, size);
#endif
#if defined(MXUNIT_HAVE_MEMCHECK)
  VALGRIND_MAKE_MEM_NOACCESS(block, size);
#endif
  static_cast<void>(block);
  static_cast<void>(size);
}

}  // namespace MorvexUNIT::foundation

#endif  // MXUNIT_SRC_FOUNDATION_MEMCHECK_H_
