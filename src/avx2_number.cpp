// The vector path for x86-64 processors with AVX2 and FMA, under the
// contract of vector_number.hpp: it settles the same words as the AVX-512
// path, and the same bytes.
//
// The common numbers, four at once, twice per group of eight words: one
// 64-bit lane per number, holding the 8 characters after its sign. No step
// branches on a number's digits. AVX2 has no mask registers and no per-lane
// leading zero count, so a lane's conditions are lanes of all ones, and a
// byte's position comes from sums of bytes (vpsadbw): byte masks are kept as
// whole bytes (0xFF), and a mask that runs from the lane's first byte has as
// many bytes as its 8-valued bytes sum to, over 8.

#include "vector_number.hpp"

#if defined(SPARSIFY_AVX2)

#include <immintrin.h>

#include <cstring>

#define SPARSIFY_AVX2_CODE __attribute__((target("avx2,fma")))

namespace sparsify::avx2 {

bool available()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

namespace {

[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i lanes(long long value) { return _mm256_set1_epi64x(value); }

[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i bytes(char value) { return _mm256_set1_epi8(value); }

[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i equal(__m256i a, __m256i b) { return _mm256_cmpeq_epi64(a, b); }

[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i is_zero(__m256i a) { return _mm256_cmpeq_epi64(a, _mm256_setzero_si256()); }

// a > b, both lanes of small enough magnitude to compare signed.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i greater(__m256i a, __m256i b) { return _mm256_cmpgt_epi64(a, b); }

// a & ~b.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i but_not(__m256i a, __m256i b) { return _mm256_andnot_si256(b, a); }

// Bit i: lane i of the condition `mask`.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline unsigned lane_bits(__m256i mask)
{
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(mask)));
}

// 0xFF in every byte of `word` that equals `byte`.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i byte_marks(__m256i word, char byte)
{
    return _mm256_cmpeq_epi8(word, bytes(byte));
}

// 0xFF in every byte of `word` that is a digit.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i digit_marks(__m256i word)
{
    const __m256i offset = _mm256_sub_epi8(word, bytes('0'));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(offset, bytes(9)), offset);
}

// For each lane of whole-byte masks: 8 times the number of marked bytes.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i marked_bits(__m256i marks)
{
    return _mm256_sad_epu8(_mm256_and_si256(marks, bytes(8)), _mm256_setzero_si256());
}

// For each lane of whole-byte masks: the bytes before its first unmarked one.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i leading_marked(__m256i marks)
{
    const __m256i others = ~marks;
    return but_not(_mm256_sub_epi64(others, lanes(1)), others);
}

// For each lane of whole-byte masks: every byte up to its last marked one.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i up_to_last(__m256i marks)
{
    marks = _mm256_or_si256(marks, _mm256_srli_epi64(marks, 8));
    marks = _mm256_or_si256(marks, _mm256_srli_epi64(marks, 16));
    return _mm256_or_si256(marks, _mm256_srli_epi64(marks, 32));
}

// For each lane of whole-byte masks: 8 times the index of its last marked
// byte; negative when none is.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i last_marked_bits(__m256i marks)
{
    return _mm256_sub_epi64(marked_bits(up_to_last(marks)), lanes(8));
}

// Whether each lane's character `c` (0 to 255) is among the characters whose
// bits are set in `set` (characters 0 to 63): shifts past 63 give 0.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i in_set(__m256i c, unsigned long long set)
{
    return _mm256_sub_epi64(_mm256_setzero_si256(), _mm256_and_si256(_mm256_srlv_epi64(lanes(static_cast<long long>(set)), c), lanes(1)));
}

// Which of `next` (a character in each lane) may follow a number: white
// space, ' ' or '\t' to '\r'.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i ends_word(__m256i next)
{
    return in_set(next, 1ULL << ' ' | 1ULL << '\t' | 1ULL << '\n' | 1ULL << '\v' | 1ULL << '\f' | 1ULL << '\r');
}

[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i is_digit(__m256i c) { return in_set(c, 0x3FFULL << '0'); }

// Lane i: the 8 characters at `offset` from words[i], then the next 8, for
// `words[0..3]`.
struct loaded {
    __m256i low;
    __m256i high;
};

[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline loaded load_four(const char* const* words, int offset = 0)
{
    const auto load = [offset](const char* p) SPARSIFY_AVX2_CODE {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + offset));
    };
    // Words 0 and 2 in one register, 1 and 3 in the other: their halves
    // interleave into lanes 0 to 3 in order.
    const __m256i even = _mm256_inserti128_si256(_mm256_castsi128_si256(load(words[0])), load(words[2]), 1);
    const __m256i odd = _mm256_inserti128_si256(_mm256_castsi128_si256(load(words[1])), load(words[3]), 1);
    return {_mm256_unpacklo_epi64(even, odd), _mm256_unpackhi_epi64(even, odd)};
}

// For decimals of 7 significant digits in 8 characters, the last a 5: whether
// the double nearest to each rounds up at 6 digits. The digits less the point,
// D, and 10^k, both exact doubles, give the nearest double q = D / 10^k in one
// correctly rounded division, the one the stream's reading gives; the fused
// q * 10^k - D is exact in sign, and tells on which side of the tie q lies.
// On the tie itself the even neighbour wins.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i tie_rounds_up(__m256i word, __m256i point_bits)
{
    // The digits less the point, then a 0 in the last byte: 10 * D.
    const __m256i before_point = _mm256_sub_epi64(_mm256_sllv_epi64(lanes(1), point_bits), lanes(1));
    const __m256i packed = _mm256_blendv_epi8(_mm256_srli_epi64(word, 8), word, before_point);
    const __m256i values = _mm256_and_si256(_mm256_sub_epi8(packed, bytes('0')), lanes(0x00FFFFFFFFFFFFFF));
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi16(0x010A));   // 10 * first + second
    const __m256i quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));  // 100 * first + second
    const __m256i digits = _mm256_add_epi64(_mm256_mul_epu32(quads, lanes(10000)), _mm256_srli_epi64(quads, 32));
    // Integers below 2^52 become doubles through the bits of 2^52 + n.
    const __m256i two_52_bits = lanes(0x4330000000000000);
    const __m256d two_52 = _mm256_castsi256_pd(two_52_bits);
    const __m256d value = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(digits, two_52_bits)), two_52);
    // 10^k, k = 8 less the point's place, from a table of 32-bit integers.
    const __m256i powers = _mm256_setr_epi32(1, 10, 100, 1000, 10000, 100000, 1000000, 10000000);
    const __m256i power = _mm256_and_si256(
        _mm256_permutevar8x32_epi32(powers, _mm256_sub_epi64(lanes(8), _mm256_srli_epi64(point_bits, 3))), lanes(0xFFFFFFFF));
    const __m256d scale = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(power, two_52_bits)), two_52);
    const __m256d nearest = _mm256_div_pd(value, scale);
    const __m256d side = _mm256_fmsub_pd(nearest, scale, value);
    // The last digit kept: before the point when the point is 7th.
    const __m256i kept_bits = _mm256_blendv_epi8(lanes(48), lanes(40), equal(point_bits, lanes(48)));
    const __m256i odd = _mm256_sub_epi64(_mm256_setzero_si256(), _mm256_and_si256(_mm256_srlv_epi64(word, kept_bits), lanes(1)));
    const __m256d zero = _mm256_setzero_pd();
    return _mm256_or_si256(_mm256_castpd_si256(_mm256_cmp_pd(side, zero, _CMP_GT_OQ)),
                           _mm256_and_si256(odd, _mm256_castpd_si256(_mm256_cmp_pd(side, zero, _CMP_EQ_OQ))));
}

