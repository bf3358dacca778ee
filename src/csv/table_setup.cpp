// What the first line and the options make of a table (table.hpp): its
// delimiter, whether the line is a header, and where each field goes.

#include "csv/table.hpp"
#include "csv/values.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace sparsify {
namespace {

// The column number `word` names, counted from 1, or 0 where it is not a
// number.
std::int64_t column_number(std::string_view word)
{
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
    if (error != std::errc{} || end != word.data() + word.size() || word.empty() || word[0] == '-' || word[0] == '+') return 0;
    return number;
}

csv_outcome column_failure(csv_error error, std::string_view word, const table& t)
{
    csv_outcome failure;
    failure.error = error;
    failure.line = t.state.line;
    failure.text = word;
    failure.count = t.schema.field_count;
    return failure;
}

// The field, counted from 0, that `word` names: a column number from 1, or
// a header name. Sets `failure` where there is none, or two.
std::int64_t find_column(std::string_view word, const table& t, csv_outcome& failure)
{
    const std::int64_t count = t.schema.field_count;
    if (const std::int64_t number = column_number(word); number != 0 || (!word.empty() && word.find_first_not_of('0') == word.npos)) {
        if (number < 1 || number > count) failure = column_failure(csv_error::unknown_column, word, t);
        return number - 1;
    }
    const auto found = std::find(t.schema.names.begin(), t.schema.names.end(), word);
    if (found == t.schema.names.end()) {
        failure = column_failure(csv_error::unknown_column, word, t);
        return 0;
    }
    if (std::find(found + 1, t.schema.names.end(), word) != t.schema.names.end()) failure = column_failure(csv_error::ambiguous_column, word, t);
    return found - t.schema.names.begin();
}

}  // namespace

char detect_delimiter(std::string_view line, char point)
{
    constexpr char candidates[] = {',', '\t', ';', '|'};
    std::int64_t counts[4] = {};
    bool quoted = false;
    for (const char c : line) {
        quoted ^= c == '"';
        if (quoted) continue;
        for (int i = 0; i < 4; ++i) counts[i] += c == candidates[i];
    }
    // A decimal comma is not a delimiter.
    if (point == ',') counts[0] = 0;
    const auto most = std::max_element(std::begin(counts), std::end(counts));
    return *most == 0 ? blank_delimiter : candidates[most - std::begin(counts)];
}

csv_outcome set_up_table(std::string_view first_line, const csv_options& options, table& t, bool& header)
{
    t.schema.point = options.decimal;
    t.schema.precision = options.precision;
    t.schema.keep_zeros = options.keep_zeros;
    t.state.classes = options.classes;
    t.state.class_numbers.clear();
    if (t.state.classes != nullptr)
        for (std::size_t i = 0; i < t.state.classes->size(); ++i) t.state.class_numbers.emplace((*t.state.classes)[i], static_cast<std::int64_t>(i));
    t.schema.delimiter = options.delimiter != 0 ? options.delimiter : detect_delimiter(first_line, t.schema.point);
    t.schema.columns.clear();
    t.schema.names.clear();
    // The fields one at a time, twice where the line is a header: nothing
    // is held for a field but a header's name.
    std::int64_t count = 0;
    bool text_field = false;
    const char* const end = first_line.data() + first_line.size();
    const auto each_field = [&](auto take) -> csv_outcome {
        for (const char* p = first_line.data();;) {
            const field_split field = split_field(p, end, true, t.schema.delimiter);
            if (field.status == split_status::line_end) return {};
            if (field.status != split_status::field) return split_failure(field, count, p, end, t);
            take(field);
            if (field.last) return {};
            p = field.next;
        }
    };
    if (csv_outcome split = each_field([&](const field_split& field) {
            ++count;
            const std::string text = unquoted(field);
            text_field |= !is_number(text, t.schema.point) && !is_missing(text);
        });
        split.error != csv_error::none)
        return split;
    t.schema.field_count = count;
    header = options.header == header_line::present || (options.header == header_line::detect && text_field);
    if (header) each_field([&](const field_split& field) { t.schema.names.push_back(unquoted(field)); });

    csv_outcome failure;
    if (options.label == "first")
        t.schema.label = 0;
    else if (options.label == "last")
        t.schema.label = count - 1;
    else
        t.schema.label = find_column(options.label, t, failure);
    if (failure.error != csv_error::none) return failure;

    std::vector<bool> skipped(static_cast<std::size_t>(count), false);
    for (const std::string& word : options.skip) {
        std::int64_t first = 0;
        std::int64_t last = 0;
        const std::size_t dash = word.find('-');
        const std::int64_t from = dash == word.npos ? 0 : column_number(std::string_view(word).substr(0, dash));
        const std::int64_t to = dash == word.npos ? 0 : column_number(std::string_view(word).substr(dash + 1));
        if (from != 0 && to != 0) {
            // A range "3-5"; a name with a dash in it otherwise.
            if (from > to || to > count) return column_failure(csv_error::unknown_column, word, t);
            first = from - 1;
            last = to - 1;
        } else {
            first = last = find_column(word, t, failure);
            if (failure.error != csv_error::none) return failure;
        }
        for (std::int64_t field = first; field <= last; ++field) {
            if (field == t.schema.label) return column_failure(csv_error::label_skipped, word, t);
            skipped[static_cast<std::size_t>(field)] = true;
        }
    }
    t.schema.numbered = std::none_of(skipped.begin(), skipped.end(), [](bool left_out) { return left_out; });
    if (!t.schema.numbered) {
        std::int64_t feature = 0;
        t.schema.columns.resize(static_cast<std::size_t>(count));
        for (std::int64_t field = 0; field < count; ++field)
            t.schema.columns[static_cast<std::size_t>(field)] = field == t.schema.label ? label_field : skipped[static_cast<std::size_t>(field)] ? skipped_field : ++feature;
    }
    return {};
}

}  // namespace sparsify
