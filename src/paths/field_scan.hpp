#pragma once

// The search for a table's fields, 64 bytes at a time, for the batch
// reading of tables (table_batches.cpp): the positions where fields start
// and lines end, and a copy of the text (the view) in which the batch code
// (vector_number.hpp) sees each field as a word. Each number path supplies
// the marks of a window and the store of its view with its own
// instructions; the rest is written once, here.
//
// Quotes are followed as simdjson follows them: the quotes' prefix XOR marks
// the bytes inside quotes, carried from window to window, and a window
// without a quote, outside quotes, pays for none of it.
//
// Contract of `find_fields(scan, last, fields, wanted)`: as `find_words`
// (vector_number.hpp), it stores positions in order, up to `last` (a line's
// '\n'), until `wanted` are stored, with the same room. The positions are
// in the view: one for each field's first byte (after the delimiter, or
// the run of blanks under the blank delimiter; an empty field's is its
// delimiter), one for each line's '\n'. A field that starts at its line's
// '\n' (an empty last field) has no position of its own. The view of each
// window it passes holds the window's bytes, except:
// - a delimiter outside quotes is a ' ', so that a number before it ends
//   in white space;
// - under a delimiter character, a space or tab (unless it delimits)
//   outside quotes, and a
//   '\v', '\f' or a '\r' that does not come before a '\n' outside quotes,
//   is `glue`: a number followed by it is not settled, and the rules
//   decide on the field.
// A window whose quotes do not have the common shape (a quote opening a
// field right after its delimiter, closing it right before the next
// delimiter or line end, "" inside) is left unsearched: `scan.irregular`
// is set to it, and the lines from the one it is in on are read by the
// rules alone. A line break inside quotes is part of its field, not a
// line's end: it has no position, and `scan.quoted_breaks` tells that the
// search passed one.

#include "paths/vector_number.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace sparsify {

// What no number holds and the batch code takes for no white space.
inline constexpr char glue = '\x01';

// Marks of the fields that are plain numbers, for writing them as they
// stand: a bit at each field's end (its delimiter, or the line's '\r' or
// '\n', or the blank after it), by the field's position in the view from
// `view_start`. A plain number is a sign at the field's start, digits, and
// at most one '.', with a digit among them, and nothing else, no quotes.
// Each mark is made by an addition whose carry runs from the field's bytes
// to its end, carried from window to window.
struct plain_marks {
    const char* view_start;
    std::uint64_t* plain;  // the field is a plain number
    std::uint64_t* zero;   // a plain number whose digits are all zeros
    std::uint64_t carries[4];  // of the additions, at the window's start
    // Bit i is set where position i of the search's list is a line break,
    // the list's first being `lane`: the search counts its positions on.
    std::uint64_t* lane_breaks;
    int lane;
};

// Where the search marks, lane by lane of its list of positions, the
// fields written `0` (a '0' that starts a field and whose next byte ends
// it, in the same window) and the line breaks, the list's first being
// `lane`, for the batch reading to leave the zeros out before the batch
// code sees them. At the plain numbers' marks the line breaks are marked
// there already (plain_marks::lane_breaks).
struct zero_lanes {
    std::uint64_t* zeros;
    std::uint64_t* breaks;
    int lane;
};

struct field_scan {
    const char* window;           // the next window of the text
    char* view;                   // where the view of `window` goes
    char delimiter;               // ' ' for runs of blanks
    std::uint64_t after_separator;  // 1 where a field starts at `window`
    std::uint64_t in_quote;       // all ones where `window` starts inside quotes
    const char* irregular;        // the first window left unsearched, or nullptr
    plain_marks* plain = nullptr; // where wanted, the plain numbers' marks
    // The decimal point is ',': a '.' is then glue, for the batch code
    // would take it for the point, and no number holds one.
    bool comma_point = false;
    bool quoted_breaks = false;   // a line break inside quotes was passed
    zero_lanes* zeros = nullptr;  // where wanted, the zeros' and the line breaks' lanes
};

// Sets bit `lane` (among the list's positions from `first` on) of `map`
// for each bit of `marked`, a subset of a window's `events`, which are
// stored from position `count` on.
// The bits are gathered in a register and stored once: a store for each,
// into the same word, waited on the one before.
[[gnu::always_inline]] inline void mark_lanes(std::uint64_t* map, int first, int count, std::uint64_t events, std::uint64_t marked)
{
    if (marked == 0) return;
    std::uint64_t lanes = 0;
    for (; marked != 0; marked &= marked - 1) lanes |= std::uint64_t{1} << std::popcount(events & ((marked & -marked) - 1));
    const auto lane = static_cast<unsigned>(first + count);
    map[lane / 64] |= lanes << (lane % 64);
    // The next word only where a lane lies there: the map ends at the last.
    if (lane % 64 != 0 && lanes >> (64 - lane % 64) != 0) map[lane / 64 + 1] |= lanes >> (64 - lane % 64);
}