// For each lane: 8 times the number of digits before its first other
// character.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i digit_run_bits(__m256i chars)
{
    return marked_bits(leading_marked(digit_marks(chars)));
}

// For decimals whose first 8 characters after the sign hold 7 significant
// digits and a point, and that go on with digits (as "%.17g" writes them):
// whether the digits after those 8 number at most 10 (17 significant digits
// in all, as on the text path) and are followed by a space or a line break,
// and the 7th and 8th digits are not near a half ("...49", "...50"), where
// the double's rounding error could decide. Beyond 15 digits that error is
// under 12 units of the 17th digit, far less than one unit of the 8th.
//   after: the 8 characters after the first 8, less the last of them when
//   there is a sign; dropped: the 7th significant digit.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i longer_decimals_ok(const char* const* words, __m256i sign_bits,
                                                                          __m256i after, __m256i dropped)
{
    const __m256i far = load_four(words, 16).low;
    const __m256i second = _mm256_or_si256(after, _mm256_sllv_epi64(far, _mm256_sub_epi64(lanes(64), sign_bits)));
    const __m256i third = _mm256_srlv_epi64(far, sign_bits);
    const __m256i second_bits = digit_run_bits(second);
    const __m256i third_bits = digit_run_bits(third);
    const __m256i into_third = equal(second_bits, lanes(64));
    const __m256i tail_bits = _mm256_add_epi64(second_bits, _mm256_and_si256(into_third, third_bits));
    const __m256i next = _mm256_and_si256(
        _mm256_blendv_epi8(_mm256_srlv_epi64(second, second_bits), _mm256_srlv_epi64(third, third_bits), into_third), lanes(0xFF));
    const __m256i following = _mm256_and_si256(second, lanes(0xFF));
    const __m256i near_half = _mm256_or_si256(_mm256_and_si256(equal(dropped, lanes('5')), equal(following, lanes('0'))),
                                              _mm256_and_si256(equal(dropped, lanes('4')), equal(following, lanes('9'))));
    return but_not(but_not(ends_word(next), greater(tail_bits, lanes(80))), near_half);
}

