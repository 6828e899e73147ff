#pragma once
// Allocation failures on demand, for tests of what a call answers when memory runs out. A test
// binary that links `flarion_failing_allocations` has its global operator new replaced: once
// armed, the chosen allocation of the arming thread fails (operator new calls the new-handler
// when one is set and throws std::bad_alloc, the nothrow forms answer null); other threads
// allocate as usual.
//
// The usual loop makes each allocation of a call fail in turn, until a run in which the call
// made fewer allocations than the one chosen:
//   for (long before = 0;; ++before) {
//       failAllocationAfter(before);
//       ... make the call ...
//       if (!allocationFailed()) break;
//   }

namespace testing_support {

// The next `before` allocations of this thread succeed and the one after fails; negative: none.
void failAllocationAfter(long before);
// Disarms; true when the armed allocation failed since the last `failAllocationAfter`.
bool allocationFailed();
// Called (without allocating) at the moment the armed allocation fails; null: nothing.
void onAllocationFailure(void (*hook)());

}  // namespace testing_support
