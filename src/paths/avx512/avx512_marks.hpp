// What the two AVX-512 paths (avx512_number.cpp, avx512vbmi2_number.cpp)
// share beside the kernel: the marks of a window for the search for words
// and for the search for a table's fields (field_scan.hpp).
// Each includes this file inside its own region (avx512_begin.hpp,
// avx512vbmi2_begin.hpp) and in an anonymous namespace, so that each has a
// copy compiled with its own instructions, and no name is defined twice
// with two targets. Not meant to be included anywhere else: no include
// guard, no includes (avx512_intrinsics.hpp comes first).

// The white space and line breaks of the 64 bytes at `window`.
[[gnu::always_inline]] inline window_marks find_marks(const char* window)
{
    const __m512i bytes = _mm512_loadu_si512(window);
    const __mmask64 controls = _mm512_cmple_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8('\t')), _mm512_set1_epi8(4));
    return {controls | _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(' ')), _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'))};
}

// The bytes of the 64 at `window` that the search for fields tells apart.
[[gnu::always_inline]] inline field_marks find_field_marks(const char* window, char delimiter)
{
    const __m512i bytes = _mm512_loadu_si512(window);
    const auto is = [&bytes](char c) { return static_cast<std::uint64_t>(_mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(c))); };
    const auto digits = static_cast<std::uint64_t>(_mm512_cmple_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8('0')), _mm512_set1_epi8(9)));
    return {is('"'), is(delimiter), is('\n'), is(' ') | is('\t'), is('\v') | is('\f'), is('\r'), digits, is('0'), is('.'), is('+') | is('-')};
}

// The 64 bytes at `window`, stored at `view` with ' ' and `glue` in place.
[[gnu::always_inline]] inline void store_view(const char* window, char* view, std::uint64_t spaces, std::uint64_t glued)
{
    __m512i bytes = _mm512_loadu_si512(window);
    bytes = _mm512_mask_mov_epi8(bytes, spaces, _mm512_set1_epi8(' '));
    bytes = _mm512_mask_mov_epi8(bytes, glued, _mm512_set1_epi8(glue));
    _mm512_storeu_si512(view, bytes);
}
