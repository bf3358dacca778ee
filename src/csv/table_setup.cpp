// What the first line and the options make of a table (table.hpp): its
// delimiter, whether the line is a header, and where each field goes.

#include "base/assert.hpp"
#include "csv/table.hpp"
#include "csv/values.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

namespace sparsify {
namespace {

// A column as a failure's text shows it: its name, or its number.
std::string shown_column(const column& c)
{
    if (c.type == column::kind::name) return c.name;
    if (c.type == column::kind::first) return "first";
    if (c.type == column::kind::last) return "last";
    return std::to_string(c.index);
}

result column_failure(error_code error, std::string text, option_name option, std::size_t entry, const table& t)
{
    result failure;
    failure.error = error;
    failure.line = t.state.line;
    failure.text = std::move(text);
    failure.count = t.schema.field_count;
    failure.option = option;
    failure.skip_entry = entry;
    if (error == error_code::unknown_column) failure.names = t.schema.names;
    return failure;
}

// A name without one pair of quotes around it, and in lower case (ASCII):
// what a name typed slightly off and the header's have in common.
std::string folded(std::string_view name)
{
    if (name.size() >= 2 && name.front() == name.back() && (name.front() == '"' || name.front() == '\'')) name = name.substr(1, name.size() - 2);
    std::string text(name);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The field, counted from 0, that `c` picks; sets `failure` where it picks
// none, or a name picks two.
std::int64_t find_column(const column& c, option_name option, std::size_t entry, const table& t, result& failure)
{
    const std::int64_t count = t.schema.field_count;
    switch (c.type) {
    case column::kind::first:
        return 0;
    case column::kind::last:
        return count - 1;
    case column::kind::number:
        if (c.index < 1 || c.index > count) failure = column_failure(error_code::unknown_column, shown_column(c), option, entry, t);
        return c.index - 1;
    case column::kind::name:
        break;
    }
    const auto found = std::find(t.schema.names.begin(), t.schema.names.end(), c.name);
    if (found == t.schema.names.end()) {
        failure = column_failure(error_code::unknown_column, c.name, option, entry, t);
        failure.named = true;
        const std::string key = folded(c.name);
        const auto near = std::find_if(t.schema.names.begin(), t.schema.names.end(),
                                       [&](const std::string& name) { return !name.empty() && folded(name) == key; });
        if (near != t.schema.names.end()) failure.near_name = *near;
        return 0;
    }
    if (std::find(found + 1, t.schema.names.end(), c.name) != t.schema.names.end())
        failure = column_failure(error_code::ambiguous_column, c.name, option, entry, t);
    return found - t.schema.names.begin();
}

// The field, counted from 0, that the label's column picks before the
// first line's count is known: -1 for the last, whatever the count; -2 for
// a name, or a number that picks none.
std::int64_t label_field_before_split(const column& label)
{
    switch (label.type) {
    case column::kind::first:
        return 0;
    case column::kind::last:
        return -1;
    case column::kind::number:
        return label.index >= 1 ? label.index - 1 : -2;
    case column::kind::name:
        break;
    }
    return -2;
}

// Whether the options name a column by a header name: then the first line
// must be a header, whatever its fields are ("1960,1961,...").
bool names_a_column(const csv_options& options)
{
    const auto named = [](const skipped_column& entry) {
        const auto* c = std::get_if<column>(&entry);
        return c != nullptr && c->type == column::kind::name;
    };
    const auto named_option = [](const std::optional<column>& c) { return c && c->type == column::kind::name; };
    return options.label.type == column::kind::name || std::any_of(options.skip.begin(), options.skip.end(), named) ||
           std::any_of(options.categorical.begin(), options.categorical.end(), named) || named_option(options.qid) ||
           named_option(options.weight);
}

// The fields, counted from 0, that an entry of a list of columns (skip,
// categorical) picks, from `first` to `last`, and the entry as a failure
// shows it.
result find_columns(const skipped_column& entry_columns, option_name option, std::size_t entry, const table& t, std::int64_t& first,
                    std::int64_t& last, std::string& shown)
{
    result failure;
    if (const auto* range = std::get_if<column_range>(&entry_columns)) {
        shown = std::to_string(range->first) + "-" + std::to_string(range->last);
        if (range->first < 1 || range->first > range->last || range->last > t.schema.field_count)
            return column_failure(error_code::unknown_column, shown, option, entry, t);
        first = range->first - 1;
        last = range->last - 1;
        return {};
    }
    const column& c = std::get<column>(entry_columns);
    shown = shown_column(c);
    first = last = find_column(c, option, entry, t, failure);
    return failure;
}

bool known(column::kind kind)
{
    return kind == column::kind::first || kind == column::kind::last || kind == column::kind::number || kind == column::kind::name;
}

result refused(option_name option, const char* member, std::size_t entry = 0)
{
    result failure;
    failure.error = error_code::invalid_option;
    failure.option = option;
    failure.text = member;
    failure.skip_entry = entry;
    return failure;
}

// How often each of , tab ; | occurs in the line outside double quotes.
void count_candidates(std::string_view line, std::int64_t (&counts)[4])
{
    constexpr char candidates[] = {',', '\t', ';', '|'};
    bool quoted = false;
    for (const char c : line) {
        quoted ^= c == '"';
        if (quoted) continue;
        for (int i = 0; i < 4; ++i) counts[i] += c == candidates[i];
    }
}

// Whether the first line, read with `delimiter`, is a single field that
// no table of one column holds: neither a number nor a missing value.
bool one_text_field(std::string_view line, char delimiter, char point)
{
    const char* const end = line.data() + line.size();
    const field_split field = split_field(line.data(), end, true, delimiter);
    if (field.status != split_status::field) return true;
    if (!field.last && split_field(field.next, end, true, delimiter).status != split_status::line_end) return false;
    return field.escaped || (!is_number(field.text, point) && !is_missing(field.text));
}

// A delimiter that the first line does not hold, where another one stands
// on it: given with -d, or, under a decimal comma, runs of blanks detected
// on a comma-separated line. Each line would be one field, and with
// --classes each whole line a class. The delimiter of Excel's "sep=" line
// is the table's own word, not a -d to take back: the table is read with it.
result absent_delimiter(std::string_view line, const csv_options& options, char chosen, bool sep_line, const table& t)
{
    constexpr char candidates[] = {',', '\t', ';', '|'};
    if (sep_line) return {};
    const bool given = options.delimiter.type == delimiter::kind::character;
    const bool detected_blanks = options.delimiter.type == delimiter::kind::detect && chosen == blank_delimiter && options.decimal == ',';
    if (!given && !detected_blanks) return {};
    std::int64_t counts[4] = {};
    count_candidates(line, counts);
    int most = -1;
    for (int i = 0; i < 4; ++i) {
        if (candidates[i] == chosen) {
            if (counts[i] != 0) return {};
            continue;
        }
        if (counts[i] != 0 && (most < 0 || counts[i] > counts[most])) most = i;
    }
    if (most < 0 || !one_text_field(line, chosen, options.decimal)) return {};
    result failure;
    failure.error = error_code::delimiter_absent;
    failure.line = t.state.line;
    failure.option = given ? option_name::delimiter : option_name::decimal;
    failure.delimiter = chosen;
    failure.found = candidates[most];
    failure.count = counts[most];
    failure.comma_point = options.decimal == ',';
    return failure;
}

}  // namespace

char detect_delimiter(std::string_view line, char point)
{
    constexpr char candidates[] = {',', '\t', ';', '|'};
    std::int64_t counts[4] = {};
    bool quoted = false;
    for (const char c : line) {
        // A doubled quote inside a quoted field flips this twice, so the field still counts as
        // open after it.
        quoted ^= c == '"';
        if (quoted) continue;
        for (int i = 0; i < 4; ++i) counts[i] += c == candidates[i];
    }
    // A decimal comma is not a delimiter.
    if (point == ',') counts[0] = 0;
    // max_element gives the first of equal counts, so the order of `candidates` settles ties:
    // "a,b;c" is split at commas.
    const auto most = std::max_element(std::begin(counts), std::end(counts));
    return *most == 0 ? blank_delimiter : candidates[most - std::begin(counts)];
}

result check_options(const csv_options& options)
{
    const delimiter d = options.delimiter;
    const bool character = d.type == delimiter::kind::character;
    // A single space is no delimiter of its own: runs of blanks are blanks().
    const bool known_symbol = d.symbol == ',' || d.symbol == ';' || d.symbol == '|' || d.symbol == '\t';
    if (character ? !known_symbol : d.type != delimiter::kind::detect && d.type != delimiter::kind::blanks)
        return refused(option_name::delimiter, "delimiter");
    if (options.decimal != '.' && options.decimal != ',') return refused(option_name::decimal, "decimal");
    // "1,5" would be two fields, and a number with a point one field.
    if (options.decimal == ',' && character && d.symbol == ',') return refused(option_name::decimal, "decimal");
    if (options.header != header_line::detect && options.header != header_line::present && options.header != header_line::absent)
        return refused(option_name::header, "header");
    if (!known(options.label.type)) return refused(option_name::label, "label");
    for (std::size_t entry = 0; entry < options.skip.size(); ++entry) {
        const auto* c = std::get_if<column>(&options.skip[entry]);
        if (options.skip[entry].valueless_by_exception() || (c != nullptr && !known(c->type)))
            return refused(option_name::skip, "skip", entry);
    }
    const precision p = options.precision;
    if (p.type != precision::kind::as_written && (p.type != precision::kind::digits || p.count < 1 || p.count > 17))
        return refused(option_name::precision, "precision");
    for (std::size_t entry = 0; entry < options.categorical.size(); ++entry) {
        const auto* c = std::get_if<column>(&options.categorical[entry]);
        if (options.categorical[entry].valueless_by_exception() || (c != nullptr && !known(c->type)))
            return refused(option_name::categorical, "categorical", entry);
    }
    if (options.unknown != unknown_category::add && options.unknown != unknown_category::drop && options.unknown != unknown_category::error)
        return refused(option_name::unknown, "unknown");
    if (options.qid && !known(options.qid->type)) return refused(option_name::qid, "qid");
    if (options.weight && !known(options.weight->type)) return refused(option_name::weight, "weight");
    if (options.index_base != 0 && options.index_base != 1) return refused(option_name::index_base, "index_base");
    if (options.missing_label != missing_label::error && options.missing_label != missing_label::drop)
        return refused(option_name::missing_label, "missing_label");
    // A comment character that could start a field, or that splits or ends
    // lines, would make a line of data a comment.
    const char c = options.comment;
    const bool comment_taken = c != 0 && (c == '"' || c == '\n' || c == '\r' || is_blank(c) || c == options.decimal ||
                                          (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' ||
                                          (character && c == d.symbol));
    if (comment_taken || static_cast<unsigned char>(c) >= 0x80) return refused(option_name::comment, "comment");
    return {};
}

result set_up_table(std::string_view first_line, const csv_options& options, table& t, bool& header, bool sep_line)
{
    t.schema.point = options.decimal;
    t.schema.precision = options.precision.type == precision::kind::as_written ? keep_text : options.precision.count;
    t.schema.keep_zeros = options.keep_zeros;
    t.schema.index_base = options.index_base;
    t.schema.drop_missing_labels = options.missing_label == missing_label::drop;
    t.state.class_numbers.clear();
    if (t.state.classes != nullptr)
        for (std::size_t i = 0; i < t.state.classes->size(); ++i) t.state.class_numbers.emplace(class_key((*t.state.classes)[i], t.schema.point), static_cast<std::int64_t>(i));
    switch (options.delimiter.type) {
    case delimiter::kind::detect:
        t.schema.delimiter = detect_delimiter(first_line, t.schema.point);
        break;
    case delimiter::kind::blanks:
        t.schema.delimiter = blank_delimiter;
        break;
    case delimiter::kind::character:
        t.schema.delimiter = options.delimiter.symbol;
        break;
    }
    if (result absent = absent_delimiter(first_line, options, t.schema.delimiter, sep_line, t); absent.error != error_code::none) return absent;
    t.schema.columns.clear();
    t.schema.names.clear();
    // The fields one at a time, twice where the line is a header: nothing
    // is held for a field but a header's name.
    std::int64_t count = 0;
    bool text_field = false;
    // Under --classes the label's field is counted first, and its text
    // left to the others: UCI's iris.data has no header and class names
    // for labels. Its place is known before the line is split only from
    // the end for `last`, so that field's text is held until the end.
    const std::int64_t label_place = t.state.classes == nullptr ? -2 : label_field_before_split(options.label);
    bool last_text = false;
    // pandas writes a frame without column names with the header 0, 1, 2,
    // ...: the numbers in order name the columns; other writers count them
    // from 1. Not two fields, where "0,1" is a line of many a binary table.
    // From 1 is also the first line of many a table typed by hand, so that
    // the report warns of such a header.
    bool from_zero = true;
    bool from_one = true;
    const char* const end = first_line.data() + first_line.size();
    const auto each_field = [&](auto take) -> result {
        for (const char* p = first_line.data();;) {
            const field_split field = split_field(p, end, true, t.schema.delimiter);
            if (field.status == split_status::line_end) return {};
            if (field.status != split_status::field) return split_failure(field, count, p, end, t);
            take(field);
            if (field.last) return {};
            p = field.next;
        }
    };
    if (result split = each_field([&](const field_split& field) {
            const std::string text = unquoted(field);
            const bool is_text = !is_number(text, t.schema.point) && !is_missing(text) && boolean_value(text) < 0;
            if (label_place == -1) {
                text_field |= last_text;
                last_text = is_text;
            } else {
                text_field |= is_text && count != label_place;
            }
            from_zero &= text == std::to_string(count);
            from_one &= text == std::to_string(count + 1);
            ++count;
        });
        split.error != error_code::none)
        return split;
    t.schema.field_count = count;
    const bool numbers_in_order = count >= 3 && (from_zero || from_one);
    const bool detected = options.header == header_line::detect;
    header = options.header == header_line::present || (detected && (text_field || numbers_in_order || names_a_column(options)));
    t.state.numbered_header = detected && count >= 3 && from_one && !names_a_column(options) ? count : 0;
    t.state.numbered_header_line = t.state.line;
    if (header) each_field([&](const field_split& field) { t.schema.names.push_back(unquoted(field)); });

    result failure;
    t.schema.label = find_column(options.label, option_name::label, 0, t, failure);
    if (failure.error != error_code::none) return failure;
    t.schema.qid = t.schema.weight = -1;
    if (options.qid) {
        t.schema.qid = find_column(*options.qid, option_name::qid, 0, t, failure);
        if (failure.error != error_code::none) return failure;
        if (t.schema.qid == t.schema.label) return column_failure(error_code::qid_is_label, shown_column(*options.qid), option_name::qid, 0, t);
    }
    if (options.weight) {
        t.schema.weight = find_column(*options.weight, option_name::weight, 0, t, failure);
        if (failure.error != error_code::none) return failure;
        const std::string shown = shown_column(*options.weight);
        if (t.schema.weight == t.schema.label) return column_failure(error_code::weight_is_label, shown, option_name::weight, 0, t);
        if (t.schema.weight == t.schema.qid) return column_failure(error_code::weight_is_qid, shown, option_name::weight, 0, t);
    }
    t.state.in_query = false;
    t.state.query.clear();
    t.state.ended_queries.clear();

    std::vector<bool> skipped(static_cast<std::size_t>(count), false);
    for (std::size_t entry = 0; entry < options.skip.size(); ++entry) {
        std::int64_t first = 0;
        std::int64_t last = 0;
        std::string shown;
        if (failure = find_columns(options.skip[entry], option_name::skip, entry, t, first, last, shown); failure.error != error_code::none)
            return failure;
        for (std::int64_t field = first; field <= last; ++field) {
            if (field == t.schema.label) return column_failure(error_code::label_skipped, shown, option_name::skip, entry, t);
            if (field == t.schema.qid) return column_failure(error_code::qid_skipped, shown, option_name::skip, entry, t);
            if (field == t.schema.weight) return column_failure(error_code::weight_skipped, shown, option_name::skip, entry, t);
            skipped[static_cast<std::size_t>(field)] = true;
        }
    }
    // A categorical column's field is no number: the batches take it as
    // left out, and its entries come after the numeric features.
    std::vector<bool> categorical(static_cast<std::size_t>(count), false);
    for (std::size_t entry = 0; entry < options.categorical.size(); ++entry) {
        std::int64_t first = 0;
        std::int64_t last = 0;
        std::string shown;
        if (failure = find_columns(options.categorical[entry], option_name::categorical, entry, t, first, last, shown);
            failure.error != error_code::none)
            return failure;
        for (std::int64_t field = first; field <= last; ++field) {
            const option_name option = option_name::categorical;
            if (field == t.schema.label) return column_failure(error_code::label_categorical, shown, option, entry, t);
            if (field == t.schema.qid) return column_failure(error_code::qid_categorical, shown, option, entry, t);
            if (field == t.schema.weight) return column_failure(error_code::weight_categorical, shown, option, entry, t);
            if (skipped[static_cast<std::size_t>(field)]) return column_failure(error_code::categorical_skipped, shown, option, entry, t);
            categorical[static_cast<std::size_t>(field)] = true;
        }
    }
    t.schema.categorical.clear();
    for (std::int64_t field = 0; field < count; ++field)
        if (categorical[static_cast<std::size_t>(field)]) t.schema.categorical.push_back(field);
    t.state.categories.clear();
    t.state.category_numbers.clear();
    t.state.line_categories.clear();
    t.schema.unknown = options.unknown;
    t.schema.known_map = t.schema.track_integers = false;
    t.schema.numbered = std::none_of(skipped.begin(), skipped.end(), [](bool left_out) { return left_out; }) && t.schema.qid < 0 && t.schema.weight < 0 &&
                        t.schema.categorical.empty();
    std::int64_t first_feature = count;
    std::int64_t feature = t.schema.index_base - 1;  // the last numeric feature's index
    if (!t.schema.numbered) {
        t.schema.columns.resize(static_cast<std::size_t>(count));
        for (std::int64_t field = count - 1; field >= 0; --field)
            if (field != t.schema.label && field != t.schema.qid && field != t.schema.weight && !skipped[static_cast<std::size_t>(field)] &&
                !categorical[static_cast<std::size_t>(field)])
                first_feature = field;
        for (std::int64_t field = 0; field < count; ++field) {
            std::int64_t& place = t.schema.columns[static_cast<std::size_t>(field)];
            if (field == t.schema.label)
                place = label_field;
            else if (field == t.schema.qid)
                place = qid_field;
            else if (field == t.schema.weight)
                place = weight_field;
            else if (categorical[static_cast<std::size_t>(field)])
                place = categorical_field;
            else
                place = skipped[static_cast<std::size_t>(field)] ? skipped_field : ++feature;
        }
    }
    // The categories' numbers follow the numeric features'.
    t.schema.first_category = t.schema.index_base + count - 1;
    if (!t.schema.numbered) t.schema.first_category = feature + 1;
    const std::int64_t qid = t.schema.qid;
    const std::int64_t weight = t.schema.weight;
    const bool weight_in_order = weight < 0 || (weight < first_feature && (qid < 0 || weight < qid));
    t.schema.in_reading_order = t.schema.label == 0 && weight_in_order && (qid < 0 || qid < first_feature);
    result map = t.state.features != nullptr ? set_up_feature_map(t) : result{};
    t.schema.after_features = !t.schema.categorical.empty() || t.schema.track_integers;
    return map;
}

std::int64_t count_fields(std::string_view line, const table_schema& schema)
{
    const char* const end = line.data() + line.size();
    std::int64_t count = 0;
    for (const char* p = line.data();;) {
        const field_split field = split_field(p, end, true, schema.delimiter);
        if (field.status == split_status::line_end) return count;
        if (field.status != split_status::field) return -1;
        ++count;
        if (field.last) return count;
        p = field.next;
    }
}

void take_row_names(table& t)
{
    table_schema& schema = t.schema;
    const std::int64_t count = schema.field_count;
    std::vector<std::int64_t> columns(static_cast<std::size_t>(count + 1));
    columns[0] = skipped_field;
    for (std::int64_t field = 0; field < count; ++field) columns[static_cast<std::size_t>(field + 1)] = column_of(schema, field);
    schema.columns = std::move(columns);
    schema.numbered = false;
    schema.field_count = count + 1;
    ++schema.label;
    if (schema.qid >= 0) ++schema.qid;
    if (schema.weight >= 0) ++schema.weight;
    for (std::int64_t& field : schema.categorical) ++field;
    // The categories are keyed by their field's number (category_key),
    // those that a feature map named already among them.
    const auto shifted = [](std::string key) {
        SPARSIFY_ASSERT(key.size() >= sizeof(std::int64_t));
        std::int64_t field = 0;
        std::memcpy(&field, key.data(), sizeof field);
        ++field;
        std::memcpy(key.data(), &field, sizeof field);
        return key;
    };
    std::unordered_map<std::string, std::int64_t> numbers;
    for (const auto& [key, number] : t.state.category_numbers) numbers.emplace(shifted(key), number);
    t.state.category_numbers = std::move(numbers);
    for (std::string& key : t.state.categories) key = shifted(std::move(key));
    if (!t.state.integral.empty()) t.state.integral.insert(t.state.integral.begin(), 1);
    schema.names.insert(schema.names.begin(), std::string());
    // The label no longer comes first.
    schema.in_reading_order = false;
    schema.row_names = true;
}

}  // namespace sparsify
