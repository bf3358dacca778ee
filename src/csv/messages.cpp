// The words of every failure (result.hpp), as sparsify-csv prints them: the
// command line adds only its name and where the failure lies.

#include <sparsify/csv_conversion.hpp>
#include <sparsify/result.hpp>

#include "csv/table.hpp"
#include "csv/values.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace sparsify {
namespace {

// Counts as control every byte below the space except the tab, and 0x7f (DEL). The tab is let
// through, so a field with tabs in it is shown with them as they are.
constexpr bool is_control(char c)
{
    // Where char is signed, a byte of 0x80 or more is negative and would compare as less than ' '.
    // The cast keeps the bytes of UTF-8 letters out of the control range, so that "é" is shown as
    // written and not as two escapes.
    const auto byte = static_cast<unsigned char>(c);
    return (byte < ' ' && c != '\t') || byte == 0x7f;
}

// A text of the table as a message shows it: a control byte, which would
// act on the terminal (a lone CR sends the line back to its start), as an
// escape: \r, or \xHH.
std::string shown(std::string_view text)
{
    std::string escaped;
    // A lower bound only: an escape takes two or four characters for one byte, and the string then
    // grows by itself.
    escaped.reserve(text.size());
    for (const char c : text) {
        if (!is_control(c)) {
            escaped += c;
        } else if (c == '\r') {
            escaped += "\\r";
        } else {
            constexpr std::string_view hex = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(c);
            // The high four bits pick the first digit and the low four the second: ESC, 0x1b,
            // gives hex[1] and hex[11], so "\x1b". A backslash of the text itself is not escaped,
            // so the result is for reading and cannot be turned back into the bytes.
            escaped.append("\\x").append(1, hex[byte >> 4]).append(1, hex[byte & 15]);
        }
    }
    return escaped;
}

// Only puts the two quotes around the text: a quote inside it is not doubled, and control bytes
// stay. For text from the table, shown has to run first, as in in_quotes(shown(text)).
std::string in_quotes(std::string_view text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.append(1, '"').append(text).append(1, '"');
    return quoted;
}

std::string column_text(const result& failure)
{
    // With row names, column 0 stands for the row name's field, and the numbers from 1 on for the
    // columns after it. Any other case gives the number with the header name, where there is one:
    // "column 3 (price)".
    if (failure.row_names && failure.column == 0) return "the row name";
    std::string text = "column " + std::to_string(failure.column);
    if (!failure.column_name.empty()) text += " (" + shown(failure.column_name) + ")";
    return text;
}

// How to name a column in --skip: by its header name where that name finds
// it again, and alone, and can be typed as the message shows it; by its
// number otherwise.
std::string skip_word(const named_column& c)
{
    const std::string& name = c.name;
    // Each test drops a name that would fail on the command line. A comma would split it in the
    // list that text_columns_advice joins with commas, a name of digits and '-' alone, such as
    // "2020", could be taken for a column number, and a name with a control byte is shown as an
    // escape that does not match it when typed.
    const bool usable = !name.empty() && !c.name_repeated && name.find(',') == name.npos &&
                        name.find_first_not_of("0123456789-") != name.npos && std::none_of(name.begin(), name.end(), is_control);
    return usable ? name : std::to_string(c.column);
}

// Carries over the failing column's number, name and repeat mark, so that advice on one column
// follows the same rule as the list for several.
std::string skip_word(const result& failure) { return skip_word(named_column{failure.column, failure.column_name, failure.name_repeated}); }

// Every text column of a failing line named once, with the one --skip and
// the one --categorical that take them all.
std::string text_columns_advice(const std::vector<named_column>& columns)
{
    // Two lists grow side by side: one to read, with number and name, and one to paste after
    // --skip= or --categorical=. Column 2 named "city" and column 5 without a name give "2 (city),
    // 5" and "city,5".
    std::string shown_columns;
    std::string words;
    for (const named_column& c : columns) {
        // This is false on the first pass only, since skip_word gives a usable name or a number
        // and so is not empty.
        if (!words.empty()) {
            shown_columns += ", ";
            words += ',';
        }
        shown_columns += std::to_string(c.column);
        if (!c.name.empty()) shown_columns += " (" + shown(c.name) + ")";
        words += skip_word(c);
    }
    return "; columns " + shown_columns + " hold text on this line: to leave them out, use --skip=" + words +
           ", or to make their texts features, --categorical=" + words;
}

// A delimiter as -d takes it, and as the messages name it.
std::string delimiter_word(char c) { return c == '\t' ? "tab" : std::string(1, c); }

// "4 \",\"", "1 tab", "3 tabs".
std::string delimiter_count(char c, std::int64_t count)
{
    // The tab goes by its word, as it could not be seen between quotes.
    if (c == '\t') return std::to_string(count) + (count == 1 ? " tab" : " tabs");
    return std::to_string(count) + " " + in_quotes(std::string(1, c));
}

std::string absent_delimiter_text(const result& failure)
{
    // The delimiter that the first line does hold, and how often: ';' found 4 times gives 4 ";".
    const std::string found = delimiter_count(failure.found, failure.count);
    // A comma-separated table with a decimal comma cannot be: the point is
    // a '.' there.
    const bool comma_table = failure.found == ',' && failure.comma_point;
    // Under the decimal option the complaint is that no delimiter was found that can split the
    // line, so the advice is to name one with -d, or, for a comma-separated table, to give up the
    // decimal comma that keeps the comma from being a delimiter.
    if (failure.option == option_name::decimal)
        return "the first line holds " + found + " and no other delimiter, so that each line would be one field; " +
               (comma_table ? "for a comma-separated table, leave --decimal=, out" : "give -d " + delimiter_word(failure.found));
    // Here a delimiter was asked for that the line does not hold. With tab asked for and 3 commas
    // found, the message reads: no tab but 3 ",", and then give -d , or leave -d out. Where a
    // decimal comma was set as well, both options have to go before the commas can separate
    // fields.
    const std::string lacked = failure.delimiter == '\t' ? "no tab" : "no " + in_quotes(std::string(1, failure.delimiter));
    return "the first line holds " + lacked + " but " + found + "; " +
           (comma_table ? "for a comma-separated table, leave out -d and --decimal=," : "give -d " + delimiter_word(failure.found) + " or leave -d out");
}

std::string lower_case(std::string text)
{
    // Only A to Z change, whatever the locale. Bytes of other letters stay, so UTF-8 text is kept
    // whole, but "É" and "é" still count as different.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string_view without_quotes(std::string_view name)
{
    // Takes off one pair, and only where both ends are the same kind of quote. The size test keeps
    // a lone quote, whose front and back are the same byte, from passing for a pair. The result is
    // a view into the argument, which must outlive it.
    if (name.size() >= 2 && name.front() == name.back() && (name.front() == '"' || name.front() == '\'')) return name.substr(1, name.size() - 2);
    return name;
}

// A column the table lacks, with what the user may have meant: the
// header's names, 20 at most, and the one that differs from the name given
// only in letter case or by its quotes (a shell that kept them, a header
// that has them).
std::string no_column(const result& failure)
{
    const std::string columns = std::to_string(failure.count) + (failure.count == 1 ? " column" : " columns");
    // A column asked for by name where there are no header names at all cannot be found by any
    // spelling, so the message asks for a number and ends here. A column asked for by number goes
    // on to the text below.
    if (failure.named && failure.names.empty())
        return "the table has no header, so no column " + in_quotes(shown(failure.text)) + "; give its number (it has " + columns + ")";
    std::string text = "the table has no column " + in_quotes(failure.named ? shown(failure.text) : failure.text) + " (it has " + columns;
    constexpr std::size_t most_listed = 20;
    for (std::size_t i = 0; i < failure.names.size() && i < most_listed; ++i) text += (i == 0 ? ": " : ", ") + in_quotes(shown(failure.names[i]));
    // Exactly 20 names are listed in full with no dots; with 21, the first 20 are followed by the
    // dots.
    if (failure.names.size() > most_listed) text += ", ...";
    if (!failure.near_name.empty()) {
        // Tried in order against the name given: price against Price is equal in lower case, so
        // letter case; "price" with its quotes against price is equal without them, so quotes.
        // "price" with quotes against Price fails both tests and is left for the last wording,
        // which is right only while near_name is set for no other kind of difference.
        const char* how = lower_case(failure.near_name) == lower_case(failure.text) ? "in letter case"
                          : without_quotes(failure.near_name) == without_quotes(failure.text) ? "by the quotes around it"
                                                                                                 : "in letter case and by the quotes around it";
        text += "; " + in_quotes(shown(failure.near_name)) + " differs only " + how;
    }
    // Closes the parenthesis opened by "(it has", which holds the list of names and the near name
    // too.
    return text + ")";
}

const char* member_name(option_name option)
{
    // There is no default, so a compiler that checks switches over enums can point out an option
    // added to the enum but not here. The value none, and one outside the enum, reach the return
    // after the switch.
    switch (option) {
    case option_name::delimiter:
        return "delimiter";
    case option_name::header:
        return "header";
    case option_name::label:
        return "label";
    case option_name::skip:
        return "skip";
    case option_name::decimal:
        return "decimal";
    case option_name::precision:
        return "precision";
    case option_name::categorical:
        return "categorical";
    case option_name::unknown:
        return "unknown";
    case option_name::qid:
        return "qid";
    case option_name::weight:
        return "weight";
    case option_name::index_base:
        return "index_base";
    case option_name::missing_label:
        return "missing_label";
    case option_name::comment:
        return "comment";
    case option_name::skip_lines:
        return "skip_lines";
    case option_name::none:
        break;
    }
    return "(none)";
}

// The encoding as a message words it: "UTF-16 (little-endian)" for iconv's
// "UTF-16LE".
std::string encoding_words(std::string_view encoding)
{
    // Must be read before the next line cuts the suffix off. Whatever does not end in "LE" is
    // worded as big-endian, so the name passed in has to end in one of the two.
    const bool little = encoding.ends_with("LE");
    encoding.remove_suffix(encoding.ends_with("LE") || encoding.ends_with("BE") ? 2 : 0);
    return std::string(encoding) + (little ? " (little-endian)" : " (big-endian)");
}

// The words of a failure, less the advice for a line that starts with '#'.
std::string failure_words(const result& failure)
{
    constexpr std::string_view decimal_comma_advice = " (for a decimal comma, use --decimal=, with a delimiter other than ,)";
    // "50,708" is no decimal comma: no option reads it as 50708.
    constexpr std::string_view thousands_advice =
        " (it looks like a number with thousands separators, which are not read: write the numbers without them)";
    // The fields of a failure change meaning with its code, so a new case has to match what the
    // code that reports it fills in. For instance, count is a number of fields under field_count,
    // a line number under qid_apart and a feature's number under feature_differs.
    switch (failure.error) {
    case error_code::none:
        return {};
    case error_code::read_failed:
        return "cannot read";
    case error_code::write_failed:
        return "cannot write";
    case error_code::invalid_option:
        return std::string("the option ") + member_name(failure.option) + " has a value that the conversion does not take";
    case error_code::unknown_column:
        return no_column(failure);
    case error_code::ambiguous_column:
        return "the header names more than one column " + in_quotes(failure.text) + "; give its number";
    case error_code::label_skipped:
        return "the label's column cannot be left out";
    case error_code::qid_is_label:
        return "the label's column cannot be the query id";
    case error_code::weight_is_label:
        return "the label's column cannot be the weight";
    case error_code::weight_is_qid:
        return "the query id's column cannot be the weight";
    case error_code::qid_skipped:
        return "the query id's column cannot be left out";
    case error_code::weight_skipped:
        return "the weight's column cannot be left out";
    case error_code::label_categorical:
        return "the label's column cannot be categorical";
    case error_code::qid_categorical:
        return "the query id's column cannot be categorical";
    case error_code::weight_categorical:
        return "the weight's column cannot be categorical";
    case error_code::categorical_skipped:
        return "a column left out cannot be categorical";
    case error_code::field_count:
        // Here expected counts the row name as a field: 5 is worded as a row name and 4 columns,
        // and 2 as a row name and 1 column, hence the singular at 2.
        if (failure.row_names)
            return std::to_string(failure.count) + (failure.count == 1 ? " field" : " fields") + ", where the first data line has " +
                   std::to_string(failure.expected) + " (a row name and " + std::to_string(failure.expected - 1) +
                   (failure.expected == 2 ? " column)" : " columns)");
        return std::to_string(failure.count) + (failure.count == 1 ? " field" : " fields") + ", where the first line has " +
               std::to_string(failure.expected);
    case error_code::open_quote:
        return column_text(failure) + ": the quote that opens " + shown(failure.text) + " is still open at the end of the table";
    case error_code::text_after_quote:
        return column_text(failure) + ": text after the closing quote in " + shown(failure.text);
    case error_code::not_a_number: {
        std::string text = column_text(failure) + ": " + in_quotes(shown(failure.text)) + " is not a number";
        if (failure.decimal_comma) text += decimal_comma_advice;
        if (failure.thousands) text += thousands_advice;
        // With two or more text columns on the line, one option value that covers them all
        // replaces the advice for the failing column, so that the user need not run again for
        // each. With one or none listed, the failing column alone is named.
        if (failure.text_columns.size() > 1) return text + text_columns_advice(failure.text_columns);
        return text + "; to leave the column out, use --skip=" + skip_word(failure) + ", or to make its texts features, --categorical=" + skip_word(failure);
    }
    case error_code::too_large:
        return column_text(failure) + ": " + shown(failure.text) + " is too large for a double";
    // At most one piece of advice is given, and a decimal comma goes before thousands separators.
    // The hint about --classes appears only where neither was seen, so that numbers in an unread
    // format are not numbered as class names.
    case error_code::text_label:
        // A price written "220,76" is no class name: numbering it would
        // give a training file that trains, wrongly.
        return column_text(failure) + ": the label " + in_quotes(shown(failure.text)) + " is not a number" +
               std::string(failure.decimal_comma ? decimal_comma_advice
                           : failure.thousands   ? thousands_advice
                                                 : "; to number class names, use --classes=FILE");
    case error_code::missing_label: {
        std::string text = column_text(failure) + ": the label is missing";
        if (!failure.unnamed_label) return text;
        text += ", and the header has no name for its column";
        // The guess about a delimiter at the line's end fits only where the label's column is the
        // last and has another before it. For lines like "1,2,0," the label falls on the empty
        // column 4, and the advice is --label=3.
        if (failure.column != failure.expected || failure.column < 2) return text;
        const std::string before = std::to_string(failure.column - 1);
        return text + ": each line seems to end in a delimiter, which makes an empty last column; for the label in column " + before +
               ", use --label=" + before;
    }
    case error_code::missing_qid:
        return column_text(failure) + ": the query id is missing";
    case error_code::bad_qid:
        return column_text(failure) + ": the query id " + in_quotes(shown(failure.text)) + " is not a whole number of digits alone";
    case error_code::qid_apart:
        return column_text(failure) + ": query " + failure.text + " comes again after another query (its last record is on line " +
               std::to_string(failure.count) + "); the records of one query must stand together";
    case error_code::missing_weight:
        return column_text(failure) + ": the weight is missing";
    case error_code::bad_weight:
        return column_text(failure) + ": the weight " + in_quotes(shown(failure.text)) + " is not a number of 0 or more";
    // The text is the name of an encoding here, not a piece of the table.
    case error_code::not_utf8:
        return "the table is " + encoding_words(failure.text) + "; convert it to UTF-8 first";
    case error_code::delimiter_absent:
        return absent_delimiter_text(failure);
    case error_code::unknown_category:
        return column_text(failure) + ": " + in_quotes(shown(failure.text)) + " is no category of the feature map; to leave it out, use --unknown=drop";
    // As set_up_feature_map fills it, text is the name in the map and column_name the one in the
    // table.
    case error_code::feature_differs:
        return "feature " + std::to_string(failure.count) + " is " + in_quotes(shown(failure.text)) + " in the map, " +
               in_quotes(shown(failure.column_name)) + " in the table";
    // The map ended before this numeric feature, so there is no name of its own to show, and
    // expected is the map's size.
    case error_code::feature_not_in_map:
        return "feature " + std::to_string(failure.count) + " is " + in_quotes(shown(failure.column_name)) + " in the table, and the map has " +
               std::to_string(failure.expected) + (failure.expected == 1 ? " feature" : " features");
    // An entry after the numeric features that is not of type i has no column to stand for;
    // expected is the number of numeric features in the table.
    case error_code::feature_not_in_table:
        return "feature " + std::to_string(failure.count) + " is " + in_quotes(shown(failure.text)) + " in the map, and the table has " +
               std::to_string(failure.expected) + (failure.expected == 1 ? " numeric feature" : " numeric features");
    // The count is the number that this line should have started with, as read_feature_map works
    // it out: with index base 1 and two features read, the message shows "3<TAB>NAME<TAB>TYPE".
    case error_code::feature_map_line:
        return in_quotes(shown(failure.text)) + " is no feature line \"" + std::to_string(failure.count) + "<TAB>NAME<TAB>TYPE\" (TYPE q, int or i)";
    }
    // Reached only by a value that no case names, so that such a failure still has words.
    return "cannot be converted";
}

}  // namespace

std::string comment_advice(const result& failure)
{
    // A line of notes that a tool wrote before the table, or among its
    // lines, fails as data would; its '#' tells what it is.
    return failure.comment_line ? "; for comment lines, use --comment=#" : "";
}

// The advice on comment lines comes after the failure's own words and is empty for a line not
// marked as one, so it can be added to every failure.
std::string message(const result& failure) { return failure_words(failure) + comment_advice(failure); }

std::string message(const csv_warning& warning)
{
    switch (warning.code) {
    case warning_code::none:
        break;
    case warning_code::row_index: {
        const std::int64_t n = warning.start;
        // From a count of 100 on, the message speaks of the first records only; a smaller count is
        // worded as the whole table.
        const std::string counted = warning.count >= 100 ? "the first " + std::to_string(warning.count) + " records"
                                                         : "all " + std::to_string(warning.count) + " records";
        // On data sorted by the label, the row number tells the label.
        return "column 1 has no name and counts " + std::to_string(n) + ", " + std::to_string(n + 1) + ", " + std::to_string(n + 2) +
               ", ... over " + counted + ": a row index, as " + (n == 0 ? "pandas' to_csv()" : "R's write.csv()") + " writes it, is " +
               (warning.label ? "no label; give the label's column with --label=COL, and --skip=1"
                              : "no feature (on sorted data it gives the label away); to leave it out, use --skip=1");
    }
    case warning_code::no_features:
        return "none of the " + std::to_string(warning.count) +
               " records has a feature: each value is missing, or a zero left out; check the delimiter, --label and --skip";
    case warning_code::class_per_record:
        return "each of the " + std::to_string(warning.count) +
               " records has a class of its own, which no learner learns from; check --label and the delimiter";
    case warning_code::numbered_header:
        return "line " + std::to_string(warning.line) + " holds the numbers 1 to " + std::to_string(warning.count) +
               " in order and is read as a header of column numbers; if it is a record, use --no-header";
    // Shows the number given beside the one the text would have as a plain label: "True" with
    // count 0 reads as number 0, not 1.
    case warning_code::boolean_class:
        return "the class " + in_quotes(shown(warning.text)) + " is number " + std::to_string(warning.count) +
               ", in order of first appearance, not " + (boolean_value(warning.text) == 1 ? "1" : "0") +
               "; without --classes, True and False are the labels 1 and 0";
    case warning_code::zeros_for_xgboost:
        return "--zeros=drop with --for=xgboost: xgboost reads an absent entry as missing, not as zero";
    }
    return {};
}

}  // namespace sparsify
