#pragma once

// Input that the differential tests share: the tokens where a reader or a
// writer of numbers is most likely to go wrong, random lines made of number
// text and separators, and how a failing line is shown.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

// Tokens where a reader or a writer of numbers is most likely to go wrong.
inline const char* const hard_tokens[] = {
    // signs, points and exponents with and without digits
    "0", "-0", "+0", "00", "-00.000", "+", "-", ".", "+.", "-.", ".5", "-.5", "+.5", "5.", "-5.", "1.e5", ".e5",
    "1e", "1E", "1e+", "1e-", "1e5", "1E5", "1e+5", "1e-5", "1e05", "1e+0005", "0e0", "0e999999", "0.0e-999999",
    "e5", "E5", "+e5", "++1", "--1", "+-1", "1e+-5", "1e5e5", "1e5.5", "1.5e5.5", "..5", "5..", "1.2.3.4",
    // glued numbers and separators that are not white space
    "1-2", "1+2", "1-2-3", "-1-1", "1.5.5", "2,5", "3:1", "1;2", "1/2", "1_000", "1'000", "0x10", "0X1p3", "1f",
    "1d", "1L", "inf", "-inf", "+inf", "INF", "infinity", "nan", "-nan", "NaN", "nan(1)",
    // the ends of the double range, overflow and the subnormals
    "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "1.797693134862315807e308",
    "1.797693134862315808e308", "-1.7976931348623159e308", "179769313486231570000e288", "1e308", "1e309",
    "10e308", "0.1e310", "0.01e310", "1e400", "-1e400", "1e99999999999999999999", "2.2250738585072014e-308",
    "2.2250738585072011e-308", "2.225073858507201e-308", "4.9406564584124654e-324", "4.94e-324", "3e-324",
    "2.4703282292062328e-324", "2.4703282292062327e-324", "2.47e-324", "2e-324", "1e-324", "1e-320", "1e-310",
    "1e-400", "-1e-400", "1e-99999999999999999999", "0.000000000000000000001e-310", "1000000000000e-335",
    // ties at the 7th significant digit, and carries
    "1234565", "1234575", "0.1234565", "0.1234575", "1.234565", "1.234575", "123456.5", "123457.5", "12345.65",
    "0.0001234565", "1.2345650000000001", "1.2345649999999999", "1.00000050000000000000000001", "9999995",
    "9999994.999", "99999.95", "999999.5", "999999.4", "0.000999999", "0.0000999999", "0.00009999995",
    "999995", "9.999995", "9.9999949", "100000", "999999", "1000000", "1e+06", "0.0001", "0.00001", "0.000099999",
    "0.00010000", "123456", "1234567", "12345678901234567", "1.2345678901234567", "0.10000000000000001",
    "0.1", "0.2", "0.3", "2.5", "3.5", "0.5", "1.5", "1e-5", "1e-4", "1e5", "1e6", "5e-5", "4.99999e-5",
    "2.675", "1.0000005", "1.0000015", "0.30000000000000004", "9007199254740993", "9007199254740992.5",
    // 15, 16 and 17 significant digits, and far more
    "123456500000000", "1234565000000000", "12345650000000000", "123456.500000000", "123456.5000000001",
    "0.12345650000000001", "1.23456499999999999999999999999", "1.23456500000000000000000000001",
    "00000000000000000000000000000001234565", "0.00000000000000000000000000000001234565",
    "1234565000000000000000000000000000000000000000000000000000000000000000000000000000000",
};

// Random number text: signs, leading zeros, points, long digit runs,
// exponents near the ends of the double range, ties at the 7th digit.
inline std::string random_number(std::mt19937_64& random)
{
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>('0' + pick(10));
        return s;
    };
    char text[64];
    switch (pick(8)) {
    case 0:
        std::snprintf(text, sizeof text, "%.6f", (static_cast<double>(random() % 2000001) - 1000000) / 1e5);
        return text;
    case 1:
        return std::to_string(pick(256));
    case 2: {
        double value;
        const std::uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        std::snprintf(text, sizeof text, "%.*g", 1 + pick(17), value);
        return text;  // may be inf or nan: those end the line
    }
    case 3: {  // a tie or a near-tie at the 7th significant digit
        std::string s = pick(2) ? "-" : "";
        s += digits(1 + pick(3));
        s += '.';
        s += digits(pick(4));
        s += pick(2) ? "5" : "50000000000000001";
        if (pick(2)) s.append("e").append(std::to_string(pick(80) - 40));
        return s;
    }
    default: {
        std::string s;
        if (pick(4) == 0) s += "+-"[pick(2)];
        s.append(pick(6) == 0 ? pick(4) : 0, '0');
        s += digits(pick(4) ? pick(8) : pick(30));
        if (pick(2)) s.append(".").append(digits(pick(3) ? pick(8) : pick(30)));
        if (pick(3) == 0) {
            s += "eE"[pick(2)];
            if (pick(2)) s += "+-"[pick(2)];
            s += pick(3) ? std::to_string(pick(330)) : digits(pick(5));
        }
        return s;
    }
    }
}

inline std::string random_line(std::mt19937_64& random)
{
    static const std::string separators[] = {" ", " ", " ", "  ", "\t", " \t ", "", "\r", "\v", "\f", ".", ",",
                                             ":", "x", "e", "-", "+", std::string(1, '\0'), "\x80", "\xff"};
    std::string line;
    const int count = static_cast<int>(random() % 12);
    if (random() % 8 == 0) line += separators[random() % std::size(separators)];
    for (int i = 0; i < count; ++i) {
        line += random_number(random);
        // Mostly plain separators, so that lines run on past their first value.
        line += random() % 4 ? std::string(" ") : separators[random() % std::size(separators)];
    }
    return line;
}

// Shows control and high bytes of a failing input line.
inline std::string escaped(std::string_view text)
{
    std::string result;
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            result += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            result += hex;
        }
    }
    return result;
}