// Puts the results of 4 words into lanes `first` to `first + 3`.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline void store(short_numbers& result, int first, __m256i text, __m256i written_bits,
                                                             __m256i negative, __m256i settled)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(result.text + first), text);
    // Each lane's count to byte 0 or 1 of its 128-bit half, then the halves
    // side by side: the upper half's counts go to bytes 2 and 3.
    const __m256i counts = _mm256_shuffle_epi8(_mm256_srli_epi64(written_bits, 3),
                                               _mm256_setr_epi8(0, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                                -1, -1, 0, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const int four = _mm_cvtsi128_si32(_mm_or_si128(_mm256_castsi256_si128(counts), _mm256_extracti128_si256(counts, 1)));
    std::memcpy(result.written + first, &four, 4);
    result.negative |= lane_bits(negative) << first;
    result.settled |= lane_bits(settled) << first;
}

// Converts `words[0..3]`; the results go to lanes `first` to `first + 3`.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline void convert_four(const char* const* words, short_numbers& result, int first)
{
    // Lane i: the first 8 characters of word i, then the next 8; then the
    // same after its sign.
    const loaded text16 = load_four(words);
    const __m256i low = text16.low;
    const __m256i high = text16.high;
    const __m256i first_char = _mm256_and_si256(low, lanes(0xFF));
    const __m256i negative = equal(first_char, lanes('-'));
    const __m256i sign = _mm256_or_si256(negative, equal(first_char, lanes('+')));
    const __m256i sign_bits = _mm256_and_si256(sign, lanes(8));
    const __m256i word = _mm256_or_si256(_mm256_srlv_epi64(low, sign_bits), _mm256_sllv_epi64(high, _mm256_sub_epi64(lanes(64), sign_bits)));
    const __m256i after = _mm256_srlv_epi64(high, sign_bits);

    // The number's characters: digits, and points among them.
    const __m256i dots = byte_marks(word, '.');
    const __m256i in_number = leading_marked(_mm256_or_si256(digit_marks(word), dots));
    const __m256i length_bits = marked_bits(in_number);
    const __m256i next = _mm256_and_si256(
        _mm256_or_si256(_mm256_srlv_epi64(word, length_bits), _mm256_sllv_epi64(after, _mm256_sub_epi64(lanes(64), length_bits))),
        lanes(0xFF));
    const __m256i ok = but_not(ends_word(next), is_zero(length_bits));
    // Numbers that go on past 8 characters with a digit.
    const __m256i full = equal(length_bits, lanes(64));
    const __m256i longer = _mm256_and_si256(full, is_digit(next));

    // Integers: up to 6 digits, no leading zero, copied.
    const __m256i leading_zero = equal(_mm256_and_si256(word, lanes(0xFF)), lanes('0'));
    const __m256i integer_ok =
        but_not(_mm256_or_si256(~leading_zero, equal(length_bits, lanes(8))), greater(length_bits, lanes(48)));
    if (_mm256_testz_si256(dots, dots)) {  // no point in any lane: integers alone, as in tables of counts
        store(result, first, word, length_bits, negative, _mm256_and_si256(ok, integer_ok));
        return;
    }

    const __m256i point_bytes = _mm256_and_si256(dots, in_number);
    const __m256i dotted = ~is_zero(point_bytes);
    // The sum of the points' places: the place of the one point, which is
    // all that counts below.
    const __m256i point_bits =
        _mm256_sad_epu8(_mm256_and_si256(point_bytes, _mm256_set1_epi64x(0x3830282018100800)), _mm256_setzero_si256());

    // Decimals: one point, with digits on both sides; "0.0001" at the least.
    const __m256i point_high = _mm256_and_si256(point_bytes, lanes(static_cast<long long>(0x8080808080808080)));
    const __m256i one_point = is_zero(_mm256_and_si256(point_high, _mm256_sub_epi64(point_high, lanes(1))));
    const __m256i significant = _mm256_and_si256(but_not(in_number, byte_marks(word, '0')),
                                                 lanes(static_cast<long long>(0xFFFFFFFFFFFF0000)));
    const __m256i small_ok =
        _mm256_or_si256(is_zero(significant), ~is_zero(_mm256_and_si256(significant, lanes(0x0000FFFFFFFF0000))));
    const __m256i point_ok = equal(point_bits, lanes(8));
    __m256i decimal_ok = _mm256_and_si256(_mm256_and_si256(one_point, greater(point_bits, lanes(7))),
                                          _mm256_and_si256(greater(length_bits, _mm256_add_epi64(point_bits, lanes(8))),
                                                           _mm256_or_si256(~leading_zero, _mm256_and_si256(point_ok, small_ok))));

    // Seven significant digits in 8 characters: the 7th decides; a 5 that
    // ends the number is a tie, decided by the double.
    const __m256i rounds = but_not(_mm256_and_si256(dotted, full), leading_zero);
    const __m256i dropped = _mm256_srli_epi64(word, 56);
    const __m256i five = equal(dropped, lanes('5'));
    const __m256i ties = but_not(_mm256_and_si256(rounds, five), longer);
    __m256i round_up = _mm256_and_si256(rounds, _mm256_or_si256(greater(dropped, lanes('5')), _mm256_and_si256(five, longer)));
    // A tie in one number of ten, at most: the double's work only then.
    if (!_mm256_testz_si256(ties, ties)) round_up = _mm256_or_si256(round_up, _mm256_and_si256(ties, tie_rounds_up(word, point_bits)));
    const __m256i longer_ok =
        _mm256_testz_si256(longer, longer) ? _mm256_setzero_si256() : longer_decimals_ok(words, sign_bits, after, dropped);
    const __m256i kept = but_not(in_number, _mm256_and_si256(rounds, lanes(static_cast<long long>(0xFF00000000000000))));

    // Rounding up: the last digit that is not a 9 goes up by one, and the
    // nines after it become zeros.
    const __m256i nines = byte_marks(word, '9');
    const __m256i raised = but_not(kept, _mm256_or_si256(nines, dots));
    decimal_ok = but_not(decimal_ok, _mm256_and_si256(round_up, is_zero(raised)));
    const __m256i up_to_raised = up_to_last(raised);
    const __m256i carried = but_not(kept, up_to_raised);
    const __m256i cleared = _mm256_and_si256(_mm256_and_si256(carried, nines), bytes(9));
    const __m256i raised_one = _mm256_and_si256(but_not(up_to_raised, _mm256_srli_epi64(up_to_raised, 8)), bytes(1));
    const __m256i text = _mm256_add_epi64(_mm256_sub_epi64(word, _mm256_and_si256(round_up, cleared)),
                                          _mm256_and_si256(round_up, raised_one));

    // The fraction loses its trailing zeros, and the point with them.
    const __m256i last_bits = last_marked_bits(but_not(kept, byte_marks(text, '0')));
    const __m256i point_last = equal(last_bits, point_bits);
    const __m256i decimal_written = _mm256_add_epi64(last_bits, but_not(lanes(8), point_last));
    const __m256i written_bits = _mm256_blendv_epi8(length_bits, decimal_written, dotted);

    const __m256i settled = _mm256_or_si256(
        _mm256_and_si256(ok, _mm256_or_si256(_mm256_and_si256(dotted, decimal_ok), but_not(integer_ok, dotted))),
        _mm256_and_si256(longer_ok, _mm256_and_si256(rounds, decimal_ok)));
    store(result, first, text, written_bits, negative, settled);
}

}  // namespace

