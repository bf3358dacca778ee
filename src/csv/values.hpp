#pragma once

// What a field's text is (a number, a missing value, or neither) and how a
// number is written: at a number of significant digits, or as its own text.

#include "numbers/exact_number.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace sparsify {

// Writes a number's own text when given as the precision.
inline constexpr int keep_text = 0;

// One of the texts that mean "no value": the empty field, NA, NaN, NULL,
// None, ?, and the rest of the list in the manual.
bool is_missing(std::string_view text);

// Whether `text` as a whole is a number, `point` its decimal point:
//   [+-]? ( digits ( point digits? )? | point digits ) ( [eE] [+-]? digits )?
bool is_number(std::string_view text, char point);

// Whether `text` looks like a number written with thousands separators:
// a sign, 1 to 3 digits, then groups of exactly 3 digits each after one
// separator, ',' or '.' (the same one each time), and at most a point part
// after the other of the two: "50,708", "1.234.567", "1,234.5". Asked only
// of a text that is not a number: "3.615" with a point '.' is one, and
// cannot be told from a decimal value.
bool looks_grouped(std::string_view text);

// True, TRUE, true and False, FALSE, false, as pandas and R write them: 1
// and 0, where a number may stand. -1 for any other text.
int boolean_value(std::string_view text);

// What a class name is compared by: a number by its exact value (1, 1.0,
// 1e0, 01 and +1 are one class; -0 is 0), written as its significant digits
// and exponent; any other name, and a number whose exponent has more than
// 18 digits, by its text. The two kinds never meet.
std::string class_key(std::string_view name, char point);

struct written_number {
    char* end;  // nullptr: the value lies beyond the range of a double
    bool zero;  // the value is zero, or rounds to it
};

// The room `write_number` needs.
inline constexpr std::size_t max_written_chars = max_number_chars;

// Whether the number `text` (is_number holds, with `point`) lies within the
// range of a double, as `write_number` needs it to, and whether its value
// is zero or rounds to it. At `keep_text` this is all a number is read for.
struct number_class {
    bool in_range;
    bool zero;
};
number_class classify_number(std::string_view text, char point);
bool in_double_range(std::string_view text, char point);

// Whether the number `text` (is_number holds, with `point`) is a whole
// number, exactly as written: 3, -2.50e1 and 0e-999 are, 2.5 and 1e-400 not.
bool is_whole_number(std::string_view text, char point);

// Writes the number `text` (is_number holds, with `point`) at `out`, with
// `precision` significant digits, 1 to 17.
written_number write_number(std::string_view text, char point, int precision, char* out);

}  // namespace sparsify
