// libFuzzer target for the table converter: the first two bytes choose the
// options, the rest is the table; where the table (after the options that
// a \x01 byte opens) starts with the byte 0xF5, which no UTF-8 text holds,
// the byte after it chooses the lines' options too (a comment character,
// lines skipped). Every number path this processor runs
// must give what the plain reading of the documented rules gives
// (tests/reference/csv_reference.hpp): the same output, the same class
// names, and the same first failure, field for field. Any difference is a
// failure, not only a crash.

#include "cli/column_words.hpp"
#include "csv/convert_on_path.hpp"
#include "io/block_size.hpp"
#include "paths/number_paths.hpp"
#include "reference/csv_reference.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The options that two bytes choose. Bits 13 to 15 vary the precision, the
// label and the skipped columns; where they are 0 the choice is what it was before
// they were read, so that the older corpus files keep their options.
csv_reference::options chosen_options(unsigned choice)
{
    static const char delimiters[] = {0, ',', ';', '\t', '|', ' '};
    static const char* const labels[] = {"first", "last", "2", "3"};
    static const int precisions[] = {6, 6, 3, 17, 0};
    static const int other_precisions[] = {6, 1, 2, 4, 9, 12, 15, 16};
    static const char* const skips[][2] = {{"2", nullptr}, {"2-3", nullptr}, {"1", nullptr}, {"3", "2"},
                                           {"9", nullptr}, {"2-2", "4"},     {"b", "name:c"}, {"1-3", nullptr}};
    const unsigned variant = choice >> 13 & 7;
    csv_reference::options options;
    options.delimiter = delimiters[choice % 6];
    options.label = labels[choice / 6 % 4];
    if (options.label == std::string("3") && variant >= 6) options.label = variant == 6 ? "b" : "01";  // a name, a padded number
    const unsigned precision = choice / 24 % 5;
    options.precision = precision == 0 ? other_precisions[variant] : precisions[precision];
    options.keep_zeros = (choice >> 7 & 1) != 0;
    options.header = static_cast<csv_reference::header_rule>((choice >> 8 & 3) % 3);
    // The fourth value of the header's bits, detect once more, leaves out
    // the lines whose label is missing.
    options.drop_missing_labels = (choice >> 8 & 3) == 3;
    if ((choice >> 10 & 1) != 0)
        for (const char* word : skips[variant])
            if (word != nullptr) options.skip.push_back(word);
    options.classes = (choice >> 11 & 1) != 0;
    if (options.classes && (variant & 1) != 0) options.known_classes = {"1", "b"};
    if ((choice >> 12 & 1) != 0 && options.delimiter != ',') options.point = ',';
    return options;
}

// The options of the columns that a line's output is made of, from a byte
// of their own.
void more_options(unsigned choice, csv_reference::options& options)
{
    static const char* const columns[] = {"", "2", "3", "last"};
    static const char* const categorical[][2] = {{nullptr, nullptr}, {"2", nullptr}, {"3", nullptr}, {"2", "3"},
                                                 {"last", nullptr},   {"b", nullptr}, {"2-3", nullptr}, {"4", "1"}};
    options.index_base = choice & 1;
    options.qid = columns[choice >> 1 & 3];
    options.weight = columns[choice >> 3 & 3];
    for (const char* word : categorical[choice >> 5 & 7])
        if (word != nullptr) options.categorical.push_back(word);
}

// The feature map and what becomes of a category it lacks, from a byte of
// their own: none, an empty one, or one of two maps, whose names a table
// with a header (a, b, c) or without one (numbers) matches.
void map_options(unsigned choice, csv_reference::options& options)
{
    using map = std::vector<std::pair<std::string, std::string>>;
    static const map maps[] = {{{"b", "int"}, {"c=x", "i"}, {"c=", "i"}, {"b=1", "i"}},
                               {{"2", "q"}, {"3=a", "i"}, {"3=1", "i"}, {"1=z", "i"}}};
    static const char* const unknown[] = {"add", "drop", "error", "add"};
    options.features = (choice & 3) != 0;
    if ((choice & 3) >= 2) options.known_features = maps[(choice & 3) - 2];
    options.unknown = unknown[choice >> 2 & 3];
}

