// One line of a table by the rules (table.hpp): its fields read one at a
// time, written label first, each feature with its number, the missing ones
// and the zeros (unless kept) left out. The first fault in reading order
// fails the line: a quote out of place, a field past the first line's
// count (or too few at the end), a value that is not what its column needs.
// Nothing is held per field, so that a line of any width takes no memory.

#include "csv/table.hpp"
#include "csv/values.hpp"
#include "io/column_index.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace sparsify {
namespace {

result field_failure(error_code error, std::int64_t field, std::string text, const table& t)
{
    result failure;
    failure.error = error;
    failure.line = t.state.line;
    failure.column = field + 1;
    if (static_cast<std::size_t>(field) < t.schema.names.size()) {
        failure.column_name = t.schema.names[static_cast<std::size_t>(field)];
        failure.name_repeated = std::count(t.schema.names.begin(), t.schema.names.end(), failure.column_name) > 1;
    }
    failure.text = std::move(text);
    return failure;
}

result count_failure(std::int64_t count, const table& t)
{
    result failure;
    failure.error = error_code::field_count;
    failure.line = t.state.line;
    failure.count = count;
    failure.expected = t.schema.field_count;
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
    return t.schema.point == '.' && !field.escaped && field.text.find(',') != field.text.npos && is_number(field.text, ',');
}

// A text where a number belongs, with the hint its shape gives: thousands
// separators, or a decimal comma.
result text_failure(error_code error, const field_split& field, std::int64_t index, const table& t)
{
    result failure = field_failure(error, index, unquoted(field), t);
    failure.thousands = !field.escaped && looks_grouped(field.text);
    failure.decimal_comma = !failure.thousands && reads_with_decimal_comma(field, t);
    return failure;
}

// Writes a number's own text, its point made a '.', a piece at a time: the
// text may be longer than the output buffer.
char* write_kept_text(std::string_view number, char point, char* text, output_buffer& out)
{
    constexpr std::size_t piece_size = 4096;
    while (!number.empty()) {
        const std::size_t size = std::min(number.size(), piece_size);
        text = reserve(out, text, size);
        number.copy(text, size);
        if (point != '.') std::replace(text, text + size, point, '.');
        text += size;
        number.remove_prefix(size);
    }
    return text;
}

// Takes field number `index` of its line as its column says, once the count
// is known to fit.
result take_field(const field_split& field, std::int64_t index, table& t, char*& text, output_buffer* out)
{
    const std::int64_t column = column_of(t.schema, index);
    if (column == label_field) return write_label(field, index, t, text, out);
    if (column >= 0) return write_feature(field, index, column, t, text, out);
    if (column == weight_field) return write_weight(field, index, t, text, out);
    if (column == qid_field) return write_qid(field, index, t, text, out);
    result failure;
    if (column == categorical_field) take_category(field, index, t, out, failure);
    return failure;
}

// The fields of a whole line, one at a time.
struct field_reader {
    const char* p;
    const char* end;
    std::int64_t index = 0;  // of the next field
    bool done = false;

    // The next field, or a failure; false at the line's end.
    bool next(const table& t, field_split& field, result& failure)
    {
        if (done) return false;
        field = split_field(p, end, true, t.schema.delimiter);
        if (field.status == split_status::line_end) return false;
        if (field.status != split_status::field) {
            failure = split_failure(field, index, p, end, t);
            return false;
        }
        done = field.last;
        p = field.next;
        ++index;
        return true;
    }
};

// After a feature of the line failed as text: that column and every later
// feature column of the line that holds text too, up to the first line's
// count or a field the rules cannot split, so that the message can leave
// them out at once. Only a failing line is read again for it.
[[gnu::cold]] void add_text_columns(result& failure, field_reader others, const table& t)
{
    failure.text_columns.push_back({failure.column, failure.column_name, failure.name_repeated});
    field_split field{};
    result ignored;
    while (others.next(t, field, ignored) && others.index <= t.schema.field_count) {
        const std::int64_t index = others.index - 1;
        if (column_of(t.schema, index) <= 0) continue;
        if (!field.escaped && (is_missing(field.text) || is_number(field.text, t.schema.point) || boolean_value(field.text) >= 0)) continue;
        const result text = field_failure(error_code::not_a_number, index, {}, t);
        failure.text_columns.push_back({text.column, text.column_name, text.name_repeated});
    }
}

}  // namespace

