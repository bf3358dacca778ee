// The vector path for x86-64 processors with AVX-512 (F, BW and CD), under
// the contract of vector_number.hpp.
//
// The common numbers, eight at once: one 64-bit lane per number, holding the
// 8 characters after its sign. No step branches on a number's digits. Byte
// masks are kept as whole bytes (0xFF), so that a lane's leading zero count
// gives a byte's position and shifts by a lane's own count move its bytes.

#include "vector_number.hpp"

#include "digit_number.hpp"

#include <bit>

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

#define SPARSIFY_AVX512_CODE __attribute__((target("avx512f,avx512bw,avx512cd")))

namespace sparsify::avx512 {

bool available()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("popcnt");
}

namespace {

SPARSIFY_AVX512_CODE __m512i lanes(long long value) { return _mm512_set1_epi64(value); }

// 0xFF in every byte of `word` that equals `byte`.
SPARSIFY_AVX512_CODE __m512i byte_marks(__m512i word, char byte)
{
    return _mm512_movm_epi8(_mm512_cmpeq_epi8_mask(word, _mm512_set1_epi8(byte)));
}

// For each lane of whole-byte masks: 8 times the index of its last marked
// byte; negative when none is.
SPARSIFY_AVX512_CODE __m512i last_marked_bits(__m512i marks)
{
    return _mm512_sub_epi64(lanes(56), _mm512_lzcnt_epi64(marks));
}

// The 16 characters at `offset` from each of `words[0..3]`, one 128-bit lane
// each.
SPARSIFY_AVX512_CODE __m512i load_four(const char* const* words, int offset = 0)
{
    const auto load = [offset](const char* p) SPARSIFY_AVX512_CODE {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + offset));
    };
    __m512i result = _mm512_castsi128_si512(load(words[0]));
    result = _mm512_inserti32x4(result, load(words[1]), 1);
    result = _mm512_inserti32x4(result, load(words[2]), 2);
    return _mm512_inserti32x4(result, load(words[3]), 3);
}

// For decimals of 7 significant digits in 8 characters, the last a 5: whether
// the double nearest to each rounds up at 6 digits. The digits less the point,
// D, and 10^k, both exact doubles, give the nearest double q = D / 10^k in one
// correctly rounded division, the one the stream's reading gives; the fused
// q * 10^k - D is exact in sign, and tells on which side of the tie q lies.
// On the tie itself the even neighbour wins.
[[gnu::always_inline]] SPARSIFY_AVX512_CODE inline __mmask8 tie_rounds_up(__m512i word, __m512i point_bits)
{
    // The digits less the point, then a 0 in the last byte: 10 * D.
    const __m512i before_point = _mm512_sub_epi64(_mm512_sllv_epi64(lanes(1), point_bits), lanes(1));
    const __m512i packed = _mm512_ternarylogic_epi64(before_point, word, _mm512_srli_epi64(word, 8), 0xCA);  // a ? b : c
    const __m512i values = _mm512_and_si512(_mm512_sub_epi8(packed, _mm512_set1_epi8('0')), lanes(0x00FFFFFFFFFFFFFF));
    const __m512i pairs = _mm512_maddubs_epi16(values, _mm512_set1_epi16(0x010A));         // 10 * first + second
    const __m512i quads = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));        // 100 * first + second
    const __m512i digits = _mm512_add_epi64(_mm512_mul_epu32(quads, lanes(10000)), _mm512_srli_epi64(quads, 32));
    // Integers below 2^52 become doubles through the bits of 2^52 + n.
    const __m512d two_52 = _mm512_castsi512_pd(lanes(0x4330000000000000));
    const __m512d value = _mm512_sub_pd(_mm512_castsi512_pd(_mm512_or_si512(digits, lanes(0x4330000000000000))), two_52);
    const __m512d powers = _mm512_set_pd(1e7, 1e6, 1e5, 1e4, 1e3, 1e2, 1e1, 1e0);
    const __m512d scale = _mm512_permutexvar_pd(_mm512_sub_epi64(lanes(8), _mm512_srli_epi64(point_bits, 3)), powers);
    const __m512d nearest = _mm512_div_pd(value, scale);
    const __m512d side = _mm512_fmsub_pd(nearest, scale, value);
    // The last digit kept: before the point when the point is 7th.
    const __m512i kept_bits = _mm512_mask_blend_epi64(_mm512_cmpeq_epi64_mask(point_bits, lanes(48)), lanes(48), lanes(40));
    const __mmask8 odd = _mm512_test_epi64_mask(_mm512_srlv_epi64(word, kept_bits), lanes(1));
    return _mm512_cmp_pd_mask(side, _mm512_setzero_pd(), _CMP_GT_OQ) |
           (odd & _mm512_cmp_pd_mask(side, _mm512_setzero_pd(), _CMP_EQ_OQ));
}

