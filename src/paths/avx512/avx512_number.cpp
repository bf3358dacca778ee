// The vector path for x86-64 processors with AVX-512 (F, BW and CD), under
// the contract of vector_number.hpp.
//
// It supplies the operations of the shared kernel (generic_number.hpp) and
// runs it eight words at a time: lane conditions in mask registers, a byte's
// place from a lane's leading zero count, and the carry through nines found
// by that count on the digits that are not nines.

#include "paths/avx512/avx512_intrinsics.hpp"
#include "paths/avx512/avx512_path.hpp"
#include "paths/field_scan.hpp"
#include "paths/vector_number.hpp"
#include "numbers/digit_number.hpp"

#include <bit>
#include <cstdint>

#if defined(SPARSIFY_AVX512)

namespace sparsify::avx512 {

// Before the region: it runs on every processor.
bool available()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("popcnt");
}

}  // namespace sparsify::avx512

// The rest is AVX-512 code, and every header is included above.
#include "paths/avx512/avx512_begin.hpp"

namespace sparsify::avx512 {
namespace {

[[gnu::always_inline]] inline __m512i lanes(long long value) { return _mm512_set1_epi64(value); }

using vec = __m512i;
using lane_mask = __mmask8;
using byte_mask = __mmask64;

constexpr vec lane_constant(unsigned long long value)
{
    const auto v = static_cast<long long>(value);
    return vec{v, v, v, v, v, v, v, v};
}

constexpr vec byte_constant(unsigned char value) { return lane_constant(0x0101010101010101ULL * value); }

#include "paths/generic/generic_constants.hpp"

// The constants, read through `k()`.
struct constants : shared_constants {
    vec minus = lane_constant('-');
    vec plus = lane_constant('+');
    vec nines = byte_constant('9');
    vec nine_bits = byte_constant(9);  // '9' less '0'
};

constexpr constants kernel_constants;

[[gnu::always_inline]] inline const constants& k() { return hidden(kernel_constants); }

#define SPARSIFY_KERNEL [[gnu::always_inline]] inline

// The 16 characters at `offset` from each of `words[0..3]`, one 128-bit lane
// each.
SPARSIFY_KERNEL vec load_four(const char* const* words, int offset)
{
    const auto load = [offset](const char* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + offset));
    };
    vec result = _mm512_castsi128_si512(load(words[0]));
    result = _mm512_inserti32x4(result, load(words[1]), 1);
    result = _mm512_inserti32x4(result, load(words[2]), 2);
    return _mm512_inserti32x4(result, load(words[3]), 3);
}

SPARSIFY_KERNEL loaded load_words(const char* const* words, int offset)
{
    const vec front = load_four(words, offset);
    const vec back = load_four(words + 4, offset);
    return {_mm512_permutex2var_epi64(front, _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0), back),
            _mm512_permutex2var_epi64(front, _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1), back)};
}

SPARSIFY_KERNEL sign_read read_sign(vec low)
{
    const vec first_char = low & k().low_byte;
    const lane_mask minus = _mm512_cmpeq_epi64_mask(first_char, k().minus);
    const lane_mask sign = minus | _mm512_cmpeq_epi64_mask(first_char, k().plus);
    return {_mm512_maskz_mov_epi64(sign, k().eight), minus};
}

SPARSIFY_KERNEL vec shift_left(vec a, vec counts) { return _mm512_sllv_epi64(a, counts); }
SPARSIFY_KERNEL vec shift_right(vec a, vec counts) { return _mm512_srlv_epi64(a, counts); }
SPARSIFY_KERNEL vec shift_right(vec a, unsigned count) { return _mm512_srli_epi64(a, count); }
SPARSIFY_KERNEL vec sub_bytes(vec a, vec b) { return _mm512_sub_epi8(a, b); }
SPARSIFY_KERNEL vec and_not(vec a, vec b) { return _mm512_andnot_si512(b, a); }
SPARSIFY_KERNEL lane_mask and_not(lane_mask a, lane_mask b) { return a & static_cast<lane_mask>(~b); }

