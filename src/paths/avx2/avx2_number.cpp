// The vector path for x86-64 processors with AVX2 and FMA, under the
// contract of vector_number.hpp: it settles the same words as the AVX-512
// path, and the same bytes.
//
// It supplies the operations of the shared kernel (generic_number.hpp) and
// runs it four words at a time, twice per group of eight. AVX2 has no mask
// registers and no per-lane leading zero count: a lane's conditions are
// lanes of all ones, a byte's place comes from sums of bytes, and the carry
// through nines runs as an addition on the bytes in reverse order.

#include "paths/avx2/avx2_path.hpp"
#include "paths/vector_number.hpp"

#include "paths/field_scan.hpp"

#include "numbers/digit_number.hpp"

#include <cstdint>

#if defined(SPARSIFY_AVX2)

#include <immintrin.h>

namespace sparsify::avx2 {

// Before the region: it runs on every processor.
bool available()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("popcnt");
}

}  // namespace sparsify::avx2

// The rest is AVX2 code, and every header is included above.
#include "paths/avx2/avx2_begin.hpp"

namespace sparsify::avx2 {
namespace {

[[gnu::always_inline]] inline __m256i lanes(long long value) { return _mm256_set1_epi64x(value); }

// The kernel's three kinds of value, each a vector type of its own over one
// AVX2 register, as simdjson's simd8<T> tells its kinds apart: a lane's
// condition taken for a byte's mark, or either taken for a number, does not
// compile under GCC (clang converts between integer vectors of one size, and
// the GCC build catches what it lets through). Vector types, not structs
// around a register: GCC 12 leaves a const struct local in memory, and
// schedules the kernel worse around it.
using vec = __m256i;                                                     // four lanes of 64 bits
typedef unsigned long long lane_mask __attribute__((vector_size(32)));  // all ones in a lane where the condition holds
typedef unsigned char byte_mask __attribute__((vector_size(32)));       // 0xFF in each marked byte

constexpr vec lane_constant(unsigned long long value)
{
    const auto v = static_cast<long long>(value);
    return vec{v, v, v, v};
}

constexpr vec byte_constant(unsigned char value) { return lane_constant(0x0101010101010101ULL * value); }

// A byte shuffle, the same in both halves: byte i of the lane from `low`'s
// byte i, of the other from `high`'s.
constexpr vec shuffle_constant(unsigned long long low, unsigned long long high)
{
    return vec{static_cast<long long>(low), static_cast<long long>(high), static_cast<long long>(low), static_cast<long long>(high)};
}

#include "paths/generic/generic_constants.hpp"

// The constants, read through `k()`.
struct constants : shared_constants {
    vec minus = byte_constant('-');
    vec plus = byte_constant('+');
    vec nine = byte_constant(9);
    vec byte_eights = byte_constant(8);
    vec bias = byte_constant(0xC6);  // '0' to '9' become 0xF6 to 0xFF
    vec biased_zero = byte_constant(0xF6);
    vec reverse = shuffle_constant(0x0001020304050607, 0x08090A0B0C0D0E0F);
    vec second_byte_one = lane_constant(0x100);
};

constexpr constants kernel_constants;

[[gnu::always_inline]] inline const constants& k() { return hidden(kernel_constants); }

#define SPARSIFY_KERNEL [[gnu::always_inline]] inline

// Lane i: the 8 characters at `offset` from words[i], then the next 8, for
// `words[0..3]`.
SPARSIFY_KERNEL loaded load_words(const char* const* words, int offset)
{
    const auto load = [offset](const char* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + offset));
    };
    // Words 0 and 2 in one register, 1 and 3 in the other: their halves
    // interleave into lanes 0 to 3 in order.
    const vec even = _mm256_inserti128_si256(_mm256_castsi128_si256(load(words[0])), load(words[2]), 1);
    const vec odd = _mm256_inserti128_si256(_mm256_castsi128_si256(load(words[1])), load(words[3]), 1);
    return {_mm256_unpacklo_epi64(even, odd), _mm256_unpackhi_epi64(even, odd)};
}