// The library's options for the same choice: the one place that knows both
// option types.
sparsify::csv_options library_options(const csv_reference::options& chosen, std::vector<std::string>* classes)
{
    sparsify::csv_options options;
    options.delimiter = chosen.delimiter == 0     ? sparsify::delimiter::detect()
                        : chosen.delimiter == ' ' ? sparsify::delimiter::blanks()
                                                  : sparsify::delimiter::character(chosen.delimiter);
    options.header = chosen.header == csv_reference::header_rule::detect    ? sparsify::header_line::detect
                     : chosen.header == csv_reference::header_rule::present ? sparsify::header_line::present
                                                                            : sparsify::header_line::absent;
    // The words as sparsify-csv reads them.
    options.label = sparsify::column_word(chosen.label);
    for (const std::string& word : chosen.skip) options.skip.push_back(sparsify::skip_column(word));
    for (const std::string& word : chosen.categorical) options.categorical.push_back(sparsify::skip_column(word));
    options.decimal = chosen.point;
    options.keep_zeros = chosen.keep_zeros;
    options.precision = chosen.precision == 0 ? sparsify::precision::as_written() : sparsify::precision::digits(chosen.precision);
    options.index_base = chosen.index_base;
    if (!chosen.qid.empty()) options.qid = sparsify::column_word(chosen.qid);
    if (!chosen.weight.empty()) options.weight = sparsify::column_word(chosen.weight);
    options.comment = chosen.comment;
    options.skip_lines = chosen.skip_lines;
    options.missing_label = chosen.drop_missing_labels ? sparsify::missing_label::drop : sparsify::missing_label::error;
    options.unknown = chosen.unknown == "drop"    ? sparsify::unknown_category::drop
                      : chosen.unknown == "error" ? sparsify::unknown_category::error
                                                  : sparsify::unknown_category::add;
    *classes = chosen.known_classes;
    return options;
}

sparsify::error_code library_error(csv_reference::fault kind)
{
    using csv_reference::fault;
    using sparsify::error_code;
    switch (kind) {
    case fault::none: return error_code::none;
    case fault::unknown_column: return error_code::unknown_column;
    case fault::ambiguous_column: return error_code::ambiguous_column;
    case fault::label_skipped: return error_code::label_skipped;
    case fault::field_count: return error_code::field_count;
    case fault::open_quote: return error_code::open_quote;
    case fault::text_after_quote: return error_code::text_after_quote;
    case fault::not_a_number: return error_code::not_a_number;
    case fault::too_large: return error_code::too_large;
    case fault::text_label: return error_code::text_label;
    case fault::missing_label: return error_code::missing_label;
    case fault::role_clash: return error_code::invalid_option;  // told apart by its words, below
    case fault::missing_qid: return error_code::missing_qid;
    case fault::bad_qid: return error_code::bad_qid;
    case fault::qid_apart: return error_code::qid_apart;
    case fault::missing_weight: return error_code::missing_weight;
    case fault::bad_weight: return error_code::bad_weight;
    case fault::not_utf8: return error_code::not_utf8;
    case fault::delimiter_absent: return error_code::delimiter_absent;
    case fault::unknown_category: return error_code::unknown_category;
    case fault::feature_differs: return error_code::feature_differs;
    case fault::feature_not_in_map: return error_code::feature_not_in_map;
    case fault::feature_not_in_table: return error_code::feature_not_in_table;
    }
    return error_code::read_failed;
}

struct result {
    std::string output;
    sparsify::result outcome;
    std::vector<std::string> classes;
    std::vector<sparsify::csv_warning> warnings;
    std::uint64_t dropped = 0;
    std::vector<std::pair<std::string, std::string>> features;  // name and type, as the reference words them
};

const char* type_word(sparsify::feature_type type)
{
    return type == sparsify::feature_type::integer ? "int" : type == sparsify::feature_type::indicator ? "i" : "q";
}

sparsify::feature_type library_type(const std::string& word)
{
    return word == "int" ? sparsify::feature_type::integer : word == "i" ? sparsify::feature_type::indicator : sparsify::feature_type::number;
}

result convert(const std::string& table, const csv_reference::options& chosen, const sparsify::number_path& path,
               sparsify::table_reading reading = sparsify::table_reading::batches)
{
    result converted;
    const sparsify::csv_options options = library_options(chosen, &converted.classes);
    std::istringstream input(table);
    std::ostringstream output;
    sparsify::csv_report report;
    std::vector<sparsify::feature> features;
    for (const auto& [name, type] : chosen.known_features) features.push_back({name, library_type(type)});
    const sparsify::csv_lists lists{chosen.classes ? &converted.classes : nullptr, &report, chosen.features ? &features : nullptr};
    converted.outcome = sparsify::convert_csv(input, output, options, lists, path, reading);
    // A conversion that fails reports none left out: the reference counts
    // only the lines of a run that succeeds.
    converted.dropped = converted.outcome.error == sparsify::error_code::none ? report.dropped : 0;
    converted.output = output.str();
    converted.warnings = report.warnings;
    // A failed conversion leaves the map as it was given.
    for (const sparsify::feature& made : features) converted.features.emplace_back(made.name, type_word(made.type));
    return converted;
}

