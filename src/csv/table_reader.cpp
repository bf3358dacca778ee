// The table reader: the block reader (block_reader.hpp) with the table as
// its policy. It sets the table up from its first line, and hands the whole
// lines of each block to the batch reading (table_batches.cpp), which takes
// the lines of the common shape and hands each other line to the rules
// (table_lines.cpp). A line that goes on past its block is held whole,
// unless its label comes first: then its fields are converted as it
// streams. A record whose quoted field holds line breaks, and goes on past
// the block's last line, is held whole.

#include <sparsify/csv_conversion.hpp>

#include "csv/convert_on_path.hpp"
#include "csv/fields.hpp"
#include "csv/table.hpp"
#include "csv/table_batches.hpp"
#include "csv/table_report.hpp"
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
    std::size_t categories_before_piece = 0;
    bool piece_failed = false;  // the line read in pieces failed at its end
    bool set_up = false;
    std::uint64_t lines_skipped = 0;  // of options.skip_lines
    char sep_delimiter = 0;           // the delimiter that Excel's "sep=" line names
    bool first_line_marked = false;   // the line that set the table up starts with '#'
    bool before_data = false;         // after a header, until the first data line tells R's layout or not
    // The line read in pieces: whether its first non-blank byte is known
    // yet, whether it is '#', and whether it is the comment character,
    // which leaves the line out.
    bool piece_start_known = false;
    bool piece_marked = false;
    bool in_comment = false;
    std::size_t classes_at_start = 0;  // the class names given before the table
    bool holding = false;  // the carried bytes start with a record held whole
};

// The first byte of `line` that is no blank, or 0.
char first_non_blank(std::string_view line)
{
    const auto found = std::find_if_not(line.begin(), line.end(), is_blank);
    return found == line.end() ? 0 : *found;
}

bool is_comment(std::string_view line, char comment) { return comment != 0 && first_non_blank(line) == comment; }

// The encoding that a line read before the table is set up shows, as iconv
// names it, where it is UTF-16 or UTF-32: by the byte order mark that opens
// the table, or by NUL bytes, which no UTF-8 text of a table holds. Past
// line 1 a line starts after the '\n' of the line before, whose NUL comes
// after it in little-endian text.
std::string_view wide_encoding(std::string_view line, std::uint64_t number)
{
    const auto starts = [&](std::string_view bytes) { return line.substr(0, bytes.size()) == bytes; };
    using namespace std::string_view_literals;
    if (number == 1) {
        if (starts("\xFF\xFE\0\0"sv)) return "UTF-32LE";
        if (starts("\0\0\xFE\xFF"sv)) return "UTF-32BE";
        if (starts("\xFF\xFE"sv)) return "UTF-16LE";
        if (starts("\xFE\xFF"sv)) return "UTF-16BE";
    }
    const std::size_t nul = line.find('\0');
    if (nul == line.npos) return {};
    const bool four = line.size() >= 4;
    if (number == 1) {
        if (four && line[0] != 0 && line[1] == 0 && line[2] == 0 && line[3] == 0) return "UTF-32LE";
        if (four && line[0] == 0 && line[1] == 0 && line[2] == 0 && line[3] != 0) return "UTF-32BE";
        return nul % 2 == 0 ? "UTF-16BE" : "UTF-16LE";
    }
    if (four && line[0] == 0 && line[1] == 0 && line[2] == 0 && line[3] != 0) return "UTF-32LE";
    return "UTF-16LE";
}

// Excel's first line "sep=;": the delimiter it names, or 0.
char sep_line_delimiter(std::string_view line)
{
    if (line.size() != 5 || !line.starts_with("sep=")) return 0;
    const char d = line[4];
    return d == ',' || d == ';' || d == '|' || d == '\t' ? d : 0;
}

// The line [p, end) without its '\r' before the '\n'.
std::string_view line_text(const char* p, const char* end)
{
    if (end != p && end[-1] == '\r') --end;
    return {p, static_cast<std::size_t>(end - p)};
}

