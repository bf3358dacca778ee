/*
 * The failing branch of SPARSIFY_ASSERT ends here, out of line.
 */
#include "base/assert.hpp"

#include <cstdio>
#include <cstdlib>

namespace sparsify {

void contract_broken(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "sparsify: %s:%d: contract broken: %s\n", file, line, condition);
    // Must not return: the declaration is [[noreturn]].
    std::abort();
}

}  // namespace sparsify
