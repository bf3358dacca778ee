#pragma once

// The instructions' header of the two AVX-512 paths (avx512_number.cpp,
// avx512vbmi2_number.cpp), included before their regions open.

#include "paths/vector_number.hpp"

#if defined(SPARSIFY_AVX512)

// GCC 12's AVX-512 header initialises its "undefined" vectors from
// themselves, which -Wuninitialized reports at every use: the report points
// into the header, where these lines silence it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop

#endif