// The delimiter that the set-up takes for the first line `line`.
char first_delimiter(std::string_view line, const table_reader& reader)
{
    const csv_options& options = reader.options;
    if (reader.sep_delimiter != 0 && options.delimiter.type == delimiter::kind::detect && !(reader.sep_delimiter == ',' && options.decimal == ','))
        return reader.sep_delimiter;
    if (options.delimiter.type == delimiter::kind::blanks) return blank_delimiter;
    if (options.delimiter.type == delimiter::kind::character) return options.delimiter.symbol;
    return detect_delimiter(line, options.decimal);
}

// Whether the first record goes on past `line`: split under the delimiter
// that it shows, its fields come to a quote still open at its end.
bool first_record_goes_on(std::string_view line, const table_reader& reader)
{
    const char delimiter = first_delimiter(line, reader);
    const char* const end = line.data() + line.size();
    for (const char* p = line.data();;) {
        const field_split field = split_field(p, end, true, delimiter);
        if (field.status == split_status::open_quote) return true;
        if (field.status != split_status::field || field.last) return false;
        p = field.next;
    }
}

// Sets the table up from its first non-blank line. A header gives no output;
// a first line of data is converted.
result first_line(std::string_view line, table_reader& reader, char*& text, output_buffer& out)
{
    bool header = false;
    reader.first_line_marked = first_non_blank(line) == '#';
    result outcome;
    // A delimiter given wins over the "sep=" line; a comma cannot be one
    // under a decimal comma, and is left to the detection as the line were
    // not there.
    if (reader.sep_delimiter != 0 && reader.options.delimiter.type == delimiter::kind::detect &&
        !(reader.sep_delimiter == ',' && reader.options.decimal == ',')) {
        csv_options with_sep = reader.options;
        with_sep.delimiter = delimiter::character(reader.sep_delimiter);
        outcome = set_up_table(line, with_sep, reader.t, header, true);
    } else {
        outcome = set_up_table(line, reader.options, reader.t, header);
    }
    if (outcome.error != error_code::none) return outcome;
    reader.set_up = true;
    start_report(reader.t, header);
    reader.before_data = header;
    if (header) return {};
    return write_table_line(line, reader.t, text, out);
}

// A line before the table is set up that is left out: Excel's "sep=" line
// (line 1), the lines that options.skip_lines leaves out after it, blank
// lines and comments. Fails where the line shows UTF-16 or UTF-32.
result left_out(std::string_view line, table_reader& reader, bool& out_of_table)
{
    const std::uint64_t number = reader.t.state.line;
    if (const std::string_view encoding = wide_encoding(line, number); !encoding.empty()) {
        result failure;
        failure.error = error_code::not_utf8;
        failure.text = encoding;
        return failure;
    }
    out_of_table = true;
    if (number == 1 && (reader.sep_delimiter = sep_line_delimiter(line)) != 0) return {};
    if (reader.lines_skipped < reader.options.skip_lines) {
        ++reader.lines_skipped;
        return {};
    }
    out_of_table = is_blank_line(line) || is_comment(line, reader.options.comment);
    return {};
}

// Converts the data lines [p, last] of a table set up already, leaving out
// the comment lines: the runs of lines between them go to the batches.
result convert_without_comments(const char* p, const char* last, table_reader& reader, char*& text, output_buffer& out)
{
    const char* run = p;
    while (p <= last) {
        const char* line_end = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last + 1 - p)));
        if (is_comment({p, static_cast<std::size_t>(line_end - p)}, reader.options.comment)) {
            if (run != p) {
                result outcome = convert_table_lines(run, p - 1, reader.t, reader.list, reader.path, reader.reading, text, out);
                if (outcome.error != error_code::none) return outcome;
            }
            ++reader.t.state.line;
            run = line_end + 1;
        } else if (std::memchr(p, '"', static_cast<std::size_t>(line_end - p)) != nullptr) {
            // The lines inside a record's quoted field are its text, no
            // comments. A record open past `last` is the run's last, which
            // the batches hold.
            record_scan other;
            line_end = record_end(p, last, reader.t.schema.delimiter, p == reader.t.state.lines_start ? reader.t.state.held_scan : other);
            if (line_end == nullptr) break;
        }
        p = line_end + 1;
    }
    if (run > last) return {};
    return convert_table_lines(run, last, reader.t, reader.list, reader.path, reader.reading, text, out);
}

