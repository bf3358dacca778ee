// The AVX-512 path for processors that also have VBMI and VBMI2, under the
// contract of vector_number.hpp. The numbers are converted as on the AVX-512
// path; byte compress (VBMI2) does the bookkeeping around them:
// - the places of a window's words come out of one compress, in order, as
//   bytes, and are widened to pointers eight at a time, where the AVX-512
//   path compresses pointers eight bytes of the window at a time;
// - a run of settled numbers and line breaks goes to the output four at a
//   time, each " k:", its sign and its text (or the line break) laid out in
//   16 bytes and then pressed together, where the other paths store each
//   number and add its length to the next one's place, and leave the run at
//   each line break.
//
// Contract of `write_settled`: it writes what the row writer's own loop
// writes for the lanes [lane, stop) of `numbers`, each settled or a line
// break, the first as value number `column` of its line: " k:" (nothing
// for a label), '-' for a negative number, its text; "\n" for a line break,
// after which the columns start again from the label. Each column must lie
// in the index table (column_index.hpp). It returns the column after the
// lanes, and may write up to 64 bytes past the text's end.

#include "paths/avx512/avx512_intrinsics.hpp"
#include "paths/avx512/avx512_path.hpp"
#include "paths/field_scan.hpp"
#include "paths/number_paths.hpp"
#include "io/column_index.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#if defined(SPARSIFY_AVX512)

namespace sparsify::avx512vbmi2 {

// Before the region: it runs on every processor.
bool available()
{
    __builtin_cpu_init();
    return avx512::available() && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
}

}  // namespace sparsify::avx512vbmi2

// The rest is code for AVX-512 with VBMI2, and every header is included
// above.
#include "paths/avx512/avx512vbmi2_begin.hpp"

