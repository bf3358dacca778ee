// The common numbers in vector registers, written once for every instruction
// set, under the contract of vector_number.hpp. One 64-bit lane per number
// holds the 8 characters after its sign; no step branches on a number's
// digits. Byte masks are kept as whole bytes (0xFF), so that a lane's
// "8 times" counts give a byte's position, and shifts by a lane's own count
// move its bytes.
//
// Each vector path includes this file inside its own namespace and its own
// target region (target_region.hpp), after it has defined the operations
// below with its own instructions, and with SPARSIFY_KERNEL set to its
// inlining attributes (as simdjson's generic kernels are included once per
// instruction set). Each supplies:
//
// - types: `vec` (lanes of 64 bits), `lane_mask` (one condition per lane),
//   `byte_mask` (one per byte). On AVX2 they are three vector types that
//   GCC does not convert into each other, so that a build of the kernel
//   that mixes them up fails (AVX-512's masks are integers of two widths).
//   The operations' results of more than one value (`loaded`, `sign_read`,
//   `tie_sides`, `rounded_text`) stand in generic_constants.hpp, which the
//   path includes once these are defined;
// - `k()`: the constants, as fields named below;
// - load_words(words, offset): lane i holds the 8 characters at `offset`
//   from words[i] in `low`, the 8 after them in `high`;
// - read_sign(low): 8 in each lane whose first character is a '-' or a '+',
//   and the lanes of a '-' as bits;
// - lane arithmetic: + - & | on vec, and_not(a, b) (a & ~b); shift_left and
//   shift_right by a count per lane (0 past 63) or by one count; sub_bytes
//   (byte by byte);
// - lane conditions: equal, greater (signed), is_zero, nonzero, in_set(c, set)
//   (c's bit in set: characters 0 to 63), & | and_not between them;
//   lane_bits (bit i for lane i), any; all_zero (of a whole vec);
// - blends: pick(m, a, b) (a where m, else b), keep(m, a) (a where m, else 0),
//   clear(m, a) (0 where m, else a), plus_one(a, m) (a + 1 where m),
//   blend_bytes(marks, a, b) (by whole-byte marks);
// - byte masks: bytes_equal, digit_bytes, | between them, keep_bytes(marks,
//   v) and clear_bytes(marks, v) (v's bytes where marked, or where not, else
//   0), leading_run (as whole bytes, the run of marked bytes from each lane's
//   first);
// - counts: run_bits(run) (8 times the bytes of a leading run: the "digit
//   run"), byte_sum (the sum of each lane's bytes);
// - for ties: decimal_value (8 digit values, the first the highest, to an
//   integer) and tie_side(digits, scale_exponent), the side of a decimal on
//   which its nearest double lies;
// - round_up_text: the carry through nines, the one step whose best form
//   differs between the instruction sets.
//
// An "and not" is an operation of its own, not & and ~: GCC would turn
// x & ~condition into a blend, slower than the one instruction AVX2 has for
// it. Not meant to be included anywhere else: no include guard, no includes.

// For decimals of 7 significant digits in 8 characters, the last a 5: whether
// the double nearest to each rounds up at 6 digits. The digits less the point,
// D, and 10^k, both exact doubles, give the nearest double q = D / 10^k in one
// correctly rounded division, the one the stream's reading gives; the fused
// q * 10^k - D is exact in sign, and tells on which side of the tie q lies.
// On the tie itself the even neighbour wins.
SPARSIFY_KERNEL lane_mask tie_rounds_up(vec word, vec point_bits)
{
    const auto& c = k();
    // The digits less the point, then a 0 in the last byte: 10 * D.
    const vec before_point = shift_left(c.one, point_bits) - c.one;
    const vec packed = blend_bytes(before_point, word, shift_right(word, 8));
    const vec digits = decimal_value(sub_bytes(packed, c.zero_chars) & c.first_seven);
    const tie_sides side = tie_side(digits, c.eight - shift_right(point_bits, 3));
    // The last digit kept: before the point when the point is 7th.
    const vec kept_bits = pick(equal(point_bits, c.bits_in_six_chars), c.bits_in_five_chars, c.bits_in_six_chars);
    const lane_mask odd = nonzero(shift_right(word, kept_bits) & c.one);
    return side.above | (odd & side.on);
}

// For each lane: 8 times the number of digits before its first other
// character.
SPARSIFY_KERNEL vec digit_run_bits(vec chars) { return run_bits(leading_run(digit_bytes(chars))); }

// For decimals whose first 8 characters after the sign hold 7 significant
// digits and a point, and that go on with digits (as "%.17g" writes them):
// whether the digits after those 8 number at most 10 (17 significant digits
// in all, as on the text path) and are followed by a space or a line break,
// and the 7th and 8th digits are not near a half (`near_half`).
//   after: the 8 characters after the first 8, less the last of them when
//   there is a sign; dropped: the 7th significant digit.
SPARSIFY_KERNEL lane_mask longer_decimals_ok(const char* const* words, vec sign_bits, vec after, vec dropped)
{
    const auto& c = k();
    const vec far = load_words(words, 16).low;
    const vec second = after | shift_left(far, c.sixty_four - sign_bits);
    const vec third = shift_right(far, sign_bits);
    const vec second_bits = digit_run_bits(second);
    const vec third_bits = digit_run_bits(third);
    const lane_mask into_third = equal(second_bits, c.sixty_four);
    const vec tail_bits = second_bits + keep(into_third, third_bits);
    const vec next = pick(into_third, shift_right(third, third_bits), shift_right(second, second_bits)) & c.low_byte;
    const vec following = second & c.low_byte;
    // `near_half` (digit_number.hpp), lane by lane.
    const lane_mask near_half = (equal(dropped, c.above_half_first) & equal(following, c.above_half_second)) |
                                (equal(dropped, c.below_half_first) & equal(following, c.below_half_second));
    return and_not(and_not(in_set(next, c.blanks), greater(tail_bits, c.eighty)), near_half);
}

