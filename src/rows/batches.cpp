// The row writer's batches (row_writer.hpp). The words of all the lines of a
// block, split at any white space, and their line breaks are found by the
// number path 64 bytes at a time and go into batches in order, so that
// batches run across short lines. The path converts a batch's common
// numbers at once (vector_number.hpp); the writer writes them, and the words
// they leave one by one, by the stream's rules (stream_rules.hpp).

#include "io/column_index.hpp"
#include "numbers/padded_text.hpp"
#include "paths/batch_writer.hpp"
#include "rows/row_writer.hpp"
#include "rows/stream_rules.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace sparsify {
namespace {

// The most a batch of words adds between two checks for room: each lane, a
// settled number or a value converted one by one, adds at most a value.
constexpr std::size_t max_batch_chars = max_short_numbers * max_value_chars;
static_assert(max_settled_chars <= max_value_chars);

// The words found ahead of their conversion, line breaks among them, in
// order: converted in batches of `max_short_numbers` once there are
// `words_per_run`, with the room that the search for them needs.
constexpr int words_per_run = 8 * max_short_numbers;
constexpr int max_listed_words = words_per_run + max_words_past_wanted;
constexpr int batches_per_run = (max_listed_words + max_short_numbers - 1) / max_short_numbers;
// A batch is filled up to a whole group of lanes (`start_batch`).
static_assert(word_room(words_per_run) >= (max_listed_words + lanes_per_group - 1) / lanes_per_group * lanes_per_group);

struct word_list {
    const char* words[word_room(words_per_run)];
    int count;
    short_numbers numbers[batches_per_run];
};

// Where the writing of a list of words stands.
struct batch_state {
    char* text;
    std::int64_t column;    // the next value's, in the line being written
    bool stopped;           // reading of the last line has ended
    const char* converted;  // words before this belong to lines done already
    const char* last;       // the last line's '\n', or the white space after a piece of a line
    output_buffer& out;
};

// Writes the settled lanes of `numbers` from `lane` on, up to the next lane
// that is neither settled nor (where the path writes them) a line break, or
// `end`; returns the lane where it stopped. The path's vector writer takes
// the run where it can; the scalar loop the others.
SPARSIFY_ALWAYS_INLINE int write_settled_run(const short_numbers& numbers, int lane, int end, const number_path& path, std::int64_t& column,
                                             char*& text, output_buffer& out)
{
    if (path.write_settled != nullptr) {
        const int stop = std::min(end, lane + std::countr_zero(~(numbers.settled | numbers.breaks) >> lane));
        if (vector_run_fits(path, column, stop - lane)) {
            text = reserve(out, text, max_settled_chars * static_cast<std::size_t>(stop - lane) + write_settled_slack);
            const written_run run = write_vector_run(path, numbers, lane, stop, column, false, text);
            text = run.text;
            column = run.column;
            return stop;
        }
    }
    const int stop = std::min(end, lane + std::countr_zero(~numbers.settled >> lane));
    text = write_settled_lanes(numbers, lane, stop, column, text);
    return stop;
}

// The rest of the line from `rest`, where a word was not exactly one number
// (numbers glued together, text): by the stream's rules. Returns the end of
// the line: its '\n', a word still to come, or `state.last` for a piece of a
// line, which goes on.
const char* write_line_rest(const char* rest, batch_state& state, char*& text)
{
    auto line_end = static_cast<const char*>(std::memchr(rest, '\n', static_cast<std::size_t>(state.last + 1 - rest)));
    if (line_end == nullptr) line_end = state.last;
    line_state line{state.column, false, false, {}};
    write_rest(rest, line_end, line, text, state.out);
    state.column = line.column;
    state.stopped = line.stopped;
    state.converted = line_end;
    text = reserve(state.out, text, max_batch_chars);
    return line_end;
}

// Writes the words of `list` as the lines would be converted one by one:
// the numbers the batch code settled from its results, the other words one
// by one. When a word ends its line's common case, `write_line_rest` takes
// the rest of that line, and the words in it are skipped.
void finish_words(const word_list& list, batch_state& state, const number_path& path)
{
    // Local copies, kept in registers: `state` lives in memory, and every
    // byte written could alias it.
    char* text = state.text;
    std::int64_t column = state.column;
    int i = 0;  // the next word to write
    while (i < list.count && list.words[i] < state.converted) ++i;
    for (int batch = 0; batch * max_short_numbers < list.count; ++batch) {
        const int first = batch * max_short_numbers;
        const short_numbers& numbers = list.numbers[batch];
        const int end = std::min(list.count - first, max_short_numbers);
        text = reserve(state.out, text, max_batch_chars);
        for (int lane = i - first; lane < end;) {
            lane = write_settled_run(numbers, lane, end, path, column, text, state.out);
            if (lane == end) break;
            const char* const word = list.words[first + lane++];
            if (*word == '\n') {
                *text++ = '\n';
                column = 0;
                continue;
            }
            // `text` itself is not handed out by reference, so that it can
            // stay in a register in the loop.
            char* value_text = text;
            const char* const number_end = write_value(word, column, value_text, state.out);
            column += number_end != nullptr;
            if (number_end == nullptr || !is_space(*number_end)) {
                state.column = column;
                const char* const line_end = write_line_rest(number_end == nullptr ? word : number_end, state, value_text);
                column = state.column;
                i = first + lane;
                while (i < list.count && list.words[i] < line_end) ++i;
                lane = i - first;
            }
            text = value_text;
        }
        i = std::max(i, first + max_short_numbers);
    }
    state.text = text;
    state.column = column;
}

// Converts and writes the words of `list`, and empties it.
void convert_words(word_list& list, const number_path& path, batch_state& state)
{
    for (int first = 0, batch = 0; first < list.count; first += max_short_numbers, ++batch)
        start_batch(list.words + first, std::min(max_short_numbers, list.count - first), word_room(words_per_run) - first, list.numbers[batch], path);
    finish_words(list, state, path);
    list.count = 0;
}

// The lines in [p, last], the first going on from `line`, which is left as
// the last one ends: `last` may also be the white space after a piece of a
// line, without a line break.
char* write_lines_in_batches(const char* p, const char* last, line_state& line, const number_path& path, output_buffer& out,
                             char* text)
{
    batch_state state{text, line.column, false, p, last, out};
    word_list list;
    list.count = 0;
    word_scan scan{p, 1};  // the first line's start counts as following white space
    while (scan.window <= last) {
        list.count += find_batch_words(path, scan, last, list.words + list.count, word_room(words_per_run) - list.count, words_per_run - list.count);
        if (list.count >= words_per_run) convert_words(list, path, state);
    }
    if (list.count != 0) convert_words(list, path, state);
    line = {state.column, state.stopped, false, {}};
    return state.text;
}

}  // namespace

std::size_t min_output_size() { return max_batch_chars; }

char* write_lines(const char* p, const char* last, line_state first, const number_path& path, output_buffer& out, char* text)
{
    if (first.stopped) {
        // The reading of the first line has ended: the rest of it is skipped.
        const auto line_end = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last + 1 - p)));
        text = reserve(out, text, 1);
        *text++ = '\n';
        p = line_end + 1;
        if (p > last) return text;
        first = {};
    }
    return write_lines_in_batches(p, last, first, path, out, text);
}

char* write_row_piece(const char* p, const char* last, line_state& line, const number_path& path, output_buffer& out, char* text)
{
    if (line.stopped) return text;
    return write_lines_in_batches(p, last, line, path, out, text);
}

}  // namespace sparsify