SPARSIFY_KERNEL lane_mask equal(vec a, vec b) { return _mm512_cmpeq_epi64_mask(a, b); }
SPARSIFY_KERNEL lane_mask greater(vec a, vec b) { return _mm512_cmpgt_epi64_mask(a, b); }
SPARSIFY_KERNEL lane_mask is_zero(vec a) { return _mm512_testn_epi64_mask(a, a); }
SPARSIFY_KERNEL lane_mask nonzero(vec a) { return _mm512_test_epi64_mask(a, a); }
SPARSIFY_KERNEL lane_mask in_set(vec c, vec set) { return _mm512_test_epi64_mask(_mm512_srlv_epi64(set, c), k().one); }
SPARSIFY_KERNEL unsigned lane_bits(lane_mask m) { return m; }
SPARSIFY_KERNEL bool any(lane_mask m) { return m != 0; }
SPARSIFY_KERNEL bool all_zero(vec a) { return _mm512_test_epi64_mask(a, a) == 0; }

SPARSIFY_KERNEL vec pick(lane_mask m, vec a, vec b) { return _mm512_mask_blend_epi64(m, b, a); }
SPARSIFY_KERNEL vec keep(lane_mask m, vec a) { return _mm512_maskz_mov_epi64(m, a); }
SPARSIFY_KERNEL vec clear(lane_mask m, vec a) { return _mm512_maskz_mov_epi64(static_cast<lane_mask>(~m), a); }
SPARSIFY_KERNEL vec plus_one(vec a, lane_mask m) { return _mm512_mask_add_epi64(a, m, a, k().one); }
SPARSIFY_KERNEL vec blend_bytes(vec marks, vec a, vec b) { return _mm512_ternarylogic_epi64(marks, a, b, 0xCA); }

SPARSIFY_KERNEL byte_mask bytes_equal(vec a, vec b) { return _mm512_cmpeq_epi8_mask(a, b); }
SPARSIFY_KERNEL byte_mask digit_bytes(vec a) { return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(a, k().zero_chars), _mm512_set1_epi8(10)); }
SPARSIFY_KERNEL vec keep_bytes(byte_mask marks, vec a) { return _mm512_maskz_mov_epi8(marks, a); }
SPARSIFY_KERNEL vec clear_bytes(byte_mask marks, vec a) { return _mm512_maskz_mov_epi8(~marks, a); }
SPARSIFY_KERNEL vec leading_run(byte_mask marks)
{
    const vec others = _mm512_movm_epi8(~marks);
    return _mm512_andnot_si512(others, _mm512_sub_epi64(others, k().one));
}

// 8 times the bytes of a leading run, from its leading zero count.
SPARSIFY_KERNEL vec run_bits(vec run) { return k().sixty_four - _mm512_lzcnt_epi64(run); }
SPARSIFY_KERNEL vec byte_sum(vec a) { return _mm512_sad_epu8(a, _mm512_setzero_si512()); }

// For each lane of whole-byte masks: 8 times the index of its last marked
// byte; negative when none is.
SPARSIFY_KERNEL vec last_marked_bits(vec marks) { return k().bits_in_seven_chars - _mm512_lzcnt_epi64(marks); }

SPARSIFY_KERNEL vec decimal_value(vec digits)
{
    const vec pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010A));   // 10 * first + second
    const vec quads = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));  // 100 * first + second
    return _mm512_add_epi64(_mm512_mul_epu32(quads, lanes(10000)), _mm512_srli_epi64(quads, 32));
}