namespace sparsify::avx512vbmi2 {
namespace {

#include "paths/avx512/avx512_marks.hpp"

// Byte b of a 16-byte slot: its place in its half, 0 to 7. The index's half
// keeps the bytes below the index's length, the number's half those below
// the number's.
inline __m512i half_places()
{
    return _mm512_set1_epi64(0x0706050403020100);
}

// For each slot s, bytes 0-7: byte 7 of index entry s (its length); bytes
// 8-15: byte s of the second source (the number's length).
inline __m512i length_bytes()
{
    alignas(64) static constexpr unsigned char order[64] = {
        7,  7,  7,  7,  7,  7,  7,  7,  64, 64, 64, 64, 64, 64, 64, 64,
        15, 15, 15, 15, 15, 15, 15, 15, 65, 65, 65, 65, 65, 65, 65, 65,
        23, 23, 23, 23, 23, 23, 23, 23, 66, 66, 66, 66, 66, 66, 66, 66,
        31, 31, 31, 31, 31, 31, 31, 31, 67, 67, 67, 67, 67, 67, 67, 67};
    return _mm512_load_si512(order);
}

// Where the index entries of four lanes come from, for each pattern of line
// breaks among them: 0-3, the entries from the run's column on; 4-7, those
// of columns 0 to 3, as a new line has them (column 0, the label's, is
// empty, and so is a line break's). Then the last line break's lane.
struct break_layout {
    std::int64_t entry[4];
    std::int64_t last_break;
};

constexpr std::array<break_layout, 16> make_break_layouts()
{
    std::array<break_layout, 16> layouts{};
    for (int breaks = 0; breaks < 16; ++breaks) {
        int last = -1;  // the last line break so far
        for (int i = 0; i < 4; ++i) {
            if ((breaks >> i & 1) != 0) last = i;
            layouts[breaks].entry[i] = last < 0 ? i : 4 + std::max(0, i - last - 1);
        }
        layouts[breaks].last_break = last;
    }
    return layouts;
}

alignas(64) constexpr std::array<break_layout, 16> break_layouts = make_break_layouts();

// Writes up to four lanes from `lane` (`count` of them, 1 to 4), settled
// numbers or line breaks, the first as value number `column` of its line;
// with `drop_zeros`, a zero takes its column and writes nothing. Returns
// the column after them.
template <bool drop_zeros>
[[gnu::always_inline]] inline std::int64_t write_four(const short_numbers& numbers, int lane, int count, std::int64_t column, char*& text)
{
    const auto lanes = static_cast<__mmask8>((1u << count) - 1);
    const unsigned breaks = numbers.breaks >> lane & lanes;
    const break_layout& layout = break_layouts[breaks];
    // The index entries end in their length; the masked loads read nothing
    // past the lanes asked for.
    const __m256i run_entries = _mm256_maskz_loadu_epi64(lanes, column_text[column].data());
    const __m256i line_entries = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(column_text[0].data()));
    const __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(layout.entry));
    const __m512i entries = _mm512_castsi256_si512(_mm256_maskz_permutex2var_epi64(lanes, run_entries, order, line_entries));
    const __m512i texts = _mm512_castsi256_si512(_mm256_maskz_loadu_epi64(lanes, numbers.text + lane));
    const __m512i written = _mm512_castsi128_si512(_mm_maskz_loadu_epi8(lanes, numbers.written + lane));
    // Slot s: entry s in its first 8 bytes, text s in the next 8.
    const __m512i slots = _mm512_permutex2var_epi64(entries, _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0), texts);
    const __m512i limits = _mm512_permutex2var_epi8(entries, length_bytes(), written);
    // An index is at most 6 bytes: the sign goes in byte 7, next to the
    // number's first; a line break, which has no text, in byte 8.
    static_assert(max_table_index_chars <= 6, "the sign's byte");
    const std::uint64_t marks = _pdep_u64(numbers.negative >> lane & lanes, 0x0080008000800080) | _pdep_u64(breaks, 0x0100010001000100);
    __mmask64 kept = _mm512_cmplt_epu8_mask(half_places(), limits) | marks;
    if constexpr (drop_zeros) {
        const __mmask8 zeros = _mm256_mask_cmpeq_epi64_mask(lanes, _mm512_castsi512_si256(texts) & _mm256_set1_epi64x(0xFF), _mm256_set1_epi64x('0')) &
                               _mm_mask_cmpeq_epi8_mask(lanes, _mm512_castsi512_si128(written), _mm_set1_epi8(1));
        kept &= ~(_pdep_u64(zeros, 0x0001000100010001) * 0xFFFF);  // the zeros' slots, sign and all
    }
    const __m512i marked_slots = _mm512_mask_mov_epi8(slots, marks, _mm512_set_epi64('\n', '-' * (1LL << 56), '\n', '-' * (1LL << 56), '\n', '-' * (1LL << 56), '\n', '-' * (1LL << 56)));
    static_assert(sizeof(__m512i) <= write_settled_slack);
    _mm512_storeu_si512(text, _mm512_maskz_compress_epi8(kept, marked_slots));
    text += std::popcount(kept);
    // After a line break the columns start again from the label.
    return breaks == 0 ? column + count : count - 1 - layout.last_break;
}

// `store_positions` (vector_number.hpp).
[[gnu::always_inline]] inline void store_positions(const char** next, const char* window, std::uint64_t events)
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

int find_words(word_scan& scan, const char* last, const char** words, int wanted)
{
    return scan_words(scan, last, words, wanted, [](const char* window) { return find_marks(window); },
                      [](const char** next, const char* window, std::uint64_t events) { store_positions(next, window, events); });
}

int find_fields(field_scan& scan, const char* last, const char** fields, int wanted)
{
    return scan_fields_as_asked(
        scan, last, fields, wanted, [](const char* window, char delimiter) { return find_field_marks(window, delimiter); },
        [](const char* window, char* view, std::uint64_t spaces, std::uint64_t glued) { store_view(window, view, spaces, glued); },
        [](const char** next, const char* window, std::uint64_t events) { store_positions(next, window, events); });
}

written_run write_settled(const short_numbers& numbers, int lane, int stop, std::int64_t column, char* text)
{
    for (; stop - lane >= 4; lane += 4) column = write_four<false>(numbers, lane, 4, column, text);
    if (lane < stop) column = write_four<false>(numbers, lane, stop - lane, column, text);
    return {text, column};
}

written_run write_nonzero(const short_numbers& numbers, int lane, int stop, std::int64_t column, char* text)
{
    for (; stop - lane >= 4; lane += 4) column = write_four<true>(numbers, lane, 4, column, text);
    if (lane < stop) column = write_four<true>(numbers, lane, stop - lane, column, text);
    return {text, column};
}

}  // namespace sparsify::avx512vbmi2

#include "paths/avx512/avx512vbmi2_end.hpp"

#endif
