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

#include "digit_number.hpp"

#if defined(SPARSIFY_AVX2)

#include <immintrin.h>

#define SPARSIFY_AVX2_CODE __attribute__((target("avx2,fma")))

namespace sparsify::avx2 {

bool available()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("popcnt");
}

namespace {

[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i lanes(long long value) { return _mm256_set1_epi64x(value); }

[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i bytes(char value) { return _mm256_set1_epi8(value); }

SPARSIFY_AVX2_CODE constexpr __m256i lane_constant(unsigned long long value)
{
    const auto v = static_cast<long long>(value);
    return __m256i{v, v, v, v};
}

SPARSIFY_AVX2_CODE constexpr __m256i byte_constant(unsigned char value) { return lane_constant(0x0101010101010101ULL * value); }

// A byte shuffle, the same in both halves: byte i of the lane from `low`'s
// byte i, of the other from `high`'s.
SPARSIFY_AVX2_CODE constexpr __m256i shuffle_constant(unsigned long long low, unsigned long long high)
{
    return __m256i{static_cast<long long>(low), static_cast<long long>(high), static_cast<long long>(low), static_cast<long long>(high)};
}

constexpr unsigned long long blank_set = 1ULL << ' ' | 1ULL << '\t' | 1ULL << '\n' | 1ULL << '\v' | 1ULL << '\f' | 1ULL << '\r';

// The constants of the common path, read through `k()`.
struct constants {
    __m256i minus = byte_constant('-');
    __m256i plus = byte_constant('+');
    __m256i point = byte_constant('.');
    __m256i zero_char = byte_constant('0');
    __m256i nine = byte_constant(9);
    __m256i byte_eights = byte_constant(8);
    __m256i bias = byte_constant(0xC6);        // '0' to '9' become 0xF6 to 0xFF
    __m256i biased_zero = byte_constant(0xF6);
    __m256i reverse = shuffle_constant(0x0001020304050607, 0x08090A0B0C0D0E0F);
    __m256i eight = lane_constant(8);
    __m256i sixty_four = lane_constant(64);
    __m256i low_byte = lane_constant(0xFF);
    __m256i last_byte = lane_constant(0xFF00000000000000);
    __m256i one = lane_constant(1);
    __m256i blanks = lane_constant(blank_set);
    __m256i digits = lane_constant(0x3FFULL << '0');
    __m256i lane_zero_char = lane_constant('0');
    __m256i lane_five_char = lane_constant('5');
    __m256i fifty_six = lane_constant(56);
    __m256i forty = lane_constant(40);
    __m256i point_places = lane_constant(0xB8B0A8A098908880);  // 128 + 8 i in byte i
    __m256i point_offset = lane_constant(128);
    __m256i seven = lane_constant(7);
    __m256i after_two = lane_constant(0xFFFFFFFFFFFF0000);
    __m256i third_to_sixth = lane_constant(0x0000FFFFFFFF0000);
    __m256i second_byte_one = lane_constant(0x100);
    __m256i eighty = lane_constant(80);
    __m256i below_half_first = lane_constant(below_half[0]);   // near_half (digit_number.hpp)
    __m256i below_half_second = lane_constant(below_half[1]);
    __m256i above_half_first = lane_constant(above_half[0]);
    __m256i above_half_second = lane_constant(above_half[1]);
};

constexpr constants kernel_constants;

// The constants, through a pointer that the compiler cannot see into, so
// that each use reads its constant as a memory operand of the instruction.
// With 16 vector registers too few to hold them all, GCC would otherwise
// build a constant anew from an immediate at each use, with up to three
// instructions, or keep copies of them on the stack.
[[gnu::always_inline]] inline const constants& k()
{
    const constants* hidden = &kernel_constants;
    asm("" : "+r"(hidden));
    return *hidden;
}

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

// 0xFF in every byte where `a` and `b` agree.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i same_bytes(__m256i a, __m256i b) { return _mm256_cmpeq_epi8(a, b); }

// 0xFF in every byte of `word` that is a digit.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i digit_marks(__m256i word)
{
    const __m256i offset = _mm256_sub_epi8(word, k().zero_char);
    return _mm256_cmpeq_epi8(_mm256_min_epu8(offset, k().nine), offset);
}

// For each lane of whole-byte masks: 8 times the number of marked bytes.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i marked_bits(__m256i marks)
{
    return _mm256_sad_epu8(_mm256_and_si256(marks, k().byte_eights), _mm256_setzero_si256());
}

// For each lane of whole-byte masks: the bytes before its first unmarked one.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i leading_marked(__m256i marks)
{
    const __m256i others = ~marks;
    return but_not(_mm256_add_epi64(others, _mm256_set1_epi64x(-1)), others);
}

// Whether each lane's character `c` (0 to 255) is among the characters whose
// bits are set in `set`'s lanes (characters 0 to 63): shifts past 63 give 0.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i in_set(__m256i c, __m256i set)
{
    return _mm256_sub_epi64(_mm256_setzero_si256(), _mm256_and_si256(_mm256_srlv_epi64(set, c), k().one));
}

// Which of `next` (a character in each lane) may follow a number: white
// space, ' ' or '\t' to '\r'.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i ends_word(__m256i next) { return in_set(next, k().blanks); }

[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i is_digit(__m256i c) { return in_set(c, k().digits); }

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
// and the 7th and 8th digits are not near a half (`near_half`).
//   after: the 8 characters after the first 8, less the last of them when
//   there is a sign; dropped: the 7th significant digit.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline __m256i longer_decimals_ok(const char* const* words, __m256i sign_bits,
                                                                          __m256i after, __m256i dropped)
{
    const __m256i far = load_four(words, 16).low;
    const __m256i second = _mm256_or_si256(after, _mm256_sllv_epi64(far, _mm256_sub_epi64(k().sixty_four, sign_bits)));
    const __m256i third = _mm256_srlv_epi64(far, sign_bits);
    const __m256i second_bits = digit_run_bits(second);
    const __m256i third_bits = digit_run_bits(third);
    const __m256i into_third = equal(second_bits, k().sixty_four);
    const __m256i tail_bits = _mm256_add_epi64(second_bits, _mm256_and_si256(into_third, third_bits));
    const __m256i next = _mm256_and_si256(
        _mm256_blendv_epi8(_mm256_srlv_epi64(second, second_bits), _mm256_srlv_epi64(third, third_bits), into_third), k().low_byte);
    const __m256i following = _mm256_and_si256(second, k().low_byte);
    // `near_half` (digit_number.hpp), lane by lane.
    const __m256i near_half =
        _mm256_or_si256(_mm256_and_si256(equal(dropped, k().above_half_first), equal(following, k().above_half_second)),
                        _mm256_and_si256(equal(dropped, k().below_half_first), equal(following, k().below_half_second)));
    return but_not(but_not(ends_word(next), greater(tail_bits, k().eighty)), near_half);
}

// What `convert_four` gives besides the texts: kept in registers, where
// fields of `short_numbers` would be reloaded after every store of a text.
struct four_numbers {
    __m256i written_bits;  // 8 times the length of each text
    unsigned negative;     // bit i: number i has a '-' first
    unsigned settled;      // bit i: number i was converted
};

// Stores the texts of 4 words to lanes `first` to `first + 3`.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline four_numbers store(short_numbers& result, int first, __m256i text,
                                                                     __m256i written_bits, unsigned negative, __m256i settled)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(result.text + first), text);
    return {written_bits, negative, lane_bits(settled)};
}