// R's write.table names the columns but not the row names before them:
// where the first data line among the whole lines [p, last] has one field
// more than the header, every line's first field is a row name. Its line
// is read later, as any other. Returns false where that record goes on
// past `last`: the lines from `p` are then held for the next block.
bool look_for_row_names(const char* p, const char* last, table_reader& reader)
{
    const char* const from = p;
    while (p <= last) {
        const auto line_end = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last + 1 - p)));
        const std::string_view line = line_text(p, line_end);
        p = line_end + 1;
        if (is_blank_line(line) || is_comment(line, reader.options.comment)) continue;
        // The record may go on over lines; one still open at the table's
        // end is counted to there, where its quote fails the count.
        const char* const start = line.data();
        record_scan other;
        const char* end = record_end(start, last, reader.t.schema.delimiter, start == reader.t.state.lines_start ? reader.t.state.held_scan : other);
        if (end == nullptr && !reader.t.state.input_ends) {
            reader.t.state.held = from;
            return false;
        }
        reader.before_data = false;
        if (end == nullptr) end = last;
        if (count_fields(line_text(start, end), reader.t.schema) != reader.t.schema.field_count + 1) return true;
        take_row_names(reader.t);
        start_report(reader.t, true);
        return true;
    }
    return true;
}

// A line's failure in R's layout names the columns as the header numbers
// them, after the row names.
void name_after_row_names(result& failure, const table& t)
{
    // The row names' empty name is not the header's.
    const auto repeated = [&](const std::string& name) { return std::count(t.schema.names.begin() + 1, t.schema.names.end(), name) > 1; };
    failure.row_names = true;
    if (failure.column > 0) {
        --failure.column;
        failure.name_repeated = repeated(failure.column_name);
    }
    // The row name has no name of the header's.
    if (failure.column == 0) failure.name_repeated = false;
    for (named_column& c : failure.text_columns) {
        --c.column;
        c.name_repeated = repeated(c.name);
    }
}

// Converts the whole lines [p, last], `*last` being the last one's '\n',
// the table set up from the first that is not left out. `line_padding`
// bytes after `last` must be readable.
result convert_block_lines(const char* p, const char* last, table_reader& reader, char*& text, output_buffer& out)
{
    while (!reader.set_up && p <= last) {
        const auto line_end = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last + 1 - p)));
        ++reader.t.state.line;
        const std::string_view line = line_text(p, line_end);
        bool out_of_table = false;
        if (result outcome = left_out(line, reader, out_of_table); outcome.error != error_code::none) return outcome;
        if (out_of_table) {
            p = line_end + 1;
            continue;
        }
        // The first record may go on over lines, with its delimiter yet to
        // be found: it is the first line and as many after it as the set-up
        // needs to read every quote closed.
        const char* record_last = line_end;
        while (first_record_goes_on(line_text(p, record_last), reader)) {
            if (record_last == last) {
                if (reader.t.state.input_ends) break;
                --reader.t.state.line;
                reader.t.state.held = p;
                return {};
            }
            record_last = static_cast<const char*>(std::memchr(record_last + 1, '\n', static_cast<std::size_t>(last - record_last)));
        }
        if (result outcome = first_line(line_text(p, record_last), reader, text, out); outcome.error != error_code::none) {
            trim_open_quote(outcome);
            return outcome;
        }
        reader.t.state.line += line_breaks(p, record_last);
        p = record_last + 1;
    }
    if (p > last) return {};
    if (reader.before_data && !look_for_row_names(p, last, reader)) return {};
    if (reader.t.state.row_index.active) check_row_index(p, last, reader.options.comment, reader.t);
    if (reader.options.comment != 0) return convert_without_comments(p, last, reader, text, out);
    return convert_table_lines(p, last, reader.t, reader.list, reader.path, reader.reading, text, out);
}

