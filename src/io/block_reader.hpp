#pragma once

// The block reader under both programs: reads the input in blocks, hands
// the whole lines of each block on, and carries the rest of the block, the
// start of a line, over to the next. What the lines mean it leaves to the
// program's policy, which also tells what becomes of a line that goes on
// past its block: converted in pieces as it streams, or held whole while
// the block grows. Before a read that may have to wait it tells the output
// to hand over what is done, so that the lines of a pipe appear while its
// writer goes on.
//
// A policy is a type with three members, a template parameter so that its
// calls inline into the loop, as the row path wants:
//
//   bool whole_lines(const char* p, const char* last, bool input_ends, output_buffer& out, char*& text, const char*& carried);
//     Converts the lines [p, last], `*last` being the last one's '\n',
//     with `line_padding` readable bytes after `last`. The first goes on
//     from the pieces taken since the last call, if any. `carried` comes
//     in as `last + 1`; a policy that holds lines back for more (a record
//     that goes on past them) sets it to where they start, in [p, last],
//     and is handed them again at the start of the next call, unless
//     `input_ends`: these are the input's last lines.
//   bool wants_piece(bool block_full);
//     Whether the line so far, in a block with no '\n' among its new
//     bytes, is to be taken in pieces now; otherwise it is held whole, and
//     a full block grows.
//   bool piece(const char* p, const char* fresh, const char* end, output_buffer& out, char*& text, const char*& carried);
//     Converts what it can of [p, end), a line's text so far with no '\n'
//     in it, and sets `carried` to where the bytes it still needs begin, in
//     [p, end]. [fresh, end) is the last read's; [p, fresh) starts with
//     what the last piece carried, and is that alone when `wants_piece`
//     takes every block.
//
// Each returns false on a failure that ends the reading; the unfinished
// line is then dropped from the output.

#include "base/assert.hpp"
#include "io/block_input.hpp"
#include "io/block_size.hpp"
#include "io/output_buffer.hpp"
#include "numbers/padded_text.hpp"

#include <cstddef>
#include <istream>
#include <string_view>
#include <vector>

namespace sparsify {

// The padding that a policy may read past a block's last line, and a byte
// for the line break put after a last line that lacks one.
inline constexpr std::size_t block_padding = line_padding + 1;

// What ends a line. `detect` is the table program's: the input's first
// line break tells, and a lone '\r' (one that no '\n' follows) before any
// '\n' makes it `cr`, as old Mac programs write tables. Under `cr` every
// '\r' is a line end and a '\n' right after one belongs to it; the block
// then holds each of these ends as a '\n', so that the policy sees '\n'
// line ends alone.
enum class line_ends { lf, detect, cr };

// The block and what it holds: the carried start of a line, then new bytes.
struct line_block {
    std::vector<char> bytes = std::vector<char>(block_size + block_padding);
    std::size_t filled = 0;
    // Dropped where the input starts with it (the table program's byte
    // order mark); empty drops nothing.
    std::string_view skipped_start;
    bool at_start = true;
    line_ends ends = line_ends::lf;
    std::size_t undecided = 0;  // under `detect`: the bytes searched for a line break so far
    bool after_cr = false;      // under `cr`: the last byte read was a '\r'
};

// Reads what the input holds into the block after its carried bytes,
// growing a full block; sets `fresh` to the first new byte. False when
// nothing is to be handed on yet: the input's first bytes are too few to
// tell whether they start with `skipped_start`, or are that alone.
bool fill_block(std::istream& input, line_block& block, const char*& fresh);

// Whether the next read finds no room without growing the block.
inline bool block_full(const line_block& block) { return block.filled + block_padding == block.bytes.size(); }

// Moves the bytes from `from` on to the block's front, for the next read to
// go on after them.
void carry_over(line_block& block, const char* from);

// How a reading ended.
struct blocks_read {
    bool stopped = false;      // the policy failed
    bool read_failed = false;  // the input did
};

// Reads the input to its end, a read error, a failed output, or the
// policy's failure. A last line without a line break is still a line; the
// start of a line that a failure cut short is dropped. Hands the output
// over at the end.
template <class Policy>
blocks_read read_blocks(std::istream& input, output_buffer& out, char*& text, Policy& policy, std::string_view skipped_start = {},
                        line_ends ends = line_ends::lf)
{
    line_block block;
    block.skipped_start = skipped_start;
    block.ends = ends;
    blocks_read result;
    bool piece_taken = false;  // since the last whole lines
    while (out.stream) {
        // Nothing buffered in the stream means the next read may wait.
        if (input.rdbuf()->in_avail() <= 0) text = hand_over(out, text);
        if (input.peek() == std::istream::traits_type::eof()) break;
        const char* fresh = nullptr;
        if (!fill_block(input, block, fresh)) continue;
        const char* const start = block.bytes.data();
        const char* const end = start + block.filled;
        // The last '\n' lies among the new bytes if anywhere.
        const char* carried = start;
        if (const char* const last_break = find_last_break(fresh, end)) {
            carried = last_break + 1;
            if (!policy.whole_lines(start, last_break, false, out, text, carried)) {
                result.stopped = true;
                break;
            }
            piece_taken = false;
        } else if (policy.wants_piece(block_full(block))) {
            if (!policy.piece(start, fresh, end, out, text, carried)) {
                result.stopped = true;
                break;
            }
            piece_taken = true;
        }
        carry_over(block, carried);
    }
    if (!result.stopped && input.bad()) {
        result.read_failed = true;
    } else if (!result.stopped && (piece_taken || block.filled != 0) && out.stream) {
        char* const start = block.bytes.data();
        start[block.filled] = '\n';
        const char* carried = start + block.filled + 1;
        result.stopped = !policy.whole_lines(start, start + block.filled, true, out, text, carried);
    }
    // Only whole lines are written.
    if (result.stopped || result.read_failed) text = drop_unfinished_line(out, text);
    text = hand_over(out, text);
    return result;
}

}  // namespace sparsify