// The lengths of words `first` to `first + 7`, 8 times each in the lanes
// of `front` and `back`.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline void store_written(short_numbers& result, int first, __m256i front, __m256i back)
{
    // Lane i: word i's count in byte 0, word i + 4's in byte 4; then lanes
    // 0 and 1 to bytes 0, 1, 4 and 5 of the lower half, lanes 2 and 3 to
    // bytes 2, 3, 6 and 7 of the upper one.
    const __m256i both = _mm256_srli_epi64(_mm256_or_si256(front, _mm256_slli_epi64(back, 32)), 3);
    const __m256i counts = _mm256_shuffle_epi8(both, _mm256_setr_epi8(0, 8, -1, -1, 4, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                                      -1, -1, 0, 8, -1, -1, 4, 12, -1, -1, -1, -1, -1, -1, -1, -1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(result.written + first),
                     _mm_or_si128(_mm256_castsi256_si128(counts), _mm256_extracti128_si256(counts, 1)));
}

// Converts `words[0..3]`; their texts go to lanes `first` to `first + 3`.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline four_numbers convert_four(const char* const* words, short_numbers& result, int first)
{
    const __m256i zero = _mm256_setzero_si256();
    // Lane i: the first 8 characters of word i, then the next 8; then the
    // same after its sign.
    const loaded text16 = load_four(words);
    const __m256i minus = same_bytes(text16.low, k().minus);
    const __m256i sign_bits = _mm256_and_si256(_mm256_or_si256(minus, same_bytes(text16.low, k().plus)), k().eight);
    const unsigned negative = lane_bits(_mm256_slli_epi64(minus, 56));
    const __m256i word = _mm256_or_si256(_mm256_srlv_epi64(text16.low, sign_bits),
                                         _mm256_sllv_epi64(text16.high, _mm256_sub_epi64(k().sixty_four, sign_bits)));
    const __m256i after = _mm256_srlv_epi64(text16.high, sign_bits);

    // The number's characters: digits, and points among them; then the
    // character after them, in `after` when they fill all 8.
    const __m256i dots = same_bytes(word, k().point);
    const __m256i in_number = leading_marked(_mm256_or_si256(digit_marks(word), dots));
    const __m256i length_bits = marked_bits(in_number);
    const __m256i full = equal(length_bits, k().sixty_four);
    const __m256i next =
        _mm256_and_si256(_mm256_or_si256(_mm256_srlv_epi64(word, length_bits), _mm256_and_si256(full, after)), k().low_byte);
    const __m256i ends = ends_word(next);
    // Numbers that go on past 8 characters with a digit.
    const __m256i longer = _mm256_and_si256(full, is_digit(next));

    // Integers: 1 to 6 digits, no leading zero but in "0" itself; copied.
    const __m256i leading_zero = equal(_mm256_and_si256(word, k().low_byte), k().lane_zero_char);
    const __m256i integer_limit = _mm256_sub_epi64(k().fifty_six, _mm256_and_si256(leading_zero, k().forty));
    const __m256i integer_ok =
        _mm256_and_si256(ends, _mm256_and_si256(greater(length_bits, zero), greater(integer_limit, length_bits)));
    const __m256i point_bytes = _mm256_and_si256(dots, in_number);
    if (_mm256_testz_si256(point_bytes, point_bytes)) {  // no decimal among the four, as in tables of counts
        return store(result, first, word, length_bits, negative, integer_ok);
    }

    // 128 and 8 times the place of each point: one point sums to 128 to 184,
    // two or more to 256 and beyond.
    const __m256i point_sum = _mm256_sad_epu8(_mm256_and_si256(point_bytes, k().point_places), zero);
    const __m256i undotted = is_zero(point_sum);
    const __m256i point_bits = _mm256_sub_epi64(point_sum, k().point_offset);

    // Decimals: one point, with digits on both sides; "0.0001" at the least.
    const __m256i shape_ok =
        _mm256_and_si256(greater(point_bits, k().seven), greater(length_bits, _mm256_add_epi64(point_bits, k().eight)));
    const __m256i significant = _mm256_and_si256(but_not(in_number, same_bytes(word, k().zero_char)), k().after_two);
    const __m256i small_ok =
        _mm256_or_si256(is_zero(significant), ~is_zero(_mm256_and_si256(significant, k().third_to_sixth)));
    __m256i decimal_ok = but_not(shape_ok, but_not(leading_zero, _mm256_and_si256(equal(point_bits, k().eight), small_ok)));

    // Seven significant digits in 8 characters: the 7th decides; a 5 that
    // ends the number is a tie, decided by the double.
    const __m256i rounds = but_not(full, leading_zero);
    const __m256i dropped = _mm256_srli_epi64(word, 56);
    // Above a 5, or at a 5 with more digits after: up.
    __m256i round_up = _mm256_and_si256(rounds, greater(_mm256_sub_epi64(dropped, longer), k().lane_five_char));
    const __m256i ties = but_not(_mm256_and_si256(rounds, equal(dropped, k().lane_five_char)), longer);
    // A tie in one number of ten, at most: the double's work only then.
    if (!_mm256_testz_si256(ties, ties)) round_up = _mm256_or_si256(round_up, _mm256_and_si256(ties, tie_rounds_up(word, point_bits)));
    const __m256i longer_ok =
        _mm256_testz_si256(longer, longer) ? zero : longer_decimals_ok(words, sign_bits, after, dropped);

    // Rounding up, on the characters in reverse order: as 0xF6 to 0xFF for
    // the digits and 0xFF for the point, one added to the last digit kept
    // carries through the nines and the point to the digit it raises. The
    // nines it passed are 0x00, back to '0' with the others; a carry out of
    // the first digit would need one digit more.
    const __m256i reversed = _mm256_shuffle_epi8(word, k().reverse);
    const __m256i points = same_bytes(reversed, k().point);
    const __m256i biased = _mm256_or_si256(_mm256_add_epi8(reversed, k().bias), points);
    const __m256i sum = _mm256_add_epi64(biased, _mm256_and_si256(round_up, k().second_byte_one));
    decimal_ok = but_not(decimal_ok, _mm256_and_si256(round_up, is_zero(_mm256_srli_epi64(sum, 8))));
    const __m256i rounded = _mm256_blendv_epi8(_mm256_sub_epi8(_mm256_max_epu8(sum, k().biased_zero), k().bias), reversed, points);

    // The fraction loses its trailing zeros, and the point with them: in
    // reverse order, the last digit kept that is not a 0 is the first.
    const __m256i kept = but_not(in_number, _mm256_and_si256(rounds, k().last_byte));
    const __m256i nonzero = but_not(_mm256_shuffle_epi8(kept, k().reverse), same_bytes(rounded, k().zero_char));
    const __m256i last_bits = _mm256_sub_epi64(k().fifty_six, marked_bits(leading_marked(~nonzero)));
    const __m256i point_last = equal(last_bits, point_bits);
    const __m256i decimal_written = _mm256_add_epi64(last_bits, but_not(k().eight, point_last));
    const __m256i written_bits = _mm256_blendv_epi8(decimal_written, length_bits, undotted);

    const __m256i settled = _mm256_or_si256(
        _mm256_and_si256(decimal_ok, _mm256_or_si256(ends, _mm256_and_si256(longer_ok, rounds))), _mm256_and_si256(integer_ok, undotted));
    return store(result, first, _mm256_shuffle_epi8(rounded, k().reverse), written_bits, negative, settled);
}

// The marks of the 64 bytes at `window`.
[[gnu::always_inline]] SPARSIFY_AVX2_CODE inline window_marks find_marks(const char* window)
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

}  // namespace