// Whether line `number` of the lines [p, last], the first of them being
// line `first`, starts with '#'.
bool line_marked(const char* p, const char* last, std::uint64_t first, std::uint64_t number)
{
    for (; first < number && p <= last; ++first) {
        const void* const line_end = std::memchr(p, '\n', static_cast<std::size_t>(last + 1 - p));
        if (line_end == nullptr) return false;
        p = static_cast<const char*>(line_end) + 1;
    }
    if (p > last) return false;
    const auto line_end = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last + 1 - p)));
    return first_non_blank({p, static_cast<std::size_t>(line_end - p)}) == '#';
}

bool is_line_failure(error_code error)
{
    switch (error) {
    case error_code::field_count:
    case error_code::open_quote:
    case error_code::text_after_quote:
    case error_code::not_a_number:
    case error_code::too_large:
    case error_code::text_label:
    case error_code::missing_label:
    case error_code::missing_qid:
    case error_code::bad_qid:
    case error_code::qid_apart:
    case error_code::missing_weight:
    case error_code::bad_weight:
    case error_code::unknown_category:
        return true;
    default:
        return false;
    }
}

// Without a comment character, a failing line that starts with '#' is
// likely a comment, and so is a first line that starts with it, which set
// the table up wrongly for the lines after it.
void mark_comment_failure(result& failure, bool line_starts_marked, const table_reader& reader)
{
    if (reader.options.comment != 0 || !is_line_failure(failure.error)) return;
    failure.comment_line = line_starts_marked || reader.first_line_marked;
}

// A label column that the header leaves nameless is most often the empty
// column after a delimiter that ends every line, which --label=last takes.
void mark_unnamed_label(result& failure, const table& t)
{
    if (failure.error != error_code::missing_label || t.schema.names.empty() || !failure.column_name.empty()) return;
    failure.unnamed_label = true;
    failure.expected = t.schema.field_count - (t.schema.row_names ? 1 : 0);
}

// Converts the end of the line read in pieces, up to its '\n' at
// `line_end`; moves `p` past it.
// The first non-blank byte of the line read in pieces, where `text`, its
// next piece, holds it: it tells a comment, and whether a failure's message
// tells of --comment.
void note_piece_start(std::string_view text, table_reader& reader)
{
    if (reader.piece_start_known) return;
    // Any byte but a blank starts the line, a NUL too.
    const auto found = std::find_if_not(text.begin(), text.end(), is_blank);
    if (found == text.end()) return;
    reader.piece_start_known = true;
    reader.piece_marked = *found == '#';
    reader.in_comment = reader.options.comment != 0 && *found == reader.options.comment;
}

result finish_piece(const char*& p, const char* line_end, const char* last, table_reader& reader, char*& text, output_buffer& out)
{
    note_piece_start({p, static_cast<std::size_t>(line_end - p)}, reader);
    if (reader.in_comment) {
        reader.in_piece = false;
        reader.in_comment = false;
        reader.piece = {};
        reader.t.state.row_index.pending = false;  // no record
        p = line_end + 1;
        return {};
    }
    // The rest of the line starts at a field: where a quote is open at its
    // end, the record goes on over the lines after, and is held whole from
    // that field on until the line that closes it.
    const char* record_last = line_end;
    if (std::memchr(p, '"', static_cast<std::size_t>(line_end - p)) != nullptr) {
        record_scan scan;
        record_last = record_end(p, last, reader.t.schema.delimiter, scan);
        if (record_last == nullptr && !reader.t.state.input_ends) {
            reader.t.state.held = p;
            p = last + 1;
            return {};
        }
        if (record_last == nullptr) record_last = last;
    }
    reader.in_piece = false;
    reader.piece_failed = true;  // until it is known not to
    const std::string_view rest = line_text(p, record_last);
    if (reader.t.state.row_index.pending) check_row_index_piece(rest.data(), rest.data() + rest.size(), true, reader.t);
    const char* left = nullptr;
    result outcome = write_table_piece(rest.data(), rest.data() + rest.size(), true, reader.piece, reader.t, text, &out, left);
    trim_open_quote(outcome);
    reader.piece_failed = outcome.error != error_code::none;
    if (!reader.piece_failed) reader.t.state.line += line_breaks(p, record_last);
    p = record_last + 1;
    return outcome;
}