void take_back_classes(table& t, std::size_t count)
{
    while (t.state.classes != nullptr && t.state.classes->size() > count) {
        t.state.class_numbers.erase(class_key(t.state.classes->back(), t.schema.point));
        t.state.classes->pop_back();
    }
}

void take_back_categories(table& t, std::size_t count)
{
    while (t.state.categories.size() > count) {
        t.state.category_numbers.erase(t.state.categories.back());
        t.state.categories.pop_back();
    }
}

bool take_category(const field_split& field, std::int64_t index, table& t, output_buffer* out, result& failure)
{
    // A category the map lacks fails the line under unknown_category::error:
    // the check looks it up too.
    const bool unknown_fails = t.schema.known_map && t.schema.unknown == unknown_category::error;
    if (out == nullptr && !unknown_fails) return true;
    // The field's number ahead of its text keeps one column's texts apart
    // from another's, whatever bytes they hold.
    table_state& state = t.state;
    std::string& key = state.category_key;
    key.assign(reinterpret_cast<const char*>(&index), sizeof index);
    if (field.escaped) {
        key += unquoted(field);
    } else {
        key += field.text;
    }
    // A known text is no missing one, which is never added: the common
    // field is looked up alone.
    auto found = state.category_numbers.find(key);
    if (found == state.category_numbers.end()) {
        if (!field.escaped && is_missing(field.text)) return true;
        if (t.schema.known_map && t.schema.unknown != unknown_category::add) {
            if (t.schema.unknown == unknown_category::drop) return true;
            failure = field_failure(error_code::unknown_category, index, unquoted(field), t);
            return false;
        }
        if (out == nullptr) return true;
        const auto number = t.schema.first_category + static_cast<std::int64_t>(state.categories.size());
        found = state.category_numbers.emplace(key, number).first;
        state.categories.push_back(key);
    }
    if (out != nullptr) state.line_categories.push_back(found->second);
    return true;
}

void note_integral(const field_split& field, std::int64_t index, table& t)
{
    char& whole = t.state.integral[static_cast<std::size_t>(index)];
    if (whole != 0 && !is_whole_number(field.text, t.schema.point)) whole = 0;
}

void write_categories(table& t, char*& text, output_buffer& out)
{
    std::vector<std::int64_t>& numbers = t.state.line_categories;
    // A few a line, one for each categorical column at most.
    for (std::size_t i = 1; i < numbers.size(); ++i)
        for (std::size_t j = i; j > 0 && numbers[j - 1] > numbers[j]; --j) std::swap(numbers[j - 1], numbers[j]);
    for (const std::int64_t number : numbers) {
        text = reserve(out, text, max_entry_chars(1));
        text = feature_index_text(text, number);
        *text++ = '1';
    }
    t.state.featured |= !numbers.empty();
    numbers.clear();
}

result split_failure(const field_split& field, std::int64_t index, const char* p, const char* end, const table& t)
{
    if (field.status == split_status::open_quote) return field_failure(error_code::open_quote, index, std::string(field.next, end), t);
    return field_failure(error_code::text_after_quote, index, rest_of_field(p, field.next, end), t);
}