SPARSIFY_AVX2_CODE window_marks find_breaks(const char* window)
{
    // A byte is white space when it equals the entry its low 4 bits pick:
    // ' ' for 0, itself for '\t' to '\r', 0x80 (no byte below 0x80) for the
    // rest; bytes from 0x80 pick 0.
    const __m256i blank_table = _mm256_setr_epi8(' ', -128, -128, -128, -128, -128, -128, -128, -128, '\t', '\n', '\v', '\f', '\r', -128, -128,
                                                 ' ', -128, -128, -128, -128, -128, -128, -128, -128, '\t', '\n', '\v', '\f', '\r', -128, -128);
    const auto marks = [&blank_table](const char* p) SPARSIFY_AVX2_CODE {
        const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const auto blanks = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(blank_table, chars), chars)));
        const auto breaks = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chars, _mm256_set1_epi8('\n'))));
        return window_marks{blanks, breaks};
    };
    const window_marks front = marks(window);
    const window_marks back = marks(window + 32);
    return {front.blanks | back.blanks << 32, front.breaks | back.breaks << 32};
}

SPARSIFY_AVX2_CODE void convert_short_numbers(const char* const* words, int count, short_numbers& result)
{
    result.negative = 0;
    result.settled = 0;
    // One call for several groups, so that the constants are loaded once.
    for (int first = 0; first < count; first += 8) {
        convert_four(words + first, result, first);
        convert_four(words + first + 4, result, first + 4);
    }
    if (count < max_short_numbers) result.settled &= (std::uint32_t{1} << count) - 1;
}

}  // namespace sparsify::avx2

#endif
