// The table reader: the block reader (block_reader.hpp) with the table as
// its policy. It sets the table up from its first line, and hands the whole
// lines of each block to the batch reading (table_batches.cpp), which takes
// the lines of the common shape and hands each other line to the rules
// (table_lines.cpp). A line that goes on past its block is held whole,
// unless its label comes first: then its fields are converted as it
// streams.

#include <sparsify/csv_conversion.hpp>

#include "csv/convert_on_path.hpp"
#include "csv/fields.hpp"
#include "csv/table.hpp"
#include "csv/table_batches.hpp"
#include "csv/values.hpp"
#include "io/block_input.hpp"
#include "io/block_reader.hpp"
#include "io/block_size.hpp"
#include "numbers/padded_text.hpp"

#include <algorithm>
#include <cstring>
#include <ios>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

namespace sparsify {
namespace {

struct table_reader {
    const csv_options& options;
    const number_path& path;
    table_reading reading;
    table t;
    field_list list;
    line_piece piece;
    bool in_piece = false;  // a line is being read in pieces
    std::size_t classes_before_piece = 0;
    bool piece_failed = false;  // the line read in pieces failed at its end
    bool set_up = false;
};

// The line [p, end) without its '\r' before the '\n'.
std::string_view line_text(const char* p, const char* end)
{
    if (end != p && end[-1] == '\r') --end;
    return {p, static_cast<std::size_t>(end - p)};
}

// Sets the table up from its first non-blank line. A header gives no output;
// a first line of data is converted.
result first_line(std::string_view line, table_reader& reader, char*& text, output_buffer& out)
{
    bool header = false;
    result outcome = set_up_table(line, reader.options, reader.t, header);
    if (outcome.error != error_code::none) return outcome;
    reader.set_up = true;
    if (header) return {};
    return write_table_line(line, reader.t, text, out);
}

// Converts the whole lines [p, last], `*last` being the last one's '\n',
// the table set up from the first that is not blank. `line_padding` bytes
// after `last` must be readable.
result convert_block_lines(const char* p, const char* last, table_reader& reader, char*& text, output_buffer& out)
{
    while (!reader.set_up && p <= last) {
        const auto line_end = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last + 1 - p)));
        ++reader.t.state.line;
        const std::string_view line = line_text(p, line_end);
        p = line_end + 1;
        if (is_blank_line(line)) continue;
        if (result outcome = first_line(line, reader, text, out); outcome.error != error_code::none) return outcome;
    }
    if (p > last) return {};
    return convert_table_lines(p, last, reader.t, reader.list, reader.path, reader.reading, text, out);
}

// Converts the end of the line read in pieces, up to its '\n' at
// `line_end`; moves `p` past it.
result finish_piece(const char*& p, const char* line_end, table_reader& reader, char*& text, output_buffer& out)
{
    reader.in_piece = false;
    reader.piece_failed = true;  // until it is known not to
    const std::string_view rest = line_text(p, line_end);
    const char* left = nullptr;
    result outcome = write_table_piece(rest.data(), rest.data() + rest.size(), true, reader.piece, reader.t, text, &out, left);
    reader.piece_failed = outcome.error != error_code::none;
    p = line_end + 1;
    return outcome;
}

struct table_policy {
    table_reader& reader;
    result& outcome;
    std::size_t output_size;  // the output buffer's room before the table is set up
    std::size_t most_output;  // the most it has
    bool sized = false;