result write_label(const field_split& field, std::int64_t index, table& t, char*& text, output_buffer* out)
{
    const bool plain = !field.escaped;
    if (plain && is_missing(field.text)) {
        // Left out, once the line's other fields are checked: the caller
        // writes nothing more of the line.
        if (t.schema.drop_missing_labels) {
            t.state.label_missing = true;
            return {};
        }
        return field_failure(error_code::missing_label, index, {}, t);
    }
    if (t.state.classes != nullptr) {
        if (out == nullptr) return {};
        text = reserve(*out, text, max_entry_chars(0));
        std::string name = unquoted(field);
        auto [place, added] = t.state.class_numbers.try_emplace(class_key(name, t.schema.point), static_cast<std::int64_t>(t.state.classes->size()));
        if (added) t.state.classes->push_back(std::move(name));
        text = std::to_chars(text, text + 20, place->second).ptr;
        return {};
    }
    if (!plain || !is_number(field.text, t.schema.point)) {
        if (const int boolean = plain ? boolean_value(field.text) : -1; boolean >= 0) {
            if (out != nullptr) {
                text = reserve(*out, text, 1);
                *text++ = static_cast<char>('0' + boolean);
            }
            return {};
        }
        return text_failure(error_code::text_label, field, index, t);
    }
    if (out == nullptr || t.schema.precision == keep_text) {
        if (!in_double_range(field.text, t.schema.point)) return field_failure(error_code::too_large, index, std::string(field.text), t);
        if (out != nullptr) text = write_kept_text(field.text, t.schema.point, text, *out);
        return {};
    }
    text = reserve(*out, text, max_entry_chars(max_written_chars));
    const written_number number = write_number(field.text, t.schema.point, t.schema.precision, text);
    if (number.end == nullptr) return field_failure(error_code::too_large, index, std::string(field.text), t);
    text = number.end;
    return {};
}

result write_feature(const field_split& field, std::int64_t index, std::int64_t column, table& t, char*& text, output_buffer* out)
{
    if (!field.escaped && is_missing(field.text)) return {};
    if (field.escaped || !is_number(field.text, t.schema.point)) {
        // A boolean is 1 or 0, under the zeros' rule. (A categorical
        // column's True is a category: its texts never come here.)
        if (const int boolean = field.escaped ? -1 : boolean_value(field.text); boolean >= 0) {
            if (out != nullptr && (boolean == 1 || t.schema.keep_zeros)) {
                text = reserve(*out, text, max_entry_chars(1));
                text = feature_index_text(text, column);
                *text++ = static_cast<char>('0' + boolean);
                t.state.featured = true;
            }
            return {};
        }
        return text_failure(error_code::not_a_number, field, index, t);
    }
    if (t.schema.track_integers) [[unlikely]]
        note_integral(field, index, t);
    if (out == nullptr || t.schema.precision == keep_text) {
        const number_class number = classify_number(field.text, t.schema.point);
        if (!number.in_range) return field_failure(error_code::too_large, index, std::string(field.text), t);
        if (out == nullptr || (number.zero && !t.schema.keep_zeros)) return {};
        text = reserve(*out, text, max_entry_chars(0));
        text = write_kept_text(field.text, t.schema.point, feature_index_text(text, column), *out);
        t.state.featured = true;
        return {};
    }
    text = reserve(*out, text, max_entry_chars(max_written_chars));
    char* const entry = text;
    const written_number number = write_number(field.text, t.schema.point, t.schema.precision, feature_index_text(text, column));
    if (number.end == nullptr) return field_failure(error_code::too_large, index, std::string(field.text), t);
    const bool written = !number.zero || t.schema.keep_zeros;
    text = written ? number.end : entry;
    t.state.featured |= written;
    return {};
}

result write_weight(const field_split& field, std::int64_t index, table& t, char*& text, output_buffer* out)
{
    if (!field.escaped && is_missing(field.text)) return field_failure(error_code::missing_weight, index, {}, t);
    if (field.escaped || !is_number(field.text, t.schema.point)) return field_failure(error_code::bad_weight, index, unquoted(field), t);
    const number_class number = classify_number(field.text, t.schema.point);
    if (!number.in_range) return field_failure(error_code::too_large, index, std::string(field.text), t);
    // -0 is no weight below zero.
    if (field.text[0] == '-' && !number.zero) return field_failure(error_code::bad_weight, index, std::string(field.text), t);
    if (out == nullptr) return {};
    text = reserve(*out, text, max_entry_chars(max_written_chars));
    *text++ = ':';
    if (t.schema.precision == keep_text) {
        text = write_kept_text(field.text, t.schema.point, text, *out);
    } else {
        text = write_number(field.text, t.schema.point, t.schema.precision, text).end;
    }
    return {};
}