result expected(const std::string& table, const csv_reference::options& chosen)
{
    const csv_reference::result reference = csv_reference::convert(table, chosen);
    result made;
    made.output = reference.output;
    if (chosen.classes) made.classes = reference.classes;
    for (const csv_reference::warning& w : reference.warnings) {
        sparsify::csv_warning warning;
        warning.code = w.kind == csv_reference::warning_kind::row_index         ? sparsify::warning_code::row_index
                       : w.kind == csv_reference::warning_kind::no_features     ? sparsify::warning_code::no_features
                       : w.kind == csv_reference::warning_kind::numbered_header ? sparsify::warning_code::numbered_header
                       : w.kind == csv_reference::warning_kind::boolean_class   ? sparsify::warning_code::boolean_class
                                                                                : sparsify::warning_code::class_per_record;
        warning.count = w.count;
        warning.line = w.line;
        warning.text = w.text;
        warning.start = w.start;
        warning.label = w.label;
        if (w.kind == csv_reference::warning_kind::row_index) warning.column = 1;
        made.warnings.push_back(warning);
    }
    made.dropped = reference.first.kind == csv_reference::fault::none ? reference.dropped : 0;
    if (chosen.features) made.features = reference.features;
    const csv_reference::failure& f = reference.first;
    made.outcome.error = library_error(f.kind);
    if (f.kind == csv_reference::fault::role_clash) {
        using sparsify::error_code;
        const bool skip = f.option == "--skip";
        const bool qid = f.role.find("query id") != std::string::npos;
        made.outcome.error = skip ? (qid ? error_code::qid_skipped : error_code::weight_skipped)
                             : f.option == "--qid" ? error_code::qid_is_label
                             : qid ? error_code::weight_is_qid
                                   : error_code::weight_is_label;
        if (f.option == "--categorical") {
            const bool label = f.role.find("label") != std::string::npos;
            const bool weight = f.role.find("weight") != std::string::npos;
            made.outcome.error = label ? error_code::label_categorical
                                 : qid ? error_code::qid_categorical
                                 : weight ? error_code::weight_categorical
                                          : error_code::categorical_skipped;
        }
    }
    made.outcome.line = f.line;
    made.outcome.column = f.column;
    made.outcome.column_name = f.column_name;
    made.outcome.text = f.text;
    made.outcome.count = f.count;
    made.outcome.expected = f.expected;
    made.outcome.decimal_comma = f.decimal_comma;
    made.outcome.thousands = f.thousands;
    if (f.kind == csv_reference::fault::delimiter_absent) {
        made.outcome.delimiter = f.delimiter;
        made.outcome.found = f.found;
        made.outcome.comma_point = chosen.point == ',';
        made.outcome.option = f.decimal_option ? sparsify::option_name::decimal : sparsify::option_name::delimiter;
    }
    for (const csv_reference::text_column& c : f.text_columns) made.outcome.text_columns.push_back({c.column, c.name, c.name_repeated});
    made.outcome.name_repeated = f.name_repeated;
    made.outcome.comment_line = f.comment_line;
    made.outcome.row_names = f.row_names;
    made.outcome.unnamed_label = f.unnamed_label;
    made.outcome.names = f.names;
    made.outcome.named = f.named;
    made.outcome.near_name = f.near_name;
    return made;
}

bool same_columns(const std::vector<sparsify::named_column>& a, const std::vector<sparsify::named_column>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const sparsify::named_column& x, const sparsify::named_column& y) {
        return x.column == y.column && x.name == y.name && x.name_repeated == y.name_repeated;
    });
}

bool same_warnings(const std::vector<sparsify::csv_warning>& a, const std::vector<sparsify::csv_warning>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const sparsify::csv_warning& x, const sparsify::csv_warning& y) {
        return x.code == y.code && x.count == y.count && x.start == y.start && x.label == y.label && x.column == y.column && x.line == y.line && x.text == y.text;
    });
}

bool same(const result& a, const result& b)
{
    if (!same_warnings(a.warnings, b.warnings)) return false;
    const auto& x = a.outcome;
    const auto& y = b.outcome;
    return a.output == b.output && a.classes == b.classes && a.dropped == b.dropped && a.features == b.features && x.error == y.error && x.line == y.line && x.column == y.column &&
           x.column_name == y.column_name && x.text == y.text && x.count == y.count && x.expected == y.expected &&
           x.decimal_comma == y.decimal_comma && x.name_repeated == y.name_repeated && x.comment_line == y.comment_line &&
           x.row_names == y.row_names && x.unnamed_label == y.unnamed_label &&
           x.thousands == y.thousands && same_columns(x.text_columns, y.text_columns) && x.delimiter == y.delimiter && x.found == y.found &&
           x.comma_point == y.comma_point && (x.error != sparsify::error_code::delimiter_absent || x.option == y.option) &&
           x.names == y.names && x.named == y.named && x.near_name == y.near_name;

}