// What a group of lanes gives: the texts (less their signs) and their
// lengths go to `short_numbers`, the bits to its masks.
struct converted {
    vec text;
    vec written_bits;   // 8 times the length of each text
    unsigned negative;  // bit i: lane i has a '-' first
    unsigned settled;   // bit i: lane i was converted
    unsigned breaks;    // bit i: lane i is a line break
};

// What a group of eight words gives beside its texts and their lengths,
// which the path stores in `short_numbers` as it converts them
// (generic_batch.hpp): bit i stands for word `first + i`.
struct group_bits {
    unsigned negative;
    unsigned settled;
    unsigned breaks;
};

// Converts the words at `words`, one per lane.
SPARSIFY_KERNEL converted convert_lanes(const char* const* words)
{
    const auto& c = k();
    // Lane i: the first 8 characters of word i, then the next 8; then the
    // same after its sign.
    const loaded text16 = load_words(words, 0);
    const sign_read sign = read_sign(text16.low);
    const vec sign_bits = sign.bits;
    const unsigned negative = sign.negative;
    const vec word = shift_right(text16.low, sign_bits) | shift_left(text16.high, c.sixty_four - sign_bits);
    const vec after = shift_right(text16.high, sign_bits);
    // Kept as a condition until the end: GCC 12 spills a lane mask turned
    // into bits here as one byte and reloads four, with stale bytes above.
    const lane_mask line_breaks = equal(text16.low & c.low_byte, c.line_break);

    // The number's characters: digits, and points among them; then the
    // character after them, in `after` when they fill all 8.
    const byte_mask dots = bytes_equal(word, c.points);
    const vec in_number = leading_run(digit_bytes(word) | dots);
    const vec length_bits = run_bits(in_number);
    const lane_mask full = equal(length_bits, c.sixty_four);
    const vec next = (shift_right(word, length_bits) | keep(full, after)) & c.low_byte;
    const lane_mask ends = in_set(next, c.blanks);
    // Numbers that go on past 8 characters with a digit.
    const lane_mask longer = full & in_set(next, c.digits);

    // Integers: 1 to 6 digits, no leading zero but in "0" itself; copied.
    const lane_mask leading_zero = equal(word & c.low_byte, c.zero_char);
    const vec integer_limit = c.bits_in_seven_chars - keep(leading_zero, c.bits_in_five_chars);
    const lane_mask integer_ok = ends & greater(length_bits, vec{}) & greater(integer_limit, length_bits);
    const vec point_bytes = keep_bytes(dots, in_number);
    if (all_zero(point_bytes)) {  // no decimal in the group, as in tables of counts
        return {word, length_bits, negative, lane_bits(integer_ok), lane_bits(line_breaks)};
    }

    // 128 and 8 times the place of each point: one point sums to 128 to 184,
    // two or more to 256 and beyond.
    const vec point_sum = byte_sum(point_bytes & c.point_places);
    const lane_mask undotted = is_zero(point_sum);
    const vec point_bits = point_sum - c.point_offset;

    // Decimals: one point, with digits on both sides; "0.0001" at the least.
    const lane_mask shape_ok = greater(point_bits, c.seven) & greater(length_bits, point_bits + c.eight);
    const vec significant = clear_bytes(bytes_equal(word, c.zero_chars), in_number) & c.after_two;
    const lane_mask small_ok = is_zero(significant) | nonzero(significant & c.third_to_sixth);
    lane_mask decimal_ok = and_not(shape_ok, and_not(leading_zero, equal(point_bits, c.eight) & small_ok));

    // The digit path's rounding of plain decimals (convert_plain_decimal)
    // again, lane by lane: a call to it would branch on each number's
    // digits. The sweep test holds the two to each other.
    // Seven significant digits in 8 characters: the 7th decides; a 5 that
    // ends the number is a tie, decided by the double.
    const lane_mask rounds = and_not(full, leading_zero);
    const vec dropped = shift_right(word, 56);
    // Above a 5, or at a 5 with more digits after: up.
    lane_mask round_up = rounds & greater(plus_one(dropped, longer), c.five_char);
    const lane_mask ties = and_not(rounds & equal(dropped, c.five_char), longer);
    // A tie in one number of ten, at most: the double's work only then.
    if (any(ties)) round_up = round_up | (ties & tie_rounds_up(word, point_bits));
    const lane_mask longer_ok = any(longer) ? longer_decimals_ok(words, sign_bits, after, dropped) : lane_mask{};

    // Rounding up: the last digit kept that is not a 9 goes up by one, and
    // the nines after it become zeros; a carry out of the first digit would
    // need one digit more. Then the fraction loses its trailing zeros, and
    // the point with them.
    const vec kept = and_not(in_number, keep(rounds, c.last_byte));
    const rounded_text rounded = round_up_text(word, kept, round_up);
    decimal_ok = and_not(decimal_ok, rounded.carried_out);
    const lane_mask point_last = equal(rounded.last_bits, point_bits);
    const vec decimal_written = rounded.last_bits + clear(point_last, c.eight);
    const vec written_bits = pick(undotted, length_bits, decimal_written);

    const lane_mask settled = (decimal_ok & (ends | (longer_ok & rounds))) | (integer_ok & undotted);
    return {rounded.text, written_bits, negative, lane_bits(settled), lane_bits(line_breaks)};
}