// On whole bytes: only the first byte's mark reaches the lane constants.
SPARSIFY_KERNEL sign_read read_sign(vec low)
{
    const vec minus = _mm256_cmpeq_epi8(low, k().minus);
    const vec bits = (minus | _mm256_cmpeq_epi8(low, k().plus)) & k().eight;
    return {bits, static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_slli_epi64(minus, 56))))};
}

SPARSIFY_KERNEL vec shift_left(vec a, vec counts) { return _mm256_sllv_epi64(a, counts); }
SPARSIFY_KERNEL vec shift_right(vec a, vec counts) { return _mm256_srlv_epi64(a, counts); }
SPARSIFY_KERNEL vec shift_right(vec a, unsigned count) { return _mm256_srli_epi64(a, static_cast<int>(count)); }
SPARSIFY_KERNEL vec sub_bytes(vec a, vec b) { return _mm256_sub_epi8(a, b); }
SPARSIFY_KERNEL vec and_not(vec a, vec b) { return _mm256_andnot_si256(b, a); }
SPARSIFY_KERNEL lane_mask and_not(lane_mask a, lane_mask b) { return lane_mask(_mm256_andnot_si256(vec(b), vec(a))); }

SPARSIFY_KERNEL lane_mask equal(vec a, vec b) { return lane_mask(_mm256_cmpeq_epi64(a, b)); }
// a > b, both lanes of small enough magnitude to compare signed.
SPARSIFY_KERNEL lane_mask greater(vec a, vec b) { return lane_mask(_mm256_cmpgt_epi64(a, b)); }
SPARSIFY_KERNEL lane_mask is_zero(vec a) { return lane_mask(_mm256_cmpeq_epi64(a, _mm256_setzero_si256())); }
SPARSIFY_KERNEL lane_mask nonzero(vec a) { return ~is_zero(a); }
// Shifts past 63 give 0.
SPARSIFY_KERNEL lane_mask in_set(vec c, vec set) { return lane_mask(_mm256_setzero_si256() - (_mm256_srlv_epi64(set, c) & k().one)); }
SPARSIFY_KERNEL unsigned lane_bits(lane_mask m) { return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(vec(m)))); }
SPARSIFY_KERNEL bool all_zero(vec a) { return _mm256_testz_si256(a, a); }
SPARSIFY_KERNEL bool any(lane_mask m) { return !all_zero(vec(m)); }

SPARSIFY_KERNEL vec pick(lane_mask m, vec a, vec b) { return _mm256_blendv_epi8(b, a, vec(m)); }
SPARSIFY_KERNEL vec keep(lane_mask m, vec a) { return vec(m) & a; }
SPARSIFY_KERNEL vec clear(lane_mask m, vec a) { return _mm256_andnot_si256(vec(m), a); }
SPARSIFY_KERNEL vec plus_one(vec a, lane_mask m) { return a - vec(m); }
SPARSIFY_KERNEL vec blend_bytes(vec marks, vec a, vec b) { return _mm256_blendv_epi8(b, a, marks); }

SPARSIFY_KERNEL byte_mask bytes_equal(vec a, vec b) { return byte_mask(_mm256_cmpeq_epi8(a, b)); }
SPARSIFY_KERNEL byte_mask digit_bytes(vec a)
{
    const vec offset = _mm256_sub_epi8(a, k().zero_chars);
    return byte_mask(_mm256_cmpeq_epi8(_mm256_min_epu8(offset, k().nine), offset));
}
SPARSIFY_KERNEL vec keep_bytes(byte_mask marks, vec a) { return vec(marks) & a; }
SPARSIFY_KERNEL vec clear_bytes(byte_mask marks, vec a) { return _mm256_andnot_si256(vec(marks), a); }
SPARSIFY_KERNEL vec leading_run(byte_mask marks)
{
    const vec others = vec(~marks);
    return _mm256_andnot_si256(others, others + _mm256_set1_epi64x(-1));
}