// Which of `next` (a character in each lane) may follow a number: white
// space, ' ' or '\t' to '\r'.
[[gnu::always_inline]] SPARSIFY_AVX512_CODE inline __mmask8 ends_word(__m512i next)
{
    return _mm512_cmpeq_epi64_mask(next, lanes(' ')) | _mm512_cmple_epu64_mask(_mm512_sub_epi64(next, lanes('\t')), lanes(4));
}

// For each lane: 8 times the number of digits before its first other
// character.
[[gnu::always_inline]] SPARSIFY_AVX512_CODE inline __m512i digit_run_bits(__m512i chars)
{
    const __m512i others =
        _mm512_movm_epi8(~_mm512_cmplt_epu8_mask(_mm512_sub_epi8(chars, _mm512_set1_epi8('0')), _mm512_set1_epi8(10)));
    return _mm512_sub_epi64(lanes(64), _mm512_lzcnt_epi64(_mm512_andnot_si512(others, _mm512_sub_epi64(others, lanes(1)))));
}

// For decimals whose first 8 characters after the sign hold 7 significant
// digits and a point, and that go on with digits (as "%.17g" writes them):
// whether the digits after those 8 number at most 10 (17 significant digits
// in all, as on the text path) and are followed by a space or a line break,
// and the 7th and 8th digits are not near a half (`near_half`).
//   after: the 8 characters after the first 8, less the last of them when
//   there is a sign; dropped: the 7th significant digit.
[[gnu::always_inline]] SPARSIFY_AVX512_CODE inline __mmask8 longer_decimals_ok(const char* const* words, __m512i sign_bits,
                                                                            __m512i after, __m512i dropped)
{
    const __m512i far = _mm512_permutex2var_epi64(load_four(words, 16), _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0),
                                                  load_four(words + 4, 16));
    const __m512i second = _mm512_or_si512(after, _mm512_sllv_epi64(far, _mm512_sub_epi64(lanes(64), sign_bits)));
    const __m512i third = _mm512_srlv_epi64(far, sign_bits);
    const __m512i second_bits = digit_run_bits(second);
    const __m512i third_bits = digit_run_bits(third);
    const __mmask8 into_third = _mm512_cmpeq_epi64_mask(second_bits, lanes(64));
    const __m512i tail_bits = _mm512_mask_add_epi64(second_bits, into_third, second_bits, third_bits);
    const __m512i next = _mm512_and_si512(
        _mm512_mask_blend_epi64(into_third, _mm512_srlv_epi64(second, second_bits), _mm512_srlv_epi64(third, third_bits)),
        lanes(0xFF));
    const __m512i following = _mm512_and_si512(second, lanes(0xFF));
    // `near_half` (digit_number.hpp), lane by lane.
    const __mmask8 near_half =
        (_mm512_cmpeq_epi64_mask(dropped, lanes(above_half[0])) & _mm512_cmpeq_epi64_mask(following, lanes(above_half[1]))) |
        (_mm512_cmpeq_epi64_mask(dropped, lanes(below_half[0])) & _mm512_cmpeq_epi64_mask(following, lanes(below_half[1])));
    return ends_word(next) & _mm512_cmple_epu64_mask(tail_bits, lanes(80)) & ~near_half;
}

// Puts the results of 8 words into lanes `first` to `first + 7`.
[[gnu::always_inline]] SPARSIFY_AVX512_CODE inline void store(short_numbers& result, int first, __m512i text, __m512i written_bits,
                                                               __mmask8 negative, __mmask8 settled)
{
    _mm512_storeu_si512(result.text + first, text);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(result.written + first), _mm512_cvtepi64_epi8(_mm512_srli_epi64(written_bits, 3)));
    result.negative |= static_cast<std::uint32_t>(negative) << first;
    result.settled |= static_cast<std::uint32_t>(settled) << first;
}

