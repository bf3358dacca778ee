// The AVX-512 path for processors that also have VBMI and VBMI2, under the
// contract of vector_number.hpp. The numbers are converted as on the AVX-512
// path; byte compress (VBMI2) does the bookkeeping around them:
// - the places of a window's words come out of one compress, in order, as
//   bytes, and are widened to pointers eight at a time, where the AVX-512
//   path compresses pointers eight bytes of the window at a time;
// - a run of settled numbers goes to the output four at a time, each " k:",
//   its sign and its text laid out in 16 bytes and then pressed together,
//   where the other paths store each number and add its length to the next
//   one's place.
//
// Contract of `write_settled`: it writes what the row writer's own loop
// writes for the settled lanes [lane, stop) of `numbers`, the first as value
// number `column` of its line: " k:" (nothing for the label), '-' for a
// negative number, its text. Each column must lie in the index table
// (column_index.hpp). It may write up to 64 bytes past the text's end.

#include "avx512_marks.hpp"
#include "column_index.hpp"

#include <bit>
#include <cstdint>

#if defined(SPARSIFY_AVX512)

#define SPARSIFY_VBMI2_CODE __attribute__((target("avx512f,avx512bw,avx512cd,avx512vl,avx512vbmi,avx512vbmi2,bmi2,popcnt")))

namespace sparsify::avx512vbmi2 {

bool available()
{
    __builtin_cpu_init();
    return avx512::available() && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
}

namespace {

// Byte b of a 16-byte slot: its place in its half, 0 to 7. The index's half
// keeps the bytes below the index's length, the number's half those below
// the number's.
SPARSIFY_VBMI2_CODE inline __m512i half_places()
{
    return _mm512_set1_epi64(0x0706050403020100);
}

// For each slot s, bytes 0-7: byte 7 of index entry s (its length); bytes
// 8-15: byte s of the second source (the number's length).
SPARSIFY_VBMI2_CODE inline __m512i length_bytes()
{
    alignas(64) static constexpr unsigned char order[64] = {
        7,  7,  7,  7,  7,  7,  7,  7,  64, 64, 64, 64, 64, 64, 64, 64,
        15, 15, 15, 15, 15, 15, 15, 15, 65, 65, 65, 65, 65, 65, 65, 65,
        23, 23, 23, 23, 23, 23, 23, 23, 66, 66, 66, 66, 66, 66, 66, 66,
        31, 31, 31, 31, 31, 31, 31, 31, 67, 67, 67, 67, 67, 67, 67, 67};
    return _mm512_load_si512(order);
}

// Writes up to four settled lanes from `lane` (`count` of them, 1 to 4).
[[gnu::always_inline]] SPARSIFY_VBMI2_CODE inline char* write_four(const short_numbers& numbers, int lane, int count,
                                                                    std::int64_t column, char* text)
{
    const auto lanes = static_cast<__mmask8>((1u << count) - 1);
    // The index entries end in their length, and the label's is empty; the
    // masked loads read nothing past the lanes asked for.
    const __m512i entries = _mm512_castsi256_si512(_mm256_maskz_loadu_epi64(lanes, column_text[column].data()));
    const __m512i texts = _mm512_castsi256_si512(_mm256_maskz_loadu_epi64(lanes, numbers.text + lane));
    const __m512i written = _mm512_castsi128_si512(_mm_maskz_loadu_epi8(lanes, numbers.written + lane));
    // Slot s: entry s in its first 8 bytes, text s in the next 8.
    const __m512i slots = _mm512_permutex2var_epi64(entries, _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0), texts);
    const __m512i limits = _mm512_permutex2var_epi8(entries, length_bytes(), written);
    // An index is at most 6 bytes: the sign goes in byte 7, next to the
    // number's first.
    const std::uint64_t signs = _pdep_u64(numbers.negative >> lane & lanes, 0x0080008000800080);
    const __mmask64 kept = _mm512_cmplt_epu8_mask(half_places(), limits) | signs;
    const __m512i signed_slots = _mm512_mask_mov_epi8(slots, signs, _mm512_set1_epi8('-'));
    _mm512_storeu_si512(text, _mm512_maskz_compress_epi8(kept, signed_slots));
    return text + std::popcount(kept);
}

// `store_positions` (vector_number.hpp).
[[gnu::always_inline]] SPARSIFY_VBMI2_CODE inline void store_positions(const char** next, const char* window, std::uint64_t events)
{
    alignas(64) static constexpr unsigned char window_places[64] = {
        0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
        22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
        44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
    alignas(64) unsigned char places[64];
    _mm512_store_si512(places, _mm512_maskz_compress_epi8(events, _mm512_load_si512(window_places)));
    const __m512i start = _mm512_set1_epi64(reinterpret_cast<long long>(window));
    const int count = std::popcount(events);
    for (int i = 0; i < 16 || i < count; i += 8) {
        const __m512i offsets = _mm512_cvtepu8_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(places + i)));
        _mm512_storeu_si512(next + i, _mm512_add_epi64(start, offsets));
    }
}

}  // namespace

SPARSIFY_VBMI2_CODE int find_words(word_scan& scan, const char* last, const char** words, int wanted)
{
    return scan_words(scan, last, words, wanted, avx512::find_marks, store_positions);
}

SPARSIFY_VBMI2_CODE char* write_settled(const short_numbers& numbers, int lane, int stop, std::int64_t column, char* text)
{
    for (; stop - lane >= 4; lane += 4, column += 4) text = write_four(numbers, lane, 4, column, text);
    if (lane < stop) text = write_four(numbers, lane, stop - lane, column, text);
    return text;
}

}  // namespace sparsify::avx512vbmi2

#endif