result write_qid(const field_split& field, std::int64_t index, table& t, char*& text, output_buffer* out)
{
    if (!field.escaped && is_missing(field.text)) return field_failure(error_code::missing_qid, index, {}, t);
    const std::string_view digits = field.text;
    if (field.escaped || digits.find_first_not_of("0123456789") != digits.npos)
        return field_failure(error_code::bad_qid, index, unquoted(field), t);
    // Leading zeros are no part of the query id: 007 is query 7.
    const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size() - 1);
    const std::string_view id = digits.substr(first);
    table_state& state = t.state;
    const bool goes_on = state.in_query && state.query == id;
    if (!goes_on) {
        if (const auto ended = state.ended_queries.find(std::string(id)); ended != state.ended_queries.end()) {
            result failure = field_failure(error_code::qid_apart, index, std::string(id), t);
            failure.count = static_cast<std::int64_t>(ended->second);
            return failure;
        }
    }
    if (out == nullptr) return {};
    if (!goes_on) {
        if (state.in_query) state.ended_queries.emplace(std::move(state.query), state.query_line);
        state.query.assign(id);
        state.in_query = true;
    }
    state.query_line = state.line;
    text = reserve(*out, text, 5);
    std::memcpy(text, " qid:", 5);
    text = write_kept_text(id, '.', text + 5, *out);
    return {};
}

result check_line(std::string_view line, table& t)
{
    field_reader fields{line.data(), line.data() + line.size()};
    field_split field{};
    result failure;
    char* no_text = nullptr;
    t.state.label_missing = false;
    while (fields.next(t, field, failure)) {
        const std::int64_t index = fields.index - 1;
        if (index >= t.schema.field_count) {
            // Past the first line's count: the rest is only counted, up to
            // a field the rules cannot split.
            while (fields.next(t, field, failure)) {
            }
            return count_failure(fields.index, t);
        }
        if (failure = take_field(field, index, t, no_text, nullptr); failure.error != error_code::none) {
            if (failure.error == error_code::not_a_number) add_text_columns(failure, fields, t);
            return failure;
        }
    }
    if (failure.error != error_code::none) return failure;
    if (fields.index != t.schema.field_count) return count_failure(fields.index, t);
    return {};
}

result write_table_line(std::string_view line, table& t, char*& text, output_buffer& out)
{
    // A line whose output may outgrow the buffer, which would hand its
    // start over, is checked before anything is written: the output must
    // end at the last whole line when it fails. Each field adds at most a
    // field's bytes and an index.
    const bool may_outgrow = (line.size() + 1) * max_entry_chars(1) > static_cast<std::size_t>(out.end - out.begin);
    t.state.line_categories.clear();
    // A line whose label may be missing, and left out, is checked whole
    // before anything is written.
    if (t.schema.in_reading_order && !may_outgrow && !t.schema.drop_missing_labels) {
        // In reading order already: one pass writes it.
        line_piece piece;
        const char* rest = nullptr;
        const std::size_t classes = t.state.classes != nullptr ? t.state.classes->size() : 0;
        const std::size_t categories = t.state.categories.size();
        result outcome = write_table_piece(line.data(), line.data() + line.size(), true, piece, t, text, &out, rest);
        if (outcome.error != error_code::none) {
            take_back_classes(t, classes);
            take_back_categories(t, categories);
        }
        return outcome;
    }
    if (result failure = check_line(line, t); failure.error != error_code::none) return failure;
    if (t.state.label_missing) {
        ++t.state.report->dropped;
        t.state.label_missing = false;
        return {};
    }
    // Sound: the label first, then the features.
    field_split field{};
    result failure;
    field_reader to_label{line.data(), line.data() + line.size()};
    while (to_label.next(t, field, failure) && to_label.index <= t.schema.label) {
    }
    if (failure = write_label(field, t.schema.label, t, text, &out); failure.error != error_code::none) return failure;
    // Then the weight and the query id, sound too.
    for (const std::int64_t place : {t.schema.weight, t.schema.qid}) {
        if (place < 0) continue;
        field_reader to_place{line.data(), line.data() + line.size()};
        while (to_place.next(t, field, failure) && to_place.index <= place) {
        }
        if (failure = take_field(field, place, t, text, &out); failure.error != error_code::none) return failure;
    }
    field_reader fields{line.data(), line.data() + line.size()};
    while (fields.next(t, field, failure)) {
        const std::int64_t index = fields.index - 1;
        if (index == t.schema.label || index == t.schema.qid || index == t.schema.weight) continue;
        if (failure = take_field(field, index, t, text, &out); failure.error != error_code::none) return failure;
    }
    if (!t.state.line_categories.empty()) write_categories(t, text, out);
    text = reserve(out, text, 1);
    *text++ = '\n';
    ++t.state.records;
    return {};
}

