#pragma once

// The fast path from a number's text to its output text, working on the
// text's decimal digits without a binary double.
//
// Contract: `convert_number` reads one number the way `istream >> double`
// does and writes it the way `ostream << double` does at precision 6, byte
// for byte. It settles, from the digits alone, every number with at most 19
// significant digits whose leading digit lies between 10^-300 and 10^300,
// except when the digits after the 6th lie within the double's rounding error
// of a rounding tie ("...5000..."). An exact tie with a short enough exponent
// is settled by one correctly rounded division and a fused multiply-add; every
// other case goes to the exact path (`write_exact`).
//
// Why the digits suffice: the double nearest to a decimal with n significant
// digits lies within 10^n / 2^53 units of its last digit. Unless a rounding
// tie at the 6th digit lies that close, rounding the decimal and rounding the
// double to 6 digits agree.

// Converts the number at the start of [p, last), which must not start with
// white space, and writes it at `out`, advancing `out`. Returns the end of the
// number's text, or nullptr where the stream's extraction fails: no number
// there, an exponent without digits, or a value beyond the range of a double.
// `out` needs room for `max_number_chars` (exact_number.hpp).
const char* convert_number(const char* p, const char* last, char*& out);