// Converts `words[0..7]`; the results go to lanes `first` to `first + 7`.
[[gnu::always_inline]] SPARSIFY_AVX512_CODE inline void convert_eight(const char* const* words, short_numbers& result, int first)
{
    // Lane i: the first 8 characters of word i, then the next 8; then the
    // same after its sign.
    const __m512i front = load_four(words);
    const __m512i back = load_four(words + 4);
    const __m512i low = _mm512_permutex2var_epi64(front, _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0), back);
    const __m512i high = _mm512_permutex2var_epi64(front, _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1), back);
    const __m512i first_char = _mm512_and_si512(low, lanes(0xFF));
    const __mmask8 negative = _mm512_cmpeq_epi64_mask(first_char, lanes('-'));
    const __mmask8 sign = negative | _mm512_cmpeq_epi64_mask(first_char, lanes('+'));
    const __m512i sign_bits = _mm512_maskz_mov_epi64(sign, lanes(8));
    const __m512i word = _mm512_or_si512(_mm512_srlv_epi64(low, sign_bits), _mm512_sllv_epi64(high, _mm512_sub_epi64(lanes(64), sign_bits)));
    const __m512i after = _mm512_srlv_epi64(high, sign_bits);

    // The number's characters: digits, and points among them.
    const __mmask64 digit_mask = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(word, _mm512_set1_epi8('0')), _mm512_set1_epi8(10));
    const __mmask64 dot_mask = _mm512_cmpeq_epi8_mask(word, _mm512_set1_epi8('.'));
    const __m512i others = _mm512_movm_epi8(~(digit_mask | dot_mask));
    const __m512i in_number = _mm512_andnot_si512(others, _mm512_sub_epi64(others, lanes(1)));
    const __m512i length_bits = _mm512_sub_epi64(lanes(64), _mm512_lzcnt_epi64(in_number));
    const __m512i next = _mm512_and_si512(
        _mm512_or_si512(_mm512_srlv_epi64(word, length_bits), _mm512_sllv_epi64(after, _mm512_sub_epi64(lanes(64), length_bits))),
        lanes(0xFF));
    const __mmask8 ok = _mm512_cmpneq_epi64_mask(length_bits, lanes(0)) & ends_word(next);
    // Numbers that go on past 8 characters with a digit.
    const __mmask8 longer = _mm512_cmpeq_epi64_mask(length_bits, lanes(64)) &
                            _mm512_cmplt_epu64_mask(_mm512_sub_epi64(next, lanes('0')), lanes(10));

    // Integers: up to 6 digits, no leading zero, copied.
    const __mmask8 leading_zero = _mm512_cmpeq_epi64_mask(_mm512_and_si512(word, lanes(0xFF)), lanes('0'));
    const __mmask8 integer_ok = _mm512_cmple_epu64_mask(length_bits, lanes(48)) &
                                (~leading_zero | _mm512_cmpeq_epi64_mask(length_bits, lanes(8)));
    if (dot_mask == 0) {  // no point in any lane: integers alone, as in tables of counts
        store(result, first, word, length_bits, negative, ok & integer_ok);
        return;
    }

    const __m512i dots = _mm512_movm_epi8(dot_mask);
    const __m512i point_bytes = _mm512_and_si512(dots, in_number);
    const __mmask8 dotted = _mm512_test_epi64_mask(point_bytes, point_bytes);
    const __m512i point_bits = last_marked_bits(point_bytes);

    // Decimals: one point, with digits on both sides; "0.0001" at the least.
    const __m512i point_high = _mm512_and_si512(point_bytes, lanes(static_cast<long long>(0x8080808080808080)));
    const __mmask8 one_point = _mm512_testn_epi64_mask(point_high, _mm512_sub_epi64(point_high, lanes(1)));
    const __m512i significant = _mm512_and_si512(_mm512_andnot_si512(byte_marks(word, '0'), in_number),
                                                 lanes(static_cast<long long>(0xFFFFFFFFFFFF0000)));
    const __mmask8 small_ok = _mm512_testn_epi64_mask(significant, significant) |
                              _mm512_test_epi64_mask(significant, lanes(0x0000FFFFFFFF0000));
    const __mmask8 point_ok = _mm512_cmpeq_epi64_mask(point_bits, lanes(8));
    __mmask8 decimal_ok = one_point & _mm512_cmpge_epi64_mask(point_bits, lanes(8)) &
                          _mm512_cmplt_epi64_mask(_mm512_add_epi64(point_bits, lanes(16)), _mm512_add_epi64(length_bits, lanes(1))) &
                          (~leading_zero | (point_ok & small_ok));

    // Seven significant digits in 8 characters: the 7th decides; a 5 that
    // ends the number is a tie, decided by the double.
    const __mmask8 rounds = dotted & ~leading_zero & _mm512_cmpeq_epi64_mask(length_bits, lanes(64));
    const __m512i dropped = _mm512_srli_epi64(word, 56);
    const __mmask8 five = _mm512_cmpeq_epi64_mask(dropped, lanes('5'));
    // Ties are rare: most groups skip the division.
    const __mmask8 ties = rounds & five & ~longer;
    const __mmask8 round_up = rounds & (_mm512_cmpgt_epu64_mask(dropped, lanes('5')) | (five & longer) |
                                        (ties == 0 ? 0 : ties & tie_rounds_up(word, point_bits)));
    const __mmask8 longer_ok = longer == 0 ? 0 : longer_decimals_ok(words, sign_bits, after, dropped);
    const __m512i kept = _mm512_mask_and_epi64(in_number, rounds, in_number, lanes(0x00FFFFFFFFFFFFFF));

    // Rounding up: the last digit that is not a 9 goes up by one, and the
    // nines after it become zeros.
    const __m512i nines = byte_marks(word, '9');
    const __m512i raised = _mm512_andnot_si512(_mm512_or_si512(nines, dots), kept);
    decimal_ok &= ~(round_up & _mm512_testn_epi64_mask(raised, raised));
    const __m512i raised_bits = last_marked_bits(raised);
    const __m512i carried = _mm512_and_si512(kept, _mm512_sllv_epi64(lanes(-1), _mm512_add_epi64(raised_bits, lanes(8))));
    const __m512i cleared = _mm512_and_si512(_mm512_and_si512(carried, nines), lanes(0x0909090909090909));
    __m512i text = _mm512_mask_andnot_epi64(word, round_up, cleared, word);
    text = _mm512_mask_add_epi64(text, round_up, text, _mm512_sllv_epi64(lanes(1), raised_bits));

    // The fraction loses its trailing zeros, and the point with them.
    const __m512i last_bits = last_marked_bits(_mm512_andnot_si512(byte_marks(text, '0'), kept));
    const __mmask8 point_last = _mm512_cmpeq_epi64_mask(last_bits, point_bits);
    const __m512i decimal_written = _mm512_mask_sub_epi64(_mm512_add_epi64(last_bits, lanes(8)), point_last,
                                                          last_bits, lanes(0));
    const __m512i written_bits = _mm512_mask_blend_epi64(dotted, length_bits, decimal_written);

    store(result, first, text, written_bits, negative,
          (ok & ((dotted & decimal_ok) | (~dotted & integer_ok))) | (longer_ok & rounds & decimal_ok));
}

}  // namespace