struct table_policy {
    table_reader& reader;
    result& outcome;
    std::size_t output_size;  // the output buffer's room before the table is set up
    std::size_t most_output;  // the most it has
    bool sized = false;

    bool whole_lines(const char* p, const char* last, bool input_ends, output_buffer& out, char*& text, const char*& carried)
    {
        reader.t.state.input_ends = input_ends;
        reader.t.state.held = nullptr;
        reader.t.state.lines_start = p;
        const bool converted = convert(p, last, out, text);
        reader.holding = converted && reader.t.state.held != nullptr;
        if (reader.holding) carried = reader.t.state.held;
        return converted;
    }

    bool convert(const char* p, const char* last, output_buffer& out, char*& text)
    {
        if (reader.in_piece) {
            outcome = finish_piece(p, static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last + 1 - p))), last, reader, text, out);
            if (outcome.error != error_code::none) {
                mark_comment_failure(outcome, reader.piece_marked, reader);
                return false;
            }
        }
        const std::uint64_t first = reader.t.state.line + 1;
        if (p <= last) outcome = convert_block_lines(p, last, reader, text, out);
        if (outcome.error != error_code::none) {
            mark_comment_failure(outcome, is_line_failure(outcome.error) && line_marked(p, last, first, outcome.line), reader);
            return false;
        }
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
    // is held whole, and the block grows, as it does for a record held
    // whole: its quote is open over the lines it holds.
    // A label that may be missing, and its line left out, holds the line
    // whole too: it is checked before anything of it is written.
    bool wants_piece(bool block_full) const
    {
        return block_full && reader.set_up && !reader.before_data && reader.t.schema.in_reading_order && !reader.t.schema.drop_missing_labels && !reader.holding;
    }

    bool piece(const char* p, const char*, const char* end, output_buffer& out, char*& text, const char*& carried)
    {
        const bool first_piece = !reader.in_piece;
        if (!reader.in_piece) {
            // The line's first piece: the line is counted once, here.
            ++reader.t.state.line;
            if (reader.t.state.classes != nullptr) reader.classes_before_piece = reader.t.state.classes->size();
            reader.piece_start_known = false;
            reader.piece_marked = false;
            reader.categories_before_piece = reader.t.state.categories.size();
        }
        reader.in_piece = true;
        note_piece_start({p, static_cast<std::size_t>(end - p)}, reader);
        if (reader.in_comment) {
            reader.t.state.row_index.pending = false;  // no record
            carried = end;
            return true;
        }
        if (reader.t.state.row_index.active && (first_piece || reader.t.state.row_index.pending)) check_row_index_piece(p, end, false, reader.t);
        // A field longer than the block stays, and the block grows.
        outcome = write_table_piece(p, end, false, reader.piece, reader.t, text, &out, carried);
        if (outcome.error != error_code::none) mark_comment_failure(outcome, reader.piece_marked, reader);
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
    const blocks_read read = read_blocks(input, out, text, policy, byte_order_mark, line_ends::detect);
    if (read.read_failed) outcome.error = error_code::read_failed;
    // A line that failed takes back the class names and categories it added.
    if (outcome.error != error_code::none && (reader.in_piece || reader.piece_failed)) {
        take_back_classes(reader.t, reader.classes_before_piece);
        take_back_categories(reader.t, reader.categories_before_piece);
    }
    if (reader.t.schema.row_names && is_line_failure(outcome.error)) name_after_row_names(outcome, reader.t);
    mark_unnamed_label(outcome, reader.t);
    if (outcome.error == error_code::none && !output) outcome.error = error_code::write_failed;
    if (outcome.error == error_code::none) {
        finish_report(reader.t, reader.classes_at_start);
    } else {
        reader.t.state.report->records = reader.t.state.records;
    }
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
    reader.classes_at_start = lists.classes != nullptr ? lists.classes->size() : 0;
    reader.t.state.features = lists.features;
    reader.t.state.report = lists.report != nullptr ? lists.report : &own_report;
    *reader.t.state.report = {};
    result outcome = read_table(input, output, reader);
    if (outcome.error == error_code::none && reader.set_up && lists.features != nullptr) finish_feature_map(reader.t);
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
