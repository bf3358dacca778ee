#pragma once

// The batches as both programs use them: the words of a batch handed to the
// path's batch code, and the runs of settled numbers it gives written out,
// by the path's vector writer where it has one and can take the run, lane
// by lane otherwise. The path's operations are called here alone, so that
// their contracts (vector_number.hpp, number_paths.hpp) are checked once
// for every path.

#include "base/assert.hpp"
#include "io/column_index.hpp"
#include "numbers/padded_text.hpp"
#include "paths/number_paths.hpp"

#include <cstddef>
#include <cstdint>

namespace sparsify {

// The longest word the batch code settles, a sign, 8 characters and 10
// more digits, takes 20 bytes with the white space after it. A batch whose
// words lie further apart than this on average holds mostly longer ones,
// which it would convert for nothing.
inline constexpr std::ptrdiff_t max_mean_word_gap = 21;

// The most a settled number adds with its index from the table: " k:", its
// sign, 8 characters.
inline constexpr std::size_t max_settled_chars = max_table_index_chars + 1 + 8;

// A batch with no lane settled, no sign and no line break marked.
SPARSIFY_ALWAYS_INLINE void clear_batch(short_numbers& numbers) { numbers.negative = numbers.settled = numbers.breaks = 0; }

// The path's `find_words`, into `words`, which has room for `room`
// positions.
SPARSIFY_ALWAYS_INLINE int find_batch_words(const number_path& path, word_scan& scan, const char* last, const char** words, [[maybe_unused]] std::ptrdiff_t room,
                                            int wanted)
{
    SPARSIFY_ASSERT(wanted > 0 && room >= word_room(wanted));
    return path.find_words(scan, last, words, wanted);
}

// The path's `find_fields`, with the room of `find_batch_words`.
SPARSIFY_ALWAYS_INLINE int find_batch_fields(const number_path& path, field_scan& scan, const char* last, const char** fields, [[maybe_unused]] std::ptrdiff_t room,
                                             int wanted)
{
    SPARSIFY_ASSERT(wanted > 0 && room >= word_room(wanted));
    return path.find_fields(scan, last, fields, wanted);
}

// Converts the numbers of `words[0..count)` with the path's batch code,
// unless they lie too far apart for it (`max_mean_word_gap`); returns
// whether it ran. `words` has room for `room` pointers: the batch is filled
// up to a whole group of lanes with pointers that are read, not written.
// Where it does not run, no lane is settled and no line break marked.
// Where words were left out between them (the zeros of a table), the mean
// gap is taken over the `spanned` words that lay from the first to the last.
SPARSIFY_ALWAYS_INLINE bool start_spanning_batch(const char** words, int count, int spanned, [[maybe_unused]] std::ptrdiff_t room, short_numbers& numbers,
                                                 const number_path& path)
{
    SPARSIFY_ASSERT(count >= 1 && count <= max_short_numbers && spanned >= count - 1);
    clear_batch(numbers);
    if (words[count - 1] - words[0] > max_mean_word_gap * spanned) return false;
    const int lanes = (count + lanes_per_group - 1) / lanes_per_group * lanes_per_group;
    SPARSIFY_ASSERT(room >= lanes);
    for (int i = count; i < lanes; ++i) words[i] = words[0];
    path.convert_short_numbers(words, count, numbers);
    return true;
}

SPARSIFY_ALWAYS_INLINE bool start_batch(const char** words, int count, std::ptrdiff_t room, short_numbers& numbers, const number_path& path)
{
    return start_spanning_batch(words, count, count - 1, room, numbers, path);
}

// Writes lane `lane` of `numbers`, a settled number, at `text`: its sign and
// its text. Returns the end. The signs come as a copy of `numbers.negative`,
// which a loop keeps in a register: a byte written through `text` could
// alias it.
SPARSIFY_ALWAYS_INLINE char* write_settled_number(const short_numbers& numbers, std::uint32_t negative, int lane, char* text)
{
    *text = '-';
    text += negative >> lane & 1;
    store8(text, numbers.text[lane]);
    return text + numbers.written[lane];
}

// Whether lane `lane` of `numbers`, settled, is a zero, as 1 or 0 for
// arithmetic without a branch.
SPARSIFY_ALWAYS_INLINE std::ptrdiff_t settled_zero(const short_numbers& numbers, int lane)
{
    return (numbers.written[lane] == 1) & ((numbers.text[lane] & 0xFF) == '0');
}

// Writes the settled numbers of lanes [lane, stop), each with its index,
// as values number `column` on; returns the end of the text and advances
// `column`. The loop is tight: little else needs a register in it.
SPARSIFY_ALWAYS_INLINE char* write_settled_lanes(const short_numbers& numbers, int lane, int stop, std::int64_t& column, char* text)
{
    const std::uint32_t negative = numbers.negative;
    for (; lane < stop; ++lane) text = write_settled_number(numbers, negative, lane, index_text(text, column++));
    return text;
}

// Whether the path's vector writer can take a run of `count` values from
// value number `column` on: it has one, and every index is in the table.
SPARSIFY_ALWAYS_INLINE bool vector_run_fits(const number_path& path, std::int64_t column, int count)
{
    return path.write_settled != nullptr && in_index_table(column, count);
}

// The path's vector writer on lanes [lane, stop), which `vector_run_fits`
// allows: each a settled number or a line break, the first as value number
// `column`. With `drop_zeros` a zero takes its column and writes nothing
// (there is then no line break among them). It may write
// `write_settled_slack` bytes past the end it returns.
SPARSIFY_ALWAYS_INLINE written_run write_vector_run(const number_path& path, const short_numbers& numbers, int lane, int stop, std::int64_t column,
                                                    bool drop_zeros, char* text)
{
    SPARSIFY_ASSERT(lane >= 0 && lane <= stop && stop <= max_short_numbers);
    SPARSIFY_ASSERT(vector_run_fits(path, column, stop - lane));
    SPARSIFY_ASSERT(!drop_zeros || path.write_nonzero != nullptr);
    return drop_zeros ? path.write_nonzero(numbers, lane, stop, column, text) : path.write_settled(numbers, lane, stop, column, text);
}

}  // namespace sparsify
