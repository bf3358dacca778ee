#pragma once

// What the two AVX-512 paths (avx512_number.cpp, avx512vbmi2_number.cpp)
// share beside the kernel: the instructions' header, and the marks of a
// window for the search for words.

#include "paths/vector_number.hpp"

#if defined(SPARSIFY_AVX512)

// GCC 12's AVX-512 header initialises its "undefined" vectors from
// themselves, which -Wuninitialized reports at every use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop

namespace sparsify::avx512 {

// The white space and line breaks of the 64 bytes at `window`.
[[gnu::always_inline]] __attribute__((target("avx512f,avx512bw"))) inline window_marks find_marks(const char* window)
{
    const __m512i bytes = _mm512_loadu_si512(window);
    const __mmask64 controls = _mm512_cmple_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8('\t')), _mm512_set1_epi8(4));
    return {controls | _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(' ')), _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'))};
}

}  // namespace sparsify::avx512

#endif