// The word search runs here, with the population count of every processor
// that has AVX-512, instead of the portable form of the shared code.
#define SPARSIFY_AVX512_SCAN __attribute__((target("avx512f,avx512bw,avx512cd,popcnt")))

namespace {

[[gnu::always_inline]] SPARSIFY_AVX512_SCAN inline window_marks find_marks(const char* window)
{
    const __m512i bytes = _mm512_loadu_si512(window);
    const __mmask64 controls = _mm512_cmple_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8('\t')), _mm512_set1_epi8(4));
    return {controls | _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(' ')), _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'))};
}

// `store_positions` (vector_number.hpp). A window of more than 8 words, as
// in rows of short numbers, goes 8 bytes at a time: the positions of each
// 8 are compressed into place in one store, at most 8 past the last.
[[gnu::always_inline]] SPARSIFY_AVX512_SCAN inline void store_many_positions(const char** next, const char* window, std::uint64_t events)
{
    if (std::popcount(events) <= 8) {
        for (int i = 0; i < 8; ++i) {
            next[i] = window + std::countr_zero(events);
            events &= events - 1;
        }
        return;
    }
    const __m512i first = _mm512_add_epi64(lanes(reinterpret_cast<long long>(window)), _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0));
    for (int chunk = 0; chunk < 8; ++chunk) {
        const auto bits = static_cast<__mmask8>(events >> (8 * chunk));
        const int before = std::popcount(events & ((std::uint64_t{1} << (8 * chunk)) - 1));
        _mm512_storeu_si512(next + before, _mm512_maskz_compress_epi64(bits, _mm512_add_epi64(first, lanes(8 * chunk))));
    }
}

}  // namespace

SPARSIFY_AVX512_SCAN int find_words(word_scan& scan, const char* last, const char** words, int wanted)
{
    return scan_words(scan, last, words, wanted, [](const char* window) SPARSIFY_AVX512_SCAN { return find_marks(window); },
                      [](const char** next, const char* window, std::uint64_t events) SPARSIFY_AVX512_SCAN {
                          store_many_positions(next, window, events);
                      });
}

SPARSIFY_AVX512_CODE void convert_short_numbers(const char* const* words, int count, short_numbers& result)
{
    result.negative = 0;
    result.settled = 0;
    // One call for several groups, so that the constants are loaded once.
    for (int first = 0; first < count; first += 8) convert_eight(words + first, result, first);
    if (count < max_short_numbers) result.settled &= (std::uint32_t{1} << count) - 1;
}

}  // namespace sparsify::avx512

#endif
