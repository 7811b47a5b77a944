#pragma once

// Invariants at the hand-offs between the run's parts (a batch in flight
// and the destination's connection, the rows of a batch): KOLDAR_ASSERT is
// checked in the Debug and sanitizer builds (KOLDAR_ASSERTS defined, as the
// CI builds them) and costs nothing in the release build. A broken
// invariant names itself and its place on standard error and aborts.

namespace koldar {

[[noreturn]] void AssertFailed(const char* szCondition, const char* szFile, int nLine) noexcept;

}  // namespace koldar

#if defined(KOLDAR_ASSERTS)
#define KOLDAR_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : ::koldar::AssertFailed(#condition, __FILE__, __LINE__))
#else
// The condition is compiled (it stays correct) but never evaluated.
#define KOLDAR_ASSERT(condition) static_cast<void>(false && (condition))
#endif