result write_table_piece(const char* p, const char* end, bool line_ends, line_piece& piece, table& t, char*& text, output_buffer* out,
                         const char*& rest)
{
    // A fault's text starts where its field does, blanks before it
    // included.
    const char* field_start = p;
    if (piece.field == 0) {
        t.state.line_categories.clear();
        // Blanks before the first field count for nothing, and a line of
        // nothing else is skipped: they need not be carried. Under the tab
        // delimiter a tab among them ends the first field, the label,
        // empty, unless the whole line is blank.
        for (; p != end && is_blank(*p); ++p) piece.tab_before_label |= !is_padding(*p, t.schema.delimiter);
        if (p == end) {
            if (line_ends) {
                piece = {};
            } else {
                piece.leading_blanks.append(field_start, p);
            }
            rest = p;
            return {};
        }
        if (piece.tab_before_label) return field_failure(error_code::missing_label, 0, {}, t);
    }
    for (;;) {
        const field_split field = split_field(p, end, line_ends, t.schema.delimiter);
        if (field.status == split_status::incomplete) {
            if (piece.field == 0) piece.leading_blanks.append(field_start, p);
            rest = p;
            return {};
        }
        if (field.status == split_status::line_end) break;
        if (field.status != split_status::field) {
            // Past the first line's count, the count is the fault.
            if (piece.field > t.schema.field_count) return count_failure(piece.field, t);
            if (!line_ends) {
                // The message quotes the rest of the line, which this piece
                // does not hold yet: the line is held from this field on,
                // and the fault told at its end, whatever the block size.
                rest = field_start;
                return {};
            }
            // Under blanks as the delimiter, the blanks before a later
            // field are its delimiter, not its text: a piece that ended
            // among them left the rest to this one.
            if (piece.field > 0 && t.schema.delimiter == blank_delimiter)
                while (field_start != end && is_blank(*field_start)) ++field_start;
            result failure = split_failure(field, piece.field, field_start, end, t);
            if (piece.field == 0 && failure.error == error_code::text_after_quote) failure.text.insert(0, piece.leading_blanks);
            return failure;
        }
        if (piece.field == t.schema.field_count) {
            if (!line_ends) {
                // Past the first line's count: the rest is only counted,
                // for the message at the line's end.
                ++piece.field;
                if (field.last) break;
                field_start = p = field.next;
                continue;
            }
            field_reader others{field.next, end, 0, field.last};
            field_split other{};
            result failure;
            while (others.next(t, other, failure)) {
            }
            return count_failure(piece.field + 1 + others.index, t);
        }
        if (piece.field < t.schema.field_count) {
            if (result failure = take_field(field, piece.field, t, text, out); failure.error != error_code::none) {
                if (failure.error != error_code::not_a_number) return failure;
                if (!line_ends) {
                    // The message names the line's other text columns too,
                    // which this piece may not hold yet: as for a quote's
                    // fault, the line is held from this field on.
                    rest = field_start;
                    return {};
                }
                add_text_columns(failure, field_reader{field.next, end, piece.field + 1, field.last}, t);
                return failure;
            }
        }
        ++piece.field;
        if (field.last) break;
        field_start = p = field.next;
    }
    rest = end;
    const std::int64_t fields = piece.field;
    piece = {};
    if (fields != t.schema.field_count) return count_failure(fields, t);
    if (out != nullptr) {
        if (!t.state.line_categories.empty()) write_categories(t, text, *out);
        text = reserve(*out, text, 1);
        *text++ = '\n';
        ++t.state.records;
    }
    return {};
}

}  // namespace sparsify