// The bytes of a window that the search tells apart, a bit each.
struct field_marks {
    std::uint64_t quotes;      // '"'
    std::uint64_t delimiters;  // the delimiter character; none under blanks
    std::uint64_t breaks;      // '\n'
    std::uint64_t blanks;      // ' ', '\t'
    std::uint64_t others;      // '\v', '\f'
    std::uint64_t returns;     // '\r'
    // For the plain numbers' marks alone (a path may leave them out of a
    // search that does not make them):
    std::uint64_t digits;      // '0' to '9'
    std::uint64_t zeros;       // '0'
    std::uint64_t points;      // '.'
    std::uint64_t signs;       // '+', '-'
};

// `sum` plus `addend`, with the carry in and out of the top bit in `carry`.
constexpr std::uint64_t add_carrying(std::uint64_t sum, std::uint64_t addend, std::uint64_t& carry)
{
    const std::uint64_t first = sum + addend;
    const std::uint64_t second = first + carry;
    carry = std::uint64_t{first < sum} | std::uint64_t{second < first};
    return second;
}

// Stores 64 bits of marks for the bytes from `offset` on, in a bitmap of a
// bit per byte.
inline void store_marks(std::uint64_t* map, std::size_t offset, std::uint64_t bits)
{
    const std::size_t word = offset / 64;
    const unsigned shift = offset % 64;
    if (shift == 0) {
        map[word] = bits;
        return;
    }
    const std::uint64_t below = ~std::uint64_t{0} >> (64 - shift);
    map[word] = (map[word] & below) | bits << shift;
    map[word + 1] = (map[word + 1] & ~below) | bits >> (64 - shift);
}

// The plain numbers' marks of a window whose fields end at `ends` (none of
// them inside quotes) and start at `starts`, stored at its view's place.
[[gnu::always_inline]] inline void mark_plain_numbers(const field_marks& marks, std::uint64_t ends, std::uint64_t starts, std::uint64_t inside,
                                                      const char* view, plain_marks& plain)
{
    const std::uint64_t in_fields = ~ends & inside;
    const std::uint64_t points = marks.points & in_fields;
    const std::uint64_t digits = marks.digits & in_fields;
    std::uint64_t wrong = in_fields & ~(marks.digits | marks.points | (marks.signs & starts));
    // A carry from a field's point into another point: a second one.
    wrong |= (add_carrying(in_fields, points, plain.carries[0]) ^ in_fields ^ points) & points;
    const std::uint64_t wrong_ends = add_carrying(in_fields, wrong, plain.carries[1]) & ends;
    const std::uint64_t digit_ends = add_carrying(in_fields, digits, plain.carries[2]) & ends;
    const std::uint64_t nonzero_ends = add_carrying(in_fields, digits & ~marks.zeros, plain.carries[3]) & ends;
    const std::uint64_t plain_ends = digit_ends & ~wrong_ends;
    const auto offset = static_cast<std::size_t>(view - plain.view_start);
    store_marks(plain.plain, offset, plain_ends);
    store_marks(plain.zero, offset, plain_ends & ~nonzero_ends);
}

// Bit i of the result is the XOR of bits 0 to i of `bits`.
constexpr std::uint64_t prefix_xor(std::uint64_t bits)
{
    for (int shift = 1; shift < 64; shift *= 2) bits ^= bits << shift;
    return bits;
}