SPARSIFY_KERNEL tie_sides tie_side(vec digits, vec scale_exponent)
{
    // Integers below 2^52 become doubles through the bits of 2^52 + n.
    const __m512d two_52 = _mm512_castsi512_pd(lanes(0x4330000000000000));
    const __m512d value = _mm512_sub_pd(_mm512_castsi512_pd(_mm512_or_si512(digits, lanes(0x4330000000000000))), two_52);
    const __m512d powers = _mm512_set_pd(1e7, 1e6, 1e5, 1e4, 1e3, 1e2, 1e1, 1e0);
    const __m512d scale = _mm512_permutexvar_pd(scale_exponent, powers);
    const __m512d nearest = _mm512_div_pd(value, scale);
    const __m512d side = _mm512_fmsub_pd(nearest, scale, value);
    return {_mm512_cmp_pd_mask(side, _mm512_setzero_pd(), _CMP_GT_OQ), _mm512_cmp_pd_mask(side, _mm512_setzero_pd(), _CMP_EQ_OQ)};
}

// Rounding up, where `round_up`, of the digits `kept` in `word`: the last
// that is not a 9 (found by its leading zero count) goes up by one, and the
// nines after it become zeros. The last character written is the last kept
// that is not a '0'.
SPARSIFY_KERNEL rounded_text round_up_text(vec word, vec kept, lane_mask round_up)
{
    const auto& c = k();
    const vec nines = _mm512_movm_epi8(bytes_equal(word, c.nines));
    const vec raised = _mm512_andnot_si512(_mm512_or_si512(nines, _mm512_movm_epi8(bytes_equal(word, c.points))), kept);
    const lane_mask carried_out = round_up & is_zero(raised);
    const vec raised_bits = last_marked_bits(raised);
    const vec carried = kept & shift_left(lanes(-1), raised_bits + c.eight);
    const vec cleared = carried & nines & c.nine_bits;
    vec text = _mm512_mask_andnot_epi64(word, round_up, cleared, word);
    text = _mm512_mask_add_epi64(text, round_up, text, shift_left(c.one, raised_bits));
    const vec last_bits = last_marked_bits(clear_bytes(bytes_equal(text, c.zero_chars), kept));
    return {text, last_bits, carried_out};
}

#include "paths/generic/generic_number.hpp"

// The words of a group in one vector.
SPARSIFY_KERNEL group_bits convert_group(const char* const* words, int first, short_numbers& result)
{
    const converted group = convert_lanes(words + first);
    _mm512_storeu_si512(result.text + first, group.text);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(result.written + first), _mm512_cvtepi64_epi8(_mm512_srli_epi64(group.written_bits, 3)));
    return {group.negative, group.settled, group.breaks};
}

#include "paths/generic/generic_batch.hpp"

#include "paths/avx512/avx512_marks.hpp"

// `store_positions` (vector_number.hpp). A window of more than 8 words, as
// in rows of short numbers, goes 8 bytes at a time: the positions of each
// 8 are compressed into place in one store, at most 8 past the last.
[[gnu::always_inline]] inline void store_many_positions(const char** next, const char* window, std::uint64_t events)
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

// The word search runs here, with the population count of every processor
// that has AVX-512, instead of the portable form of the shared code.
int find_words(word_scan& scan, const char* last, const char** words, int wanted)
{
    return scan_words(scan, last, words, wanted, [](const char* window) { return find_marks(window); },
                      [](const char** next, const char* window, std::uint64_t events) { store_many_positions(next, window, events); });
}

int find_fields(field_scan& scan, const char* last, const char** fields, int wanted)
{
    return scan_fields_as_asked(
        scan, last, fields, wanted, [](const char* window, char delimiter) { return find_field_marks(window, delimiter); },
        [](const char* window, char* view, std::uint64_t spaces, std::uint64_t glued) { store_view(window, view, spaces, glued); },
        [](const char** next, const char* window, std::uint64_t events) { store_many_positions(next, window, events); });
}

void convert_short_numbers(const char* const* words, int count, short_numbers& result) { convert_groups(words, count, result); }

}  // namespace sparsify::avx512

#include "paths/avx512/avx512_end.hpp"

#endif