// A byte's place from sums of bytes (vpsadbw), AVX2 having no per-lane
// leading zero count: a run from the lane's first byte has as many bytes as
// its 8-valued bytes sum to, over 8.
SPARSIFY_KERNEL vec byte_sum(vec a) { return _mm256_sad_epu8(a, _mm256_setzero_si256()); }
SPARSIFY_KERNEL vec run_bits(vec run) { return byte_sum(run & k().byte_eights); }

SPARSIFY_KERNEL vec decimal_value(vec digits)
{
    const vec pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));   // 10 * first + second
    const vec quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));  // 100 * first + second
    return _mm256_add_epi64(_mm256_mul_epu32(quads, lanes(10000)), _mm256_srli_epi64(quads, 32));
}

SPARSIFY_KERNEL tie_sides tie_side(vec digits, vec scale_exponent)
{
    // Integers below 2^52 become doubles through the bits of 2^52 + n.
    const vec two_52_bits = lanes(0x4330000000000000);
    const __m256d two_52 = _mm256_castsi256_pd(two_52_bits);
    const __m256d value = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(digits, two_52_bits)), two_52);
    // 10^k from a table of 32-bit integers.
    const vec powers = _mm256_setr_epi32(1, 10, 100, 1000, 10000, 100000, 1000000, 10000000);
    const vec power = _mm256_and_si256(_mm256_permutevar8x32_epi32(powers, scale_exponent), lanes(0xFFFFFFFF));
    const __m256d scale = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(power, two_52_bits)), two_52);
    const __m256d nearest = _mm256_div_pd(value, scale);
    const __m256d side = _mm256_fmsub_pd(nearest, scale, value);
    const __m256d zero = _mm256_setzero_pd();
    return {lane_mask(_mm256_castpd_si256(_mm256_cmp_pd(side, zero, _CMP_GT_OQ))), lane_mask(_mm256_castpd_si256(_mm256_cmp_pd(side, zero, _CMP_EQ_OQ)))};
}

// Rounding up, where `round_up`, of the digits `kept` in `word`, on the
// characters in reverse order: as 0xF6 to 0xFF for the digits and 0xFF for
// the point, one added to the last digit kept carries through the nines and
// the point to the digit it raises. The nines it passed are 0x00, back to
// '0' with the others. In reverse order too, the last character written
// (the last kept that is not a '0') is the first.
SPARSIFY_KERNEL rounded_text round_up_text(vec word, vec kept, lane_mask round_up)
{
    const auto& c = k();
    const vec reversed = _mm256_shuffle_epi8(word, c.reverse);
    const vec points = _mm256_cmpeq_epi8(reversed, c.points);
    const vec biased = _mm256_add_epi8(reversed, c.bias) | points;
    const vec sum = biased + keep(round_up, c.second_byte_one);
    const lane_mask carried_out = round_up & is_zero(_mm256_srli_epi64(sum, 8));
    const vec rounded = _mm256_blendv_epi8(_mm256_sub_epi8(_mm256_max_epu8(sum, c.biased_zero), c.bias), reversed, points);
    const vec nonzero = _mm256_andnot_si256(_mm256_cmpeq_epi8(rounded, c.zero_chars), _mm256_shuffle_epi8(kept, c.reverse));
    const vec last_bits = c.bits_in_seven_chars - run_bits(leading_run(~byte_mask(nonzero)));
    return {_mm256_shuffle_epi8(rounded, c.reverse), last_bits, carried_out};
}

#include "paths/generic/generic_number.hpp"

// The lengths of words `first` to `first + 7`, 8 times each in the lanes
// of `front` and `back`.
[[gnu::always_inline]] inline void store_written(short_numbers& result, int first, __m256i front, __m256i back)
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

// The words of a group four at a time.
SPARSIFY_KERNEL group_bits convert_group(const char* const* words, int first, short_numbers& result)
{
    const converted front = convert_lanes(words + first);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(result.text + first), front.text);
    const converted back = convert_lanes(words + first + 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(result.text + first + 4), back.text);
    store_written(result, first, front.written_bits, back.written_bits);
    return {front.negative | back.negative << 4, front.settled | back.settled << 4, front.breaks | back.breaks << 4};
}

#include "paths/generic/generic_batch.hpp"

