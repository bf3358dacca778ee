// One line of a table by the rules (table.hpp): split into fields, then
// written label first, each feature with its number, the missing ones and
// the zeros (unless kept) left out.

#include "csv/table.hpp"
#include "csv/values.hpp"
#include "rows/column_index.hpp"

#include <charconv>

namespace sparsify {
namespace {

csv_outcome field_failure(csv_error error, std::int64_t field, std::string text, const table& t)
{
    csv_outcome failure;
    failure.error = error;
    failure.line = t.line;
    failure.column = field + 1;
    if (!t.names.empty()) failure.column_name = t.names[static_cast<std::size_t>(field)];
    failure.text = std::move(text);
    return failure;
}

// The line's text from `p` to where the rules found a fault, for the
// message.
std::string rest_of_field(const char* p, const char* fault, const char* end)
{
    const char* stop = fault;
    while (stop != end && *stop != '\n') ++stop;
    return std::string(p, stop);
}

// Whether a field that is not a number would be one with a decimal comma.
bool reads_with_decimal_comma(const field_split& field, const table& t)
{
    return t.point == '.' && !field.escaped && field.text.find(',') != field.text.npos && is_number(field.text, ',');
}

// Writes the label, field `field` of the line: a number, or a class name's
// number.
csv_outcome write_label(const field_split& field, std::int64_t index, table& t, char*& text, output_buffer& out)
{
    text = reserve(out, text, max_entry_chars(field.text.size()));
    const bool plain = !field.escaped;
    if (plain && is_missing(field.text)) return field_failure(csv_error::missing_label, index, {}, t);
    if (t.classes != nullptr) {
        std::string name = unquoted(field);
        auto [place, added] = t.class_numbers.try_emplace(name, static_cast<std::int64_t>(t.classes->size()));
        if (added) t.classes->push_back(std::move(name));
        text = std::to_chars(text, text + 20, place->second).ptr;
        return {};
    }
    if (!plain || !is_number(field.text, t.point)) {
        csv_outcome failure = field_failure(csv_error::text_label, index, unquoted(field), t);
        failure.decimal_comma = reads_with_decimal_comma(field, t);
        return failure;
    }
    const written_number number = write_number(field.text, t.point, t.precision, text);
    if (number.end == nullptr) return field_failure(csv_error::too_large, index, std::string(field.text), t);
    text = number.end;
    return {};
}

// Writes feature number `column`, field `index` of the line, unless it is
// missing, or a zero left out.
csv_outcome write_feature(const field_split& field, std::int64_t index, std::int64_t column, table& t, char*& text, output_buffer& out)
{
    if (!field.escaped && is_missing(field.text)) return {};
    if (field.escaped || !is_number(field.text, t.point)) {
        csv_outcome failure = field_failure(csv_error::not_a_number, index, unquoted(field), t);
        failure.decimal_comma = reads_with_decimal_comma(field, t);
        return failure;
    }
    text = reserve(out, text, max_entry_chars(field.text.size()));
    char* const entry = text;
    const written_number number = write_number(field.text, t.point, t.precision, index_text(text, column));
    if (number.end == nullptr) return field_failure(csv_error::too_large, index, std::string(field.text), t);
    text = number.zero && !t.keep_zeros ? entry : number.end;
    return {};
}

}  // namespace

csv_outcome split_line(std::string_view line, table& t)
{
    t.fields.clear();
    const char* p = line.data();
    const char* const end = p + line.size();
    for (;;) {
        const field_split field = split_field(p, end, true, t.delimiter);
        if (field.status == split_status::line_end) break;
        if (field.status != split_status::field) {
            const auto index = static_cast<std::int64_t>(t.fields.size());
            if (field.status == split_status::open_quote) return field_failure(csv_error::open_quote, index, std::string(field.next, end), t);
            return field_failure(csv_error::text_after_quote, index, rest_of_field(p, field.next, end), t);
        }
        t.fields.push_back(field);
        if (field.last) break;
        p = field.next;
    }
    if (!t.columns.empty() && t.fields.size() != t.columns.size()) {
        csv_outcome failure;
        failure.error = csv_error::field_count;
        failure.line = t.line;
        failure.count = static_cast<std::int64_t>(t.fields.size());
        failure.expected = static_cast<std::int64_t>(t.columns.size());
        return failure;
    }
    return {};
}

csv_outcome write_table_line(std::string_view line, table& t, char*& text, output_buffer& out)
{
    if (csv_outcome split = split_line(line, t); split.error != csv_error::none) return split;
    csv_outcome failure = write_label(t.fields[static_cast<std::size_t>(t.label)], t.label, t, text, out);
    for (std::size_t index = 0; failure.error == csv_error::none && index < t.fields.size(); ++index) {
        const std::int64_t column = t.columns[index];
        if (column > 0) failure = write_feature(t.fields[index], static_cast<std::int64_t>(index), column, t, text, out);
    }
    if (failure.error != csv_error::none) return failure;
    text = reserve(out, text, 1);
    *text++ = '\n';
    return {};
}

}  // namespace sparsify
