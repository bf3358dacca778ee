#pragma once

// How the conversion reads text: a word of 8 bytes at a time, and so past
// the end of what it converts. Whoever hands text to it must honour
// `line_padding`.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Inlined even where the compiler would rather not: the small steps of the
// number paths run once per number. Only speed depends on it.
#if defined(__GNUC__) || defined(__clang__)
#define SPARSIFY_ALWAYS_INLINE [[gnu::always_inline]] inline
#elif defined(_MSC_VER)
#define SPARSIFY_ALWAYS_INLINE __forceinline
#else
#define SPARSIFY_ALWAYS_INLINE inline
#endif

namespace sparsify {

// Text is read in words of up to 64 bytes, so the text of a line must be
// followed by a '\n' and this many bytes in all that may be read.
inline constexpr std::size_t line_padding = 64;

// The 8 bytes at `p`, the first of them the lowest.
inline std::uint64_t load8(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (int i = 0; i < 8; ++i) swapped |= ((word >> (8 * i)) & 0xFF) << (8 * (7 - i));
        word = swapped;
    }
    return word;
}

// Stores `word` as 8 bytes at `p`, its lowest byte first.
inline void store8(char* p, std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (int i = 0; i < 8; ++i) swapped |= ((word >> (8 * i)) & 0xFF) << (8 * (7 - i));
        word = swapped;
    }
    std::memcpy(p, &word, sizeof word);
}

// How many of the 8 bytes at `p` are ASCII digits before the first that is
// not. Carries in the addition only run towards later bytes, past that one.
inline int digit_run(const char* p)
{
    constexpr std::uint64_t high_nibbles = 0xF0F0F0F0F0F0F0F0;
    constexpr std::uint64_t threes = 0x3030303030303030;
    const std::uint64_t word = load8(p);
    const std::uint64_t not_digits = ((word & high_nibbles) ^ threes) | (((word + 0x0606060606060606) & high_nibbles) ^ threes);
    return not_digits == 0 ? 8 : std::countr_zero(not_digits) / 8;
}

// The high bit of every byte of `word` that equals `byte`, exactly: no carry
// crosses a byte.
inline std::uint64_t bytes_equal(std::uint64_t word, unsigned char byte)
{
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7F;
    const std::uint64_t x = word ^ (0x0101010101010101 * byte);  // matching bytes become zero
    return ~(((x & low7) + low7) | x | low7);
}

// The high bit of every byte of `word` that is at least `least` (1 to 128);
// a byte of 0x80 and above always is. No carry crosses a byte.
inline std::uint64_t bytes_at_least(std::uint64_t word, unsigned char least)
{
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7F;
    constexpr std::uint64_t high = 0x8080808080808080;
    return (((word & low7) + 0x0101010101010101 * static_cast<unsigned char>(128 - least)) | word) & high;
}

// The high bit of every byte of `word` that is white space in the classic
// locale: ' ', '\t', '\n', '\v', '\f' or '\r'.
inline std::uint64_t blank_bytes(std::uint64_t word)
{
    return bytes_equal(word, ' ') | (bytes_at_least(word, '\t') & ~bytes_at_least(word, '\r' + 1));
}

// The high bit of every byte of `word` that is an ASCII digit, by
// digit_run's test. A carry of its addition can hide a digit right after a
// byte of 0xFA and above, never make one: no number's text holds such a
// byte.
inline std::uint64_t digit_bytes(std::uint64_t word)
{
    constexpr std::uint64_t high_nibbles = 0xF0F0F0F0F0F0F0F0;
    constexpr std::uint64_t threes = 0x3030303030303030;
    const std::uint64_t not_digits = ((word & high_nibbles) ^ threes) | (((word + 0x0606060606060606) & high_nibbles) ^ threes);
    return bytes_equal(not_digits, 0);
}

// The high bits of the 8 bytes of `marks` (high bits only) as 8 bits, the
// first byte's lowest. The partial products never overlap.
inline std::uint64_t gather_high_bits(std::uint64_t marks) { return (marks >> 7) * 0x0102040810204080 >> 56; }

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The white space of the classic locale, one byte.
inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace sparsify