// The marks of the 64 bytes at `window`.
[[gnu::always_inline]] inline window_marks find_marks(const char* window)
{
    // A byte is white space when it equals the entry its low 4 bits pick:
    // ' ' for 0, itself for '\t' to '\r', 0x80 (no byte below 0x80) for the
    // rest; bytes from 0x80 pick 0.
    const __m256i blank_table = _mm256_setr_epi8(' ', -128, -128, -128, -128, -128, -128, -128, -128, '\t', '\n', '\v', '\f', '\r', -128, -128,
                                                 ' ', -128, -128, -128, -128, -128, -128, -128, -128, '\t', '\n', '\v', '\f', '\r', -128, -128);
    const auto marks = [&blank_table](const char* p) {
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
int find_words(word_scan& scan, const char* last, const char** words, int wanted)
{
    return scan_words(scan, last, words, wanted, [](const char* window) { return find_marks(window); },
                      [](const char** next, const char* window, std::uint64_t events) { store_positions(next, window, events); });
}

// The bytes of the 64 at `window` that the search for fields tells apart,
// 32 at a time.
[[gnu::always_inline]] inline field_marks find_field_marks(const char* window, char delimiter)
{
    const auto half = [delimiter](const char* p) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const auto is = [&bytes](char c) {
            return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c)))));
        };
        const __m256i digit_bytes = _mm256_cmpeq_epi8(_mm256_max_epu8(_mm256_sub_epi8(bytes, _mm256_set1_epi8('0')), _mm256_set1_epi8(9)),
                                                      _mm256_set1_epi8(9));
        const auto digits = static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(digit_bytes)));
        return field_marks{is('"'), is(delimiter), is('\n'), is(' ') | is('\t'), is('\v') | is('\f'), is('\r'), digits, is('0'), is('.'),
                           is('+') | is('-')};
    };
    const field_marks low = half(window);
    const field_marks high = half(window + 32);
    return {low.quotes | high.quotes << 32,   low.delimiters | high.delimiters << 32, low.breaks | high.breaks << 32,
            low.blanks | high.blanks << 32,   low.others | high.others << 32,         low.returns | high.returns << 32,
            low.digits | high.digits << 32,   low.zeros | high.zeros << 32,           low.points | high.points << 32,
            low.signs | high.signs << 32};
}

// The bytes of a mask of 32 bits as bytes of all ones.
[[gnu::always_inline]] inline __m256i expand_bits(std::uint32_t bits)
{
    const __m256i spread = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)),
                                               _mm256_setr_epi64x(0, 0x0101010101010101, 0x0202020202020202, 0x0303030303030303));
    const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201));
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
}

// The 64 bytes at `window`, stored at `view` with ' ' and `glue` in place.
[[gnu::always_inline]] inline void store_view(const char* window, char* view, std::uint64_t spaces, std::uint64_t glued)
{
    for (int half = 0; half < 2; ++half) {
        __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + 32 * half));
        if (static_cast<std::uint32_t>((spaces | glued) >> (32 * half)) != 0) {
            bytes = _mm256_blendv_epi8(bytes, _mm256_set1_epi8(' '), expand_bits(static_cast<std::uint32_t>(spaces >> (32 * half))));
            bytes = _mm256_blendv_epi8(bytes, _mm256_set1_epi8(glue), expand_bits(static_cast<std::uint32_t>(glued >> (32 * half))));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(view + 32 * half), bytes);
    }
}

int find_fields(field_scan& scan, const char* last, const char** fields, int wanted)
{
    return scan_fields_as_asked(
        scan, last, fields, wanted, [](const char* window, char delimiter) { return find_field_marks(window, delimiter); },
        [](const char* window, char* view, std::uint64_t spaces, std::uint64_t glued) { store_view(window, view, spaces, glued); },
        [](const char** next, const char* window, std::uint64_t events) { store_positions(next, window, events); });
}

void convert_short_numbers(const char* const* words, int count, short_numbers& result) { convert_groups(words, count, result); }

}  // namespace sparsify::avx2

#include "paths/avx2/avx2_end.hpp"

#endif
