// The allocation seam of the library's testing flavour (the shared library
// mxunit_testing, built from the same objects as mxunit, and programs that
// link the families with the seam): one hook that every allocation of the
// library's code is asked through, in the way of SQLite's test allocator,
// so that a test can make any one of them fail. The released library does
// not hold it.
//
// What goes through the hook (allocator.cpp, linked in with the linker's
// --wrap, so that only the library's own references are routed):
//   - every form of operator new (plain, array, nothrow, aligned), then the
//     process's own operator new;
//   - the library's calls of malloc, calloc and realloc, then the C
//     library's;
//   - the storage of the library's std::basic_string<char> and
//     basic_string<MXWCHAR>, whose members the seam instantiates in the
//     library itself (libstdc++ declares those of char and wchar_t as
//     extern templates that live in its own module, which would allocate
//     out of the hook's sight).
// Allocations that the C library makes inside its own calls (fopen's
// stream) are not the library's code; an allocator of the program can ask
// the same hook for them with MXAllocSeamFails (the test support's
// interposed malloc does on Linux).
//
// The hook is process-wide and meant for one thread at a time: a sweep
// installs it, runs one call and removes it.
#ifndef MXUNIT_SRC_SEAM_SEAM_H_
#define MXUNIT_SRC_SEAM_SEAM_H_

#include <cstddef>

// Exported by the testing flavour: by the ELF visibility here, by its
// module-definition file on Windows.
#if defined(_WIN32)
#define MXUNIT_SEAM_API
#else
#define MXUNIT_SEAM_API __attribute__((visibility("default")))
#endif

extern "C" {

// Asked before an allocation of `size` bytes (`alignment`: that of the
// aligned forms of operator new, else 0); true makes the allocation fail as
// its kind fails: std::bad_alloc, or null with errno ENOMEM.
typedef bool (*MXAllocHook)(std::size_t size, std::size_t alignment);

// Installs `hook`; null removes it (the start: nothing fails).
MXUNIT_SEAM_API void MXAllocSeamSetHook(MXAllocHook hook);

// The hook's answer for an allocation made outside the library's code;
// false without a hook, and while the seam itself is in the allocator
// below it (an allocation the hook has already been asked for).
MXUNIT_SEAM_API bool MXAllocSeamFails(std::size_t size, std::size_t alignment);

// The blocks of the aligned forms of operator new that the library holds:
// allocated through the seam and not yet freed by the library.
MXUNIT_SEAM_API long MXAllocSeamLiveAligned();

}  // extern "C"

namespace MorvexUNIT::seam {

// The hook's answer for an allocation of the library's code.
bool LibraryAllocationFails(std::size_t size, std::size_t alignment) noexcept;

// Marks the seam as in the allocator below it while it lives.
class InAllocator {
 public:
  InAllocator() noexcept;
  ~InAllocator();
  InAllocator(const InAllocator&) = delete;
  InAllocator& operator=(const InAllocator&) = delete;
};

// Counts a block of an aligned form allocated, or freed.
void AlignedAllocated() noexcept;
void AlignedFreed() noexcept;

}  // namespace MorvexUNIT::seam

#endif  // MXUNIT_SRC_SEAM_SEAM_H_