// `find_fields` for a path whose `find_field_marks(window, delimiter)` gives
// the window's field_marks, whose `store_view(window, view, spaces, glued)`
// stores the window's 64 bytes at `view` with ' ' for each bit of `spaces`
// and `glue` for each of `glued`, and whose `store_positions` does what the
// function of that name does.
// With `plain`, it makes the plain numbers' marks instead of a view: the
// positions are then in the text itself (`scan.view` is `scan.window`), for
// the plain numbers are copied as they stand, and the batch code, which
// reads the view, is not run.
template <bool plain, bool comma_point, class FindMarks, class StoreView, class StorePositions>
[[gnu::always_inline]] inline int scan_fields(field_scan& scan, const char* last, const char** fields, int wanted, FindMarks find_field_marks,
                                              StoreView store_view, StorePositions store_positions)
{
    const bool blank_fields = scan.delimiter == ' ';
    const char* window = scan.window;
    char* view = scan.view;
    std::uint64_t after_separator = scan.after_separator;
    std::uint64_t in_quote = scan.in_quote;
    int count = 0;
    for (; window <= last && count < wanted; window += window_size, view += window_size) {
        field_marks marks = find_field_marks(window, scan.delimiter);
        // Nothing after the last line counts.
        std::uint64_t inside = ~std::uint64_t{0};
        if (last - window < 63) {
            inside = ~(~std::uint64_t{0} << (last - window + 1));
            marks.quotes &= inside;
            marks.delimiters &= inside;
            marks.breaks &= inside;
        }
        // A '\r' is part of the line break when a '\n' follows it, here or
        // as the next window's first byte.
        const std::uint64_t next_breaks = marks.breaks >> 1 | std::uint64_t{window[window_size] == '\n'} << 63;
        const std::uint64_t line_returns = marks.returns & next_breaks;
        std::uint64_t odd = marks.others | (marks.returns & ~next_breaks);
        if constexpr (comma_point) odd |= marks.points;
        if (!blank_fields) odd |= marks.blanks & ~marks.delimiters;  // a tab may be the delimiter
        // Under blanks the '\r' of a line break ends the last field as a
        // blank would, and starts none: "1 2\t\r\n" has two fields.
        std::uint64_t separators = (blank_fields ? marks.blanks | line_returns : marks.delimiters) | marks.breaks;
        std::uint64_t quoted = 0;
        if ((marks.quotes | in_quote) != 0) {
            quoted = prefix_xor(marks.quotes) ^ in_quote;  // the opening quote and what follows it
            const std::uint64_t opening = marks.quotes & quoted;
            const std::uint64_t closing = marks.quotes & ~quoted;
            separators &= ~quoted;
            const std::uint64_t before_field = separators << 1 | after_separator;
            // What may follow a closing quote, the next window's first byte
            // included: a separator, a '\r' before the '\n', or the second
            // quote of a pair. Any other '\r' is text after the quote. The
            // byte after the next window's first is read only where both lie
            // among the lines, which end at `last`.
            const char next = window[window_size];
            const bool next_line_return = next == '\r' && last - window > window_size && window[window_size + 1] == '\n';
            const bool next_ends = next == '\n' || next_line_return || next == '"' ||
                                   (blank_fields ? next == ' ' || next == '\t' : next == scan.delimiter);
            const std::uint64_t ends = separators | line_returns | opening;
            const std::uint64_t after_closing = ends >> 1 | std::uint64_t{next_ends} << 63;
            const std::uint64_t misplaced = (opening & ~(before_field | closing << 1)) | (closing & ~after_closing);
            if (misplaced != 0) {
                scan.irregular = window;
                break;
            }
            // A record's line breaks inside quotes end no line.
            if ((marks.breaks & quoted) != 0) [[unlikely]] {
                scan.quoted_breaks = true;
                marks.breaks &= ~quoted;
            }
            in_quote = quoted >> 63 != 0 ? ~std::uint64_t{0} : 0;
            odd &= ~quoted;
        }
        const std::uint64_t starts = (separators << 1 | after_separator) & ~marks.breaks & inside & (blank_fields ? ~separators : ~std::uint64_t{0});
        after_separator = separators >> 63;
        if constexpr (!plain) store_view(window, view, blank_fields ? 0 : marks.delimiters & ~quoted, odd & inside);
        const std::uint64_t events = starts | marks.breaks;
        if constexpr (plain) {
            plain_marks& marked = *scan.plain;
            mark_plain_numbers(marks, separators | (line_returns & ~quoted), starts, inside, view, marked);
            // A line break's place among the positions: the events before it.
            mark_lanes(marked.lane_breaks, marked.lane, count, events, marks.breaks);
        }
        if (scan.zeros != nullptr) {
            // A byte 63 is left as any field: what ends it lies in the next
            // window, and its writer leaves the zero out.
            const std::uint64_t ends = separators | (line_returns & ~quoted);
            mark_lanes(scan.zeros->zeros, scan.zeros->lane, count, events, starts & marks.zeros & ends >> 1);
            if constexpr (!plain) mark_lanes(scan.zeros->breaks, scan.zeros->lane, count, events, marks.breaks);
        }
        store_positions(fields + count, view, events);
        count += std::popcount(events);
    }
    scan.window = window;
    scan.view = view;
    scan.after_separator = after_separator;
    scan.in_quote = in_quote;
    return count;
}

// `scan_fields` with the plain numbers' marks where the scan asks for them:
// each path's `find_fields` is this with its own operations.
template <class FindMarks, class StoreView, class StorePositions>
[[gnu::always_inline]] inline int scan_fields_as_asked(field_scan& scan, const char* last, const char** fields, int wanted,
                                                       FindMarks find_field_marks, StoreView store_view, StorePositions store_positions)
{
    // The marks of the points are made only where they are used: the
    // plain numbers' marks take a '.' for the point, and there is no view.
    if (scan.plain != nullptr) return scan_fields<true, false>(scan, last, fields, wanted, find_field_marks, store_view, store_positions);
    if (scan.comma_point) return scan_fields<false, true>(scan, last, fields, wanted, find_field_marks, store_view, store_positions);
    return scan_fields<false, false>(scan, last, fields, wanted, find_field_marks, store_view, store_positions);
}

// Each path's `find_fields`, under the contract above, is declared with its
// other operations in the path's folder (NAME_path.hpp).

}  // namespace sparsify