    bool whole_lines(const char* p, const char* last, output_buffer& out, char*& text)
    {
        if (reader.in_piece) {
            outcome = finish_piece(p, static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last + 1 - p))), reader, text, out);
            if (outcome.error != error_code::none) return false;
        }
        if (p <= last) outcome = convert_block_lines(p, last, reader, text, out);
        if (outcome.error != error_code::none) return false;
        if (reader.set_up && !sized) {
            // Once the first line tells the number of fields, the buffer
            // grows where a whole line of the batches may need more: the
            // pages past that are never touched.
            sized = true;
            out.end = out.begin + std::min(most_output, std::max(output_size, line_room(reader.t.schema, block_size) + min_table_output()));
        }
        return true;
    }

    // A full block inside one line. With the label first, and the weight
    // and the query id before every feature, the fields it
    // holds whole are converted, and the rest carried; otherwise the line
    // is held whole, and the block grows.
    bool wants_piece(bool block_full) const { return block_full && reader.set_up && reader.t.schema.in_reading_order; }

    bool piece(const char* p, const char*, const char* end, output_buffer& out, char*& text, const char*& carried)
    {
        if (!reader.in_piece) {
            // The line's first piece: the line is counted once, here.
            ++reader.t.state.line;
            if (reader.t.state.classes != nullptr) reader.classes_before_piece = reader.t.state.classes->size();
        }
        reader.in_piece = true;
        // A field longer than the block stays, and the block grows.
        outcome = write_table_piece(p, end, false, reader.piece, reader.t, text, &out, carried);
        return outcome.error == error_code::none;
    }
};

result read_table(std::istream& input, std::ostream& output, table_reader& reader)
{
    // At least 64 KiB of output whatever the block size, and room for the
    // batches' lines once the table is set up.
    const std::size_t output_size = std::max<std::size_t>(block_size, 1 << 16) + max_entry_chars(max_written_chars) + min_table_output();
    const std::size_t most_output = output_size + max_table_output(block_size);
    const std::unique_ptr<char[]> written(new char[most_output]);
    output_buffer out{written.get(), written.get() + output_size, output};
    char* text = out.begin;
    result outcome;
    table_policy policy{reader, outcome, output_size, most_output};
    const blocks_read read = read_blocks(input, out, text, policy, byte_order_mark);
    if (read.read_failed) outcome.error = error_code::read_failed;
    // A line that failed takes back the class names it added.
    if (outcome.error != error_code::none && (reader.in_piece || reader.piece_failed)) take_back_classes(reader.t, reader.classes_before_piece);
    if (outcome.error == error_code::none && !output) outcome.error = error_code::write_failed;
    return outcome;
}

}  // namespace

result convert_csv(std::istream& input, std::ostream& output, const csv_options& options, const csv_lists& lists, const number_path& path,
                   table_reading reading)
{
    if (result refused = check_options(options); refused.error != error_code::none) return refused;
    // Neither stream throws while the table is read: a failure comes back
    // as the outcome. Their exception masks are put back afterwards, less
    // the state bits they would throw on, and also when an allocation
    // failure ends the conversion.
    exceptions_restored restore_input{input, input.exceptions()};
    exceptions_restored restore_output{output, output.exceptions()};
    input.exceptions(std::ios::goodbit);
    output.exceptions(std::ios::goodbit);
    table_reader reader{options, path, reading, {}, {}, {}};
    csv_report own_report;
    reader.t.state.classes = lists.classes;
    reader.t.state.report = lists.report != nullptr ? lists.report : &own_report;
    *reader.t.state.report = {};
    result outcome = read_table(input, output, reader);
    // A read or write failure tells the lines read whole.
    if (outcome.error == error_code::read_failed || outcome.error == error_code::write_failed)
        outcome.line = reader.t.state.line - (reader.in_piece ? 1 : 0);
    restore_input.restore();
    restore_output.restore();
    return outcome;
}

result convert_csv(std::istream& input, std::ostream& output, const csv_options& options, std::vector<std::string>* classes,
                   const number_path& path, table_reading reading)
{
    return convert_csv(input, output, options, csv_lists{classes, nullptr}, path, reading);
}

result convert_csv(std::istream& input, std::ostream& output, const csv_options& options, std::vector<std::string>* classes)
{
    return convert_csv(input, output, options, csv_lists{classes, nullptr}, best_number_path());
}

result convert_csv(std::istream& input, std::ostream& output, const csv_options& options, const csv_lists& lists)
{
    return convert_csv(input, output, options, lists, best_number_path());
}

}  // namespace sparsify
