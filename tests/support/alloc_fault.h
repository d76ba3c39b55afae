// A fault for the allocation tests: while an AllocationsFail object lives,
// every allocation the library makes of kHugeAllocation bytes or more fails,
// while smaller ones still succeed. Each platform injects it its own way
// (alloc_fault_posix.cpp and alloc_fault_win.cpp beside this file).
#ifndef MXUNIT_TESTS_SUPPORT_ALLOC_FAULT_H_
#define MXUNIT_TESTS_SUPPORT_ALLOC_FAULT_H_

#include <cstddef>
#include <memory>

namespace MorvexUNIT::test {

// The size from which allocations fail under the fault.
constexpr std::size_t kHugeAllocation = std::size_t{64} << 20;

class AllocationsFail {
 public:
  AllocationsFail();
  ~AllocationsFail();
  AllocationsFail(const AllocationsFail&) = delete;
  AllocationsFail& operator=(const AllocationsFail&) = delete;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace MorvexUNIT::test

#endif  // MXUNIT_TESTS_SUPPORT_ALLOC_FAULT_H_
