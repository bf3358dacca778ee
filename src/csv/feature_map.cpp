// The feature map (csv_conversion.hpp): its file, and how a table's
// features meet the map of an earlier one, so that a test table's features
// get the training table's numbers.

#include <sparsify/csv_conversion.hpp>

#include "csv/fields.hpp"
#include "csv/table.hpp"
#include "csv/values.hpp"

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace sparsify {
namespace {

const char* type_word(feature_type type)
{
    switch (type) {
    case feature_type::integer:
        return "int";
    case feature_type::indicator:
        return "i";
    case feature_type::number:
        break;
    }
    return "q";
}

// A name on its line: the bytes that would end or split the line as
// escapes, and the backslash too, so that every name reads back.
std::string escaped_name(std::string_view name)
{
    std::string text;
    text.reserve(name.size());
    for (const char c : name) {
        if (c == '\t') {
            text += "\\t";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\\') {
            text += "\\\\";
        } else {
            text += c;
        }
    }
    return text;
}

// A backslash before anything else stands as it is: a hand-made map's
// names read as written.
std::string unescaped_name(std::string_view text)
{
    std::string name;
    name.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : 0;
        if (text[i] != '\\' || (next != 't' && next != 'n' && next != 'r' && next != '\\')) {
            name += text[i];
            continue;
        }
        name += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
        ++i;
    }
    return name;
}

result map_line_failure(std::uint64_t line, std::string_view text, std::int64_t expected)
{
    result failure;
    failure.error = error_code::feature_map_line;
    failure.line = line;
    failure.text = std::string(text);
    failure.count = expected;
    return failure;
}

result map_failure(error_code error, std::int64_t number, std::string map_name, std::string table_name, std::int64_t others)
{
    result failure;
    failure.error = error;
    failure.count = number;
    failure.text = std::move(map_name);
    failure.column_name = std::move(table_name);
    failure.expected = others;
    return failure;
}

// The key of a category of field `field`, as take_category makes it.
std::string category_key(std::int64_t field, std::string_view text)
{
    std::string key(reinterpret_cast<const char*>(&field), sizeof field);
    return key.append(text);
}

// The fields of the numeric features, in their order.
std::vector<std::int64_t> numeric_fields(const table_schema& schema)
{
    std::vector<std::int64_t> fields;
    for (std::int64_t field = 0; field < schema.field_count; ++field)
        if (column_of(schema, field) >= 0) fields.push_back(field);
    return fields;
}

}  // namespace

std::string column_label(const table_schema& schema, std::int64_t field)
{
    if (static_cast<std::size_t>(field) < schema.names.size()) return schema.names[static_cast<std::size_t>(field)];
    return std::to_string(field + 1);
}

result read_feature_map(std::istream& input, int index_base, std::vector<feature>& features)
{
    std::uint64_t number = 0;
    for (std::string line; std::getline(input, line);) {
        ++number;
        std::string_view text = line;
        if (number == 1 && text.substr(0, byte_order_mark.size()) == byte_order_mark) text.remove_prefix(byte_order_mark.size());
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
        while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
        if (text.empty()) continue;
        const std::int64_t expected = index_base + static_cast<std::int64_t>(features.size());
        const std::size_t first_tab = text.find('\t');
        const std::size_t second_tab = first_tab == text.npos ? text.npos : text.find('\t', first_tab + 1);
        if (second_tab == text.npos || text.find('\t', second_tab + 1) != text.npos) return map_line_failure(number, text, expected);
        const std::string_view index = text.substr(0, first_tab);
        const std::string_view type = text.substr(second_tab + 1);
        if (index != std::to_string(expected)) return map_line_failure(number, text, expected);
        feature read;
        read.name = unescaped_name(text.substr(first_tab + 1, second_tab - first_tab - 1));
        if (type == "q") {
            read.type = feature_type::number;
        } else if (type == "int") {
            read.type = feature_type::integer;
        } else if (type == "i") {
            read.type = feature_type::indicator;
        } else {
            return map_line_failure(number, text, expected);
        }
        features.push_back(std::move(read));
    }
    if (input.bad()) {
        result failure;
        failure.error = error_code::read_failed;
        failure.line = number;
        return failure;
    }
    return {};
}

void write_feature_map(std::ostream& output, int index_base, const std::vector<feature>& features)
{
    for (std::size_t i = 0; i < features.size(); ++i)
        output << index_base + static_cast<std::int64_t>(i) << '\t' << escaped_name(features[i].name) << '\t' << type_word(features[i].type)
               << '\n';
}

result set_up_feature_map(table& t)
{
    const std::vector<feature>& map = *t.state.features;
    const std::vector<std::int64_t> numeric = numeric_fields(t.schema);
    const std::int64_t base = t.schema.index_base;
    t.schema.track_integers = true;
    t.state.integral.assign(static_cast<std::size_t>(t.schema.field_count), 1);
    if (map.empty()) return {};
    // The numeric features first, by name and in order, as the map has them.
    for (std::size_t k = 0; k < numeric.size(); ++k) {
        const auto number = base + static_cast<std::int64_t>(k);
        std::string name = column_label(t.schema, numeric[k]);
        if (k >= map.size()) return map_failure(error_code::feature_not_in_map, number, {}, std::move(name), static_cast<std::int64_t>(map.size()));
        if (map[k].type == feature_type::indicator || map[k].name != name)
            return map_failure(error_code::feature_differs, number, map[k].name, std::move(name), 0);
    }
    // Then the categories, each of the categorical column whose name is
    // the longest that starts it, before a '='.
    for (std::size_t k = numeric.size(); k < map.size(); ++k) {
        const auto number = base + static_cast<std::int64_t>(k);
        if (map[k].type != feature_type::indicator)
            return map_failure(error_code::feature_not_in_table, number, map[k].name, {}, static_cast<std::int64_t>(numeric.size()));
        const std::string& name = map[k].name;
        std::int64_t found = -1;
        std::size_t found_size = 0;
        for (const std::int64_t field : t.schema.categorical) {
            const std::string column = column_label(t.schema, field);
            if (name.size() > column.size() && name.compare(0, column.size(), column) == 0 && name[column.size()] == '=' &&
                (found < 0 || column.size() > found_size)) {
                found = field;
                found_size = column.size();
            }
        }
        // A missing value is no category, even where a map names it: the
        // table's lookup takes any text it finds for one.
        const std::string_view text = std::string_view(name).substr(found_size + 1);
        if (found >= 0 && !is_missing(text)) t.state.category_numbers.emplace(category_key(found, text), number);
    }
    t.schema.known_map = true;
    t.schema.first_category = base + static_cast<std::int64_t>(map.size());
    return {};
}

void finish_feature_map(table& t)
{
    std::vector<feature>& map = *t.state.features;
    const std::vector<std::int64_t> numeric = numeric_fields(t.schema);
    for (std::size_t k = 0; k < numeric.size(); ++k) {
        const bool whole = t.state.integral[static_cast<std::size_t>(numeric[k])] != 0;
        if (k < map.size()) {
            // A map's number stays one; its integer, only where this table's
            // values are whole too.
            map[k].type = map[k].type == feature_type::integer && whole ? feature_type::integer : feature_type::number;
        } else {
            map.push_back({column_label(t.schema, numeric[k]), whole ? feature_type::integer : feature_type::number});
        }
    }
    for (const std::string& key : t.state.categories) {
        std::int64_t field = 0;
        std::memcpy(&field, key.data(), sizeof field);
        map.push_back({column_label(t.schema, field) + "=" + key.substr(sizeof field), feature_type::indicator});
    }
}

}  // namespace sparsify