// The word search runs here, with the population count of every processor
// that has AVX2, instead of the portable form of the shared code.
#define SPARSIFY_AVX2_SCAN __attribute__((target("avx2,fma,popcnt")))

SPARSIFY_AVX2_SCAN int find_words(word_scan& scan, const char* last, const char** words, int wanted)
{
    return scan_words(scan, last, words, wanted, [](const char* window) SPARSIFY_AVX2_SCAN { return find_marks(window); },
                      [](const char** next, const char* window, std::uint64_t events) SPARSIFY_AVX2_SCAN {
                          store_positions(next, window, events);
                      });
}

SPARSIFY_AVX2_CODE void convert_short_numbers(const char* const* words, int count, short_numbers& result)
{
    std::uint32_t negative = 0;
    std::uint32_t settled = 0;
    for (int first = 0; first < count; first += 8) {
        const four_numbers front = convert_four(words + first, result, first);
        const four_numbers back = convert_four(words + first + 4, result, first + 4);
        store_written(result, first, front.written_bits, back.written_bits);
        negative |= (front.negative | back.negative << 4) << first;
        settled |= (front.settled | back.settled << 4) << first;
    }
    result.negative = negative;
    result.settled = count < max_short_numbers ? settled & ((std::uint32_t{1} << count) - 1) : settled;
}

}  // namespace sparsify::avx2

#endif
