#pragma once

// The contracts between the library's parts, checked where a developer's
// build asks for it: Debug builds, and the sanitizer, small-block and fuzz
// builds (SPARSIFY_DEVELOPMENT_CHECKS). A release build checks nothing, so
// a contract costs nothing on the fast paths; what a caller of the public
// API gives is checked always, and reported in the result, never here.
//
// Include it outside an instruction set's region (target_region.hpp): the
// failure is reported out of line.

#if defined(SPARSIFY_DEVELOPMENT_CHECKS) || !defined(NDEBUG)
#define SPARSIFY_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : ::sparsify::contract_broken(#condition, __FILE__, __LINE__))
#else
#define SPARSIFY_ASSERT(condition) static_cast<void>(0)
#endif

namespace sparsify {

// Prints the broken contract to standard error and aborts.
[[noreturn]] void contract_broken(const char* condition, const char* file, int line);

}  // namespace sparsify