// A text with its control and non-ASCII bytes escaped, so that a difference
// shows on a terminal.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n\n";
        } else if (byte < 32 || byte >= 127 || c == '\\') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

void show(const char* who, const result& r)
{
    const auto& o = r.outcome;
    std::string classes;
    for (const std::string& name : r.classes) classes += " [" + escaped(name) + "]";
    for (const auto& [name, type] : r.features) classes += " <" + escaped(name) + " " + type + ">";
    std::string columns;
    for (const auto& c : o.text_columns) columns.append(" ").append(std::to_string(c.column));
    std::string names;
    for (const std::string& name : o.names) names += " [" + escaped(name) + "]";
    std::fprintf(stderr, "%s: names%s, named %d, near \"%s\", dropped %llu\n", who, names.c_str(), o.named ? 1 : 0, escaped(o.near_name).c_str(),
                 static_cast<unsigned long long>(r.dropped));
    for (const auto& w : r.warnings) std::fprintf(stderr, "%s warns: code %d, count %lld, start %lld%s\n", who, static_cast<int>(w.code),
                                                  static_cast<long long>(w.count), static_cast<long long>(w.start), w.label ? ", the label" : "");
    std::fprintf(stderr, "%s wrote:\n%s\n(failure %d at line %llu, column %lld (%s), text \"%s\", count %lld of %lld%s%s%s%s; text columns%s; classes%s)\n", who,
                 escaped(r.output).c_str(), static_cast<int>(o.error), static_cast<unsigned long long>(o.line),
                 static_cast<long long>(o.column), escaped(o.column_name).c_str(), escaped(o.text).c_str(), static_cast<long long>(o.count),
                 static_cast<long long>(o.expected), o.decimal_comma ? ", a decimal comma" : "", o.thousands ? ", thousands" : "",
                 o.name_repeated ? ", a repeated name" : "", o.comment_line ? ", the advice of --comment" : "", columns.c_str(), classes.c_str());
}

}  // namespace

// Names the paths at start-up, as fuzz_convert does, for CI's check.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string built;
    std::string run;
    for (const auto& path : sparsify::number_paths()) {
        // Each name brings its own leading space, which is why the format has none after its
        // colons.
        built.append(" ").append(path.name);
        if (path.available()) run.append(" ").append(path.name);
    }
    std::fprintf(stderr, "fuzz_csv: paths built in:%s; run:%s\n", built.c_str(), run.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    csv_reference::options chosen = chosen_options(data[0] | data[1] << 8);
    std::size_t start = 2;
    // A table that starts with \x01 has a byte more of options after it:
    // the older corpus files keep theirs.
    if (size >= 4 && data[2] == 1) {
        more_options(data[3], chosen);
        start = 4;
        // And one more after a \x02.
        if (size >= 6 && data[4] == 2) {
            map_options(data[5], chosen);
            start = 6;
        }
    }
    if (size >= start + 2 && data[start] == 0xF5) {
        // Bits 0 to 2 choose the comment character, 3 to 5 the lines skipped.
        static const char comments[] = {0, '#', '%', ';', '!', 'a', '/', '|'};
        const unsigned lines = data[start + 1];
        chosen.comment = comments[lines & 7];
        chosen.skip_lines = lines >> 3 & 7;
        // Where the delimiter or the point is the comment character, the
        // command line refuses it: left out.
        if (chosen.comment == chosen.delimiter || chosen.comment == chosen.point) chosen.comment = 0;
        start += 2;
    }
    const std::string table(reinterpret_cast<const char*>(data) + start, size - start);
    const result wanted = expected(table, chosen);
    // The rules alone read every line that the batches take from them.
    const result rules = convert(table, chosen, sparsify::number_paths()[0], sparsify::table_reading::rules_alone);
    if (!same(rules, wanted)) {
        std::fprintf(stderr, "the rules alone differ from the reference\n");
        show("the rules", rules);
        show("the reference", wanted);
        std::abort();
    }
    for (const auto& path : sparsify::number_paths()) {
        if (!path.available()) continue;
        const result got = convert(table, chosen, path);
        if (!same(got, wanted)) {
            std::fprintf(stderr, "the %s path differs from the reference\n", path.name);
            show("the path", got);
            show("the reference", wanted);
            std::abort();
        }
    }
    return 0;
}
