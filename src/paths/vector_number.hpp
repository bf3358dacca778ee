#pragma once

// What every number path shares: the words of many lines found 64 bytes at
// a time, and their common numbers converted in batches. The vector paths
// convert several at a time in vector registers, with the conversion written
// once (generic_number.hpp) and each kind of vector code supplying its
// instructions in a file of its own (avx2_number.cpp, avx512_number.cpp).
// The portable path (portable_number.cpp) reads a batch's words as integers
// first and runs the digit path (digit_number.hpp) over its decimals apart.
// All keep this contract.
//
// Contract: a word is settled only when white space follows it and its text
// is the one the digit path writes:
// - integers of 1 to 6 digits without a leading zero, copied;
// - plain decimals of up to 8 characters after the sign, one point with
//   digits on both sides, "0.0001" at the least: rounded at the 7th
//   significant digit with the carry ("3.199996" becomes "3.2"), less the
//   trailing zeros of the fraction. An exact tie there ("1.234565") is
//   decided by the nearest double, as the digit path decides it;
// - plain decimals whose first 8 characters after the sign hold 7
//   significant digits and that go on with up to 10 more digits ("%.17g" of
//   values from 1 to 10^6), rounded as the text path rounds them, and left
//   when the 7th and 8th digits lie near a half ("...49", "...50").
// Every other word (a carry through all the digits, longer numbers,
// exponents, leading zeros, text) is left unsettled for the digit path to
// convert.

#include <bit>
#include <cstdint>

// The build defines SPARSIFY_AVX2 and SPARSIFY_AVX512 for the vector paths
// it builds in (its list of number paths, CMakeLists.txt). Their code needs
// x86-64 and a compiler that compiles a region of a file for other
// instructions (target_region.hpp).
#if (defined(SPARSIFY_AVX2) || defined(SPARSIFY_AVX512)) && \
    !(defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)))
#error "the AVX2 and AVX-512 paths need x86-64 and GCC or clang"
#endif

namespace sparsify {

// The most words converted in one call: a lane each, as bits of the masks
// below, taken eight at a time.
inline constexpr int max_short_numbers = 32;
inline constexpr int lanes_per_group = 8;
static_assert(max_short_numbers <= 32 && max_short_numbers % lanes_per_group == 0);

// What a batch of words gives, lane i for word i. Every path gives the same
// for the same words, whichever writer reads it:
// - a settled number: its text less its sign, `written` bytes of it (1 to
//   8), its sign in `negative`;
// - a line break, the word "\n": its bit in `breaks`, `written` 0, not
//   negative, not settled, so that a writer may lay it out as a number of
//   no characters (the vector kernel reads '\n' as an empty run of digits);
// - any other word: not settled, not a break; its text, length and sign
//   mean nothing.
struct short_numbers {
    std::uint64_t text[max_short_numbers];
    std::uint8_t written[max_short_numbers];
    std::uint32_t negative;  // bit i: number i is written with a '-' first
    std::uint32_t settled;   // bit i: number i was converted here
    std::uint32_t breaks;    // bit i: word i is a line break
};

// Bit i of `blanks` is set where window[i] is white space (' ', '\t', '\n',
// '\v', '\f', '\r'), of `breaks` where it is '\n', for the 64 bytes at
// `window`.
struct window_marks {
    std::uint64_t blanks;
    std::uint64_t breaks;
};

// Where the writing of a run of lanes ends: the end of the text, and the
// number of the next value in its line.
struct written_run {
    char* text;
    std::int64_t column;
};

// Where a search for words stands: the next window of 64 bytes, and whether
// the byte before it counts as white space (it does at a line's start).
struct word_scan {
    const char* window;
    std::uint64_t after_space;  // 1 or 0
};

// `find_words` stores whole windows: past the `wanted` words it may store
// the rest of the window that reaches them, and write positions past the
// last it stores (`store_positions`).
inline constexpr int window_size = 64;
inline constexpr int max_words_past_wanted = window_size - 1;
inline constexpr int max_positions_past_words = 16;

// The room that `find_words` needs for `wanted` words.
constexpr int word_room(int wanted) { return wanted + max_words_past_wanted + max_positions_past_words; }

// The operations of one number path:
// - available(): whether this processor can run the other two;
// - find_words(scan, last, words, wanted): stores in order, at `words`, the
//   positions of the words (split at any white space) and of the line breaks
//   from `scan.window` on, up to `last` (a line's '\n', or the white space
//   after a piece of a line), 64 bytes at a time, until `wanted` are stored
//   or `last` is passed; returns how many it stored, at most `wanted` +
//   `max_words_past_wanted`. It may write up to `max_positions_past_words`
//   more positions past those: `words` needs `word_room(wanted)`. `scan` is
//   left where it stopped;
// - convert_short_numbers(words, count, result): converts the numbers at
//   `words[0..count)`, count at most `max_short_numbers`: each a word's first
//   character, in a line followed as `line_padding` (padded_text.hpp) says.
//   The words are taken `lanes_per_group` at a time: `words` must hold a
//   multiple of that many readable pointers, the ones past `count`
//   converted and ignored, with no bit set for them. Every lane is set as
//   `short_numbers` says, the same on every path.
// Each path declares its operations in its own folder (NAME_path.hpp),
// for its code and the path table (number_paths.cpp).

// Stores window + i for each set bit i of `events`, in order, at `next`, and
// up to `max_positions_past_words` more positions after them. That many are
// stored whatever their number, so that the usual window takes no branch on
// its count of words.
[[gnu::always_inline]] inline void store_positions(const char** next, const char* window, std::uint64_t events)
{
    for (int i = 0; i < max_positions_past_words; ++i) {
        next[i] = window + std::countr_zero(events);
        events &= events - 1;
    }
    for (int i = max_positions_past_words; events != 0; ++i) {
        next[i] = window + std::countr_zero(events);
        events &= events - 1;
    }
}

// `find_words` for a path whose `find_marks(window)` gives a window's
// window_marks, and whose `store_positions` does what the function of that
// name does; each path instantiates it in its own code, with its own
// instructions.
template <class FindMarks, class StorePositions>
[[gnu::always_inline]] inline int scan_words(word_scan& scan, const char* last, const char** words, int wanted, FindMarks find_marks,
                                             StorePositions store_positions)
{
    const char* window = scan.window;
    std::uint64_t after_space = scan.after_space;
    int count = 0;
    for (; window <= last && count < wanted; window += window_size) {
        const window_marks marks = find_marks(window);
        std::uint64_t spaces = marks.blanks;
        std::uint64_t events = marks.breaks;
        if (last - window < 63) {  // nothing after the last line
            const std::uint64_t after_last = ~std::uint64_t{0} << (last - window + 1);
            spaces |= after_last;
            events &= ~after_last;
        }
        events |= ~spaces & (spaces << 1 | after_space);
        after_space = spaces >> 63;
        store_positions(words + count, window, events);
        count += std::popcount(events);
    }
    scan = {window, after_space};
    return count;
}

}  // namespace sparsify
