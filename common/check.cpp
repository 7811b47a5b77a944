/*
 * Prints the broken condition with its file and line to standard error, flushes, then aborts.
 */
#include "common/check.h"

#include <cstdio>
#include <cstdlib>

namespace koldar {

void AssertFailed(const char* szCondition, const char* szFile, int nLine) noexcept {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", szFile, nLine, szCondition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace koldar
