// The stream reader: the block reader (block_reader.hpp) with the row
// writer (row_writer.hpp) as its policy. Whole lines go to the writer, and
// so does the start of a line that goes on past its block, of which only
// what the writer still needs is carried to the next block. It finds line
// breaks and nothing else: what a number is, the writer and the number
// code know. It looks at each new byte once or twice, so that time grows
// with the input whatever the length of its lines.

#include <sparsify/row_conversion.hpp>

#include "io/block_input.hpp"
#include "io/block_reader.hpp"
#include "numbers/padded_text.hpp"
#include "rows/row_conversion_internal.hpp"
#include "rows/row_writer.hpp"

#include <algorithm>
#include <ios>
#include <istream>
#include <ostream>
#include <vector>

namespace sparsify {

namespace {

struct row_policy {
    const number_path& path;
    line_state line;  // the line that the carried bytes belong to

    bool whole_lines(const char* p, const char* last, bool, output_buffer& out, char*& text, const char*&)
    {
        text = write_lines(p, last, line, path, out, text);
        line = {};
        return true;
    }

    // Every block inside a line: the writer takes what it can of the line
    // so far, so that only a number longer than a block is held.
    static bool wants_piece(bool) { return true; }

    bool piece(const char* p, const char* fresh, const char* end, output_buffer& out, char*& text, const char*& carried)
    {
        text = write_line_start(p, fresh, end, line, path, out, text, carried);
        return true;
    }
};

// Converts every line, the input's exceptions turned off.
void convert_rows(std::istream& input, std::ostream& output, const number_path& path)
{
    // A block's worth of converted text, and a batch's room, whatever the
    // block size: only a line that outgrows a block goes out in pieces.
    std::vector<char> written(block_size + min_output_size());
    output_buffer out{written.data(), written.data() + written.size(), output};
    char* text = out.begin;
    row_policy policy{path, {}};
    // A read error drops the line it cut short; the stream tells of it.
    read_blocks(input, out, text, policy);
}

}  // namespace

void convert_stream(std::istream& input, std::ostream& output, const number_path& path)
{
    // The conversion reads on past the empty lines and the end of the input
    // where the stream's own exceptions would cut it short; they are raised
    // at the end, once every line is written.
    const std::ios::iostate exceptions = input.exceptions();
    input.exceptions(std::ios::goodbit);
    exceptions_restored restore{input, exceptions};
    convert_rows(input, output, path);
    // A getline loop ends when a getline fails: at the end of the input, or
    // on a read error.
    if (input.eof() || input.bad()) input.setstate(std::ios::failbit);
    restore.ended = true;
    input.exceptions(exceptions);
}

void convert_line(std::string_view line, std::ostream& output, const number_path& path)
{
    std::vector<char> copy(line.size() + line_padding, '\n');
    line.copy(copy.data(), line.size());
    std::vector<char> written(min_output_size());
    output_buffer out{written.data(), written.data() + written.size(), output};
    char* text = out.begin;
    // A '\n' inside the line is white space, as a string stream over the
    // line reads it, where the batches would take it for a line break: a
    // space reads the same.
    std::replace(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(line.size()), '\n', ' ');
    text = write_lines(copy.data(), copy.data() + line.size(), {}, path, out, text);
    hand_over(out, text);
}

void convert_stream(std::istream& input, std::ostream& output) { convert_stream(input, output, best_number_path()); }

void convert_line(std::string_view line, std::ostream& output) { convert_line(line, output, best_number_path()); }

}  // namespace sparsify
