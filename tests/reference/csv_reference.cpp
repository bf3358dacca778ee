// sparsify-csv's table rules, read from docs/sparsify-csv.md one at a time,
// in the order the page gives them. See csv_reference.hpp.

#include "reference/csv_reference.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

namespace csv_reference {
namespace {

// Turns a delimited table held in memory into sparse text lines, LABEL[:WEIGHT][ qid:ID]
// INDEX:VALUE ..., and stops at the first fault. convert calls convert_lines, which normalises the
// line breaks, steps over leading and comment lines, and uses the first record left to settle the
// delimiter, the field count, the header and, through place_columns, the role of each field.
// convert_line then splits each later record with a line_reader and appends one output line. The
// table struct carries the state between them, so place_columns must have run before convert_line
// indexes its vectors. Faults travel as failure values whose kind is not none, and the lines
// converted before one stay in the result.
constexpr std::string_view byte_order_mark = "\xef\xbb\xbf";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// An empty text is not digits. grouped_by relies on this to refuse an empty group as in "1,,234",
// and name_of to treat an empty column word as a name.
bool is_digits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_digit); }

// Whether a number's text is a whole number exactly: its digits, the point
// left out and leading zeros too, with the exponent less the fraction's
// length, keep no digit but zeros right of the point.
bool is_whole(const std::string& text, char point)
{
    // Works on the text, so no rounding to a double comes in. For "1.50e1" the digits are "150",
    // the shift is -2 + 1 = -1 and there is one trailing zero: -1 + 1 = 0, so it is whole (15).
    // For "1.25e1" the shift is -1 with no trailing zero, so it is not. The text must already have
    // passed is_number: text[0] and exponent[0] are read unchecked.
    std::string digits;
    std::int64_t shift = 0;
    std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    bool fraction = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == point) {
            fraction = true;
        } else {
            digits += text[i];
            shift -= fraction ? 1 : 0;
        }
    }
    if (i < text.size()) {
        // The sign is stepped over by `start` and applied when the value is added to the shift, so
        // strtoll sees digits alone.
        const std::string exponent = text.substr(i + 1);
        const std::size_t start = exponent[0] == '+' || exponent[0] == '-' ? 1 : 0;
        const std::size_t significant = exponent.find_first_not_of('0', start);
        const bool huge = significant != exponent.npos && exponent.size() - significant > 12;
        std::int64_t value = huge ? 1000000000000 : std::strtoll(exponent.c_str() + start, nullptr, 10);
        shift += exponent[0] == '-' ? -value : value;
    }
    // Zero is whole whatever its exponent, as in "0.00e-5". Returning here also ensures that
    // find_last_not_of below finds a digit.
    if (digits.find_first_not_of('0') == digits.npos) return true;
    const std::size_t last = digits.find_last_not_of('0');
    const auto zeros = static_cast<std::int64_t>(digits.size() - 1 - last);
    return shift + zeros >= 0;
}

// ------------------------------------------------------------------ lines

// The table's bytes with its line ends as '\n' alone, where its first line
// break is a '\r' that no '\n' follows: then '\r', '\r\n' and '\n' each end
// a line.
std::string with_line_feeds(std::string_view data)
{
    // The data comes back unchanged when it has no line break, when '\n' or "\r\n" is the first
    // one, or when the first '\r' is the last byte. So "a\nb\rc" keeps its '\r' as text, while
    // "a,b\r1,2\r\n3,4" becomes "a,b\n1,2\n3,4".
    const std::size_t first = data.find_first_of("\r\n");
    if (first == data.npos || data[first] == '\n' || first + 1 == data.size() || data[first + 1] == '\n') return std::string(data);
    std::string text;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\r') {
            text += '\n';
            // Takes the '\n' of a "\r\n" along with its '\r'. Otherwise the pair would give two
            // line ends, and the extra empty line would shift the line numbers told in faults.
            if (i + 1 < data.size() && data[i + 1] == '\n') ++i;
        } else {
            text += data[i];
        }
    }
    return text;
}

// The lines, each with its '\r' before the '\n', if any.
std::vector<std::string_view> table_lines(std::string_view data)
{
    // A final '\n' ends the last line and starts no new one: "a\nb\n" gives two lines, "a\n\n"
    // gives "a" and an empty one. The lines are views into `data`, which must outlive them.
    std::vector<std::string_view> lines;
    while (!data.empty()) {
        const std::size_t end = data.find('\n');
        lines.push_back(data.substr(0, end));
        // Needed before the prefix is removed: npos + 1 wraps to 0, nothing would be taken off,
        // and the loop would not end.
        if (end == data.npos) break;
        data.remove_prefix(end + 1);
    }
    return lines;
}

// Takes off one '\r' at most, so "x\r\r" keeps the first as text.
std::string_view without_cr(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// True for an empty line too. Tabs count as blank whatever the delimiter, so a line of tabs alone
// is passed over even in a tab-separated table.
bool is_blank_line(std::string_view line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Gives 0 for a blank line. As 0 also stands for "no comment character" in the options, the caller
// tests that option for 0 before comparing.
char first_non_blank(std::string_view line)
{
    const std::size_t at = line.find_first_not_of(" \t");
    return at == line.npos ? 0 : line[at];
}

// UTF-16 or UTF-32 as iconv names it, where a line read before the table
// is set up shows it; empty otherwise.
std::string wide_encoding(std::string_view line, std::uint64_t number)
{
    // The size is passed along because the marks hold NUL bytes, at which a plain C string would
    // end.
    const auto starts = [&](const char* bytes, std::size_t size) { return line.substr(0, size) == std::string_view(bytes, size); };
    if (number == 1) {
        // The four-byte mark must be tried before the two-byte one: UTF-32LE's starts with the
        // same ff fe as UTF-16LE's.
        if (starts("\xff\xfe\0\0", 4)) return "UTF-32LE";
        if (starts("\0\0\xfe\xff", 4)) return "UTF-32BE";
        if (starts("\xff\xfe", 2)) return "UTF-16LE";
        if (starts("\xfe\xff", 2)) return "UTF-16BE";
    }
    // With no mark to go by, a NUL byte is what gives a wide encoding away; a line without one is
    // taken as not wide.
    const std::size_t nul = line.find('\0');
    if (nul == line.npos) return {};
    const bool three_nuls_first = line.size() >= 4 && line[0] == 0 && line[1] == 0 && line[2] == 0 && line[3] != 0;
    if (number == 1) {
        if (line.size() >= 4 && line[0] != 0 && line[1] == 0 && line[2] == 0 && line[3] == 0) return "UTF-32LE";
        if (three_nuls_first) return "UTF-32BE";
        // A character below 256 is a NUL and a byte in big-endian UTF-16, and a byte and a NUL in
        // little-endian. So "\0a" has its first NUL at 0, an even place, and is big-endian; "a\0"
        // has it at 1 and is little-endian.
        return nul % 2 == 0 ? "UTF-16BE" : "UTF-16LE";
    }
    // The line starts after the '\n' before it, whose NUL follows it in
    // little-endian text.
    return three_nuls_first ? "UTF-32LE" : "UTF-16LE";
}

// The match is of the whole line, byte for byte: "sep=, " with a trailing blank, or "SEP=,", gives
// 0 and is then read as an ordinary line of the table.
char sep_delimiter(std::string_view line)
{
    if (line == "sep=,") return ',';
    if (line == "sep=;") return ';';
    if (line == "sep=|") return '|';
    if (line == "sep=\t") return '\t';
    return 0;
}

// Counts the candidates outside quotes and takes the most frequent. A doubled quote inside a
// quoted field flips `quoted` twice and so changes nothing. Without a candidate on the line the
// answer is ' ', which means fields split at runs of blanks.
char detect_delimiter(std::string_view line, char point)
{
    const char candidates[] = {',', '\t', ';', '|'};
    long counts[4] = {};
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') quoted = !quoted;
        if (quoted || c == '"') continue;
        for (int i = 0; i < 4; ++i)
            if (c == candidates[i]) ++counts[i];
    }
    // With ',' as the point, commas belong to the numbers: "1,5;2,5" has two commas and one
    // semicolon, and would be split at the commas without this.
    if (point == ',') counts[0] = 0;
    int best = -1;
    // The comparison is strict, so a tie goes to the earlier candidate: "a;b,c" is split at ','.
    for (int i = 0; i < 4; ++i)
        if (counts[i] > 0 && (best < 0 || counts[i] > counts[best])) best = i;
    return best < 0 ? ' ' : candidates[best];
}

// ----------------------------------------------------------------- fields

enum class split { field, line_end, open_quote, text_after_quote };

struct field {
    split status = split::field;
    std::string text;     // unquoted and trimmed; or, for a fault, what the message shows
    std::size_t next = 0;  // where the next field's reading starts
    bool last = false;     // no field follows on this line
};

// Hands out one record's fields, one per call of next(), and after the last one answers line_end.
// A delimiter of ' ' takes a run of blanks and tabs as one break and makes no field of trailing
// blanks. Another delimiter separates at each occurrence, so "a," is two fields, the second empty.
// `line` is a view, so the record's text must stay in place while the reader is used.
struct line_reader {
    std::string_view line;
    char delimiter;
    std::size_t at = 0;
    bool done = false;

    // In a tab-separated table a tab is no padding. Were it skipped as such, empty fields between
    // tabs would vanish and the later fields would move to other columns.
    bool is_padding(char c) const { return c == ' ' || (c == '\t' && delimiter != '\t'); }

    std::size_t skip_padding(std::size_t i) const
    {
        while (i < line.size() && is_padding(line[i])) ++i;
        return i;
    }

    // The quoted field whose quote is at `quote`: its text into `f`, and
    // where the text after its closing quote starts; npos when it is open.
    std::size_t read_quoted(std::size_t quote, field& f) const
    {
        f.text.clear();
        // A doubled quote stands for one quote and a single one closes the field, so "a""b" in
        // quotes around it reads as a"b. Delimiters and line breaks between the quotes are kept as
        // text. When the end comes first, `f.text` holds a partial text, which next() replaces.
        for (std::size_t i = quote + 1;; ++i) {
            if (i >= line.size()) return std::string_view::npos;
            if (line[i] != '"') {
                f.text += line[i];
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                f.text += '"';
                ++i;
            } else {
                return i + 1;
            }
        }
    }

    field next()
    {
        // Skips padding, reads a quoted or a plain field, then moves `at` to where the next one
        // starts. A quote opens a quoted field only as the first byte after the padding; in ab"c"
        // the quotes are text. Both quote faults set `done`, so a call after one answers line_end.
        field f;
        if (done) {
            f.status = split::line_end;
            return f;
        }
        const std::size_t start = at;
        const std::size_t i = skip_padding(start);
        // A record of nothing but blanks has no fields when blanks are the delimiter. With another
        // delimiter the same record would give one empty field.
        if (delimiter == ' ' && i == line.size()) {
            f.status = split::line_end;
            done = true;
            return f;
        }
        std::size_t end;
        if (i < line.size() && line[i] == '"') {
            const std::size_t after = read_quoted(i, f);
            if (after == std::string_view::npos) {
                // Shown up to the end of its line.
                f.status = split::open_quote;
                // Up to the end of its line: a CR before that line's LF is
                // part of the line end, and a CR at the end of the table is
                // text (the last line's own CR is gone already).
                const std::size_t line_end = line.find('\n', i);
                f.text = line_end == line.npos ? line.substr(i) : without_cr(line.substr(i, line_end - i));
                done = true;
                return f;
            }
            // With a visible delimiter, padding may stand between the closing quote and the
            // delimiter, as in "a" ,b. With blanks as the delimiter a blank is the break itself,
            // so it must follow the quote directly and is not skipped here.
            end = delimiter == ' ' ? after : skip_padding(after);
            const bool delimited = end == line.size() || (delimiter == ' ' ? is_padding(line[end]) : line[end] == delimiter);
            if (!delimited) {
                // Up to the end of the fault's line: a first record may
                // go on past it, where an earlier guess of the delimiter
                // kept a quote open.
                f.status = split::text_after_quote;
                f.text = line.substr(start, line.find('\n', end) - start);
                done = true;
                return f;
            }
        } else {
            // Padding inside the field stays and the padding around it goes: with ',' the field in
            // " a b ,c" is "a b".
            end = i;
            if (delimiter == ' ') {
                while (end < line.size() && !is_padding(line[end])) ++end;
            } else {
                while (end < line.size() && line[end] != delimiter) ++end;
            }
            std::size_t text_end = end;
            while (text_end > i && is_padding(line[text_end - 1])) --text_end;
            f.text = line.substr(i, text_end - i);
        }
        if (delimiter == ' ') {
            // Takes the whole run of blanks, so that "1 2  " marks 2 as the last field and does
            // not announce an empty third one.
            at = skip_padding(end);
            done = f.last = at == line.size();
        } else {
            // A delimiter at the very end of the line leaves `last` false and `at` equal to the
            // size, and the next call then gives the empty field after it. When the field is the
            // last, `at` lies past the end, and `done` keeps it from being used.
            done = f.last = end == line.size();
            at = end + 1;
        }
        return f;
    }
};

// Whether the rules, splitting `line`, come to a quote open at its end
// before any other fault: then the record goes on over the next line.
bool opens_quote(std::string_view line, char delimiter)
{
    // Reads with the same line_reader as the conversion, so both agree on where a record ends.
    // With ',' a line of 1,"a goes on over the next line; "a"b,"c does not, because the text after
    // the first closing quote is met before the open quote.
    line_reader reader{line, delimiter};
    for (;;) {
        const field f = reader.next();
        if (f.status == split::open_quote) return true;
        if (f.status != split::field || f.last) return false;
    }
}

// ----------------------------------------------------------------- values

std::string with_dot(std::string text, char point)
{
    // Meant for a text that is_number accepted with this point, in which the point stands at most
    // once. With '.' it changes nothing.
    std::replace(text.begin(), text.end(), point, '.');
    return text;
}

// A number's value, or none when it lies beyond a double.
std::optional<double> value_of(const std::string& text, char point)
{
    // strtod reads '.' as the point in the "C" locale that a program starts in, hence the
    // replacement. It would also accept "inf", "nan" and hexadecimal, so callers check is_number
    // first. A value too small for a double is no failure: "1e-400" gives 0, while "1e400" gives
    // none.
    const std::string plain = with_dot(text, point);
    const double value = std::strtod(plain.c_str(), nullptr);
    if (std::isinf(value)) return std::nullopt;
    return value;
}

std::string written(const std::string& text, double value, const options& chosen)
{
    // Precision 0 copies the number's text and changes nothing but the point, so "+1.50" keeps its
    // sign and its zero. Another precision prints the double with that many significant digits: at
    // 3, 1234.5 becomes "1.23e+03".
    if (chosen.precision == 0) return with_dot(text, chosen.point);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", chosen.precision, value);
    return buffer;
}

bool reads_with_decimal_comma(const std::string& text, char point)
{
    // The text must hold a ',' because a number without one reads the same under either point and
    // tells nothing about the decimal comma. "1,5" passes; "1.5,2" does not.
    return point == '.' && text.find(',') != text.npos && is_number(text, ',');
}

// "50,708", "1.234.567", "1,234.5": thousands grouped by one mark, the
// other one the point. Read as pieces between the marks.
bool grouped_by(std::string text, char mark, char point)
{
    // For "1,234.5" with ',' as the mark, the part from the point on is checked and cut off,
    // leaving "1,234", whose pieces are "1" and "234". "1234,567" fails, since its first piece has
    // more than three digits.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.erase(0, 1);
    const std::size_t point_at = text.find(point);
    if (point_at != std::string::npos) {
        // What follows the first point must be digits to the end, so a second point, a mark after
        // the point, an exponent or a bare trailing point all fail here.
        if (!is_digits(text.substr(point_at + 1))) return false;
        text.erase(point_at);
    }
    std::vector<std::string> groups;
    for (std::size_t start = 0;;) {
        const std::size_t at = text.find(mark, start);
        groups.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    // One piece alone means that the mark does not occur, and then nothing is grouped.
    if (groups.size() < 2 || !is_digits(groups[0]) || groups[0].size() > 3) return false;
    for (std::size_t i = 1; i < groups.size(); ++i)
        if (groups[i].size() != 3 || !is_digits(groups[i])) return false;
    return true;
}

bool looks_grouped(const std::string& text) { return grouped_by(text, ',', '.') || grouped_by(text, '.', ','); }

void add_hints(failure& problem, const std::string& text, char point)
{
    // At most one hint is set. "50,708" fits both readings, as grouped thousands and as a number
    // with a decimal comma, and grouping wins.
    problem.thousands = looks_grouped(text);
    problem.decimal_comma = !problem.thousands && reads_with_decimal_comma(text, point);
}

// ------------------------------------------------------------------ table

constexpr std::int64_t label_column = -1;
// Given to fields that get no number among the numeric features: those left out, the query id, the
// weight and the categorical ones. Both markers are negative, so a test for less than 0 finds
// every field without such a number.
constexpr std::int64_t skipped_column = -2;

// Set up once from the first record and then carried through the data lines. `names` stays empty
// without a header. `qid` and `weight` are fields counted from 0, with -1 for an option not given,
// which no field's index equals. convert_line reads the layout and updates `categories`, `added`,
// `whole` and the query's state.
struct table {
    char delimiter = 0;
    std::int64_t count = 0;
    std::vector<std::string> names;
    std::uint64_t line = 0;
    std::vector<std::int64_t> columns;  // each field's feature number, or label_column, or skipped_column
    std::int64_t qid = -1;
    std::int64_t weight = -1;
    // The categorical fields; each category by its field and text, and the
    // first one's number, past the numeric features'.
    std::vector<bool> categorical;
    // The field is part of the key, so the same text in two categorical columns is two categories
    // with two numbers.
    std::map<std::pair<std::int64_t, std::string>, std::int64_t> categories;
    std::int64_t first_category = 0;
    std::vector<std::pair<std::int64_t, std::string>> added;  // the categories the map lacked, in order
    // A map was read; each field's numbers were whole so far.
    bool known_map = false;
    std::vector<bool> whole;
    // The query being read, its last record's line, and the ones ended.
    std::string query;
    std::uint64_t query_line = 0;
    std::map<std::string, std::uint64_t> ended;
    // R's write.table layout: each line's first field is a row name, left
    // out; the fields after it are counted from 0 as the header's names.
    bool row_names = false;
};

failure field_failure(fault kind, std::int64_t index, std::string text, const table& t)
{
    // `index` counts from 0 and the column told from 1. A fault in a row name comes with index -1:
    // it gives column 0 and, cast to an unsigned type, lies past the names, so no name is looked
    // up.
    failure f;
    f.kind = kind;
    f.line = t.line;
    f.column = index + 1;
    if (static_cast<std::size_t>(index) < t.names.size()) {
        f.column_name = t.names[static_cast<std::size_t>(index)];
        // Tells that the name alone does not pick out one column, because the header holds it more
        // than once.
        f.name_repeated = std::count(t.names.begin(), t.names.end(), f.column_name) > 1;
    }
    f.text = std::move(text);
    f.row_names = t.row_names;
    return f;
}

// `count`: the fields after the row name, in R's layout.
failure count_failure(std::int64_t count, const table& t)
{
    // The row name is added back to both numbers, so that they match the fields seen on the line.
    // Under a header of 4 names with row names, a line of 6 fields is counted as 5 and told as 6
    // where 5 were expected.
    failure f;
    f.kind = fault::field_count;
    f.line = t.line;
    f.count = count + (t.row_names ? 1 : 0);
    f.expected = t.count + (t.row_names ? 1 : 0);
    f.row_names = t.row_names;
    return f;
}

failure column_failure(fault kind, const std::string& word, bool label_option, const table& t)
{
    // The header's names are copied along only for an unknown column.
    failure f;
    f.kind = kind;
    f.line = t.line;
    f.text = word;
    f.word = word;
    f.count = t.count;
    f.label_option = label_option;
    if (kind == fault::unknown_column) f.names = t.names;
    return f;
}

// A name without one pair of quotes around it, ' or ".
std::string without_quotes(const std::string& text)
{
    // Takes off one pair, and only where both ends are the same mark. A text of a single quote is
    // shorter than two bytes and stays.
    if (text.size() >= 2 && text.front() == text.back() && (text.front() == '"' || text.front() == '\'')) return text.substr(1, text.size() - 2);
    return text;
}

// Changes ASCII letters alone, independent of the locale, so the bytes of UTF-8 characters pass
// through whole.
std::string lower_case(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// What a column word names: a whole quoted entry of a list, or
// "name:TEXT", is a name whatever it holds.
bool name_of(const std::string& word, bool in_list, std::string& name)
{
    // Strips the outer quotes and undoes doubled ones. The test of i + 2 keeps the closing quote
    // from serving as the second half of a pair. A lone quote inside, as in "a"b", makes `whole`
    // false, and the word is then treated like an unquoted one.
    if (in_list && word.size() >= 2 && word.front() == '"' && word.back() == '"') {
        name.clear();
        bool whole = true;
        for (std::size_t i = 1; whole && i + 1 < word.size(); ++i) {
            if (word[i] != '"') {
                name += word[i];
            } else if (i + 2 < word.size() && word[i + 1] == '"') {
                name += '"';
                ++i;
            } else {
                whole = false;
            }
        }
        if (whole) return true;
    }
    // The way to a column whose title is itself a number or a keyword: "name:3" is the column
    // titled 3, and "name:last" the one titled last.
    if (word.rfind("name:", 0) == 0) {
        name = word.substr(5);
        return true;
    }
    name = word;
    // `name` is set even for a number; the return value tells whether it is to be used. An empty
    // word counts as a name.
    return !is_digits(word);
}

// The field, from 0, that a column number or a header name picks.
std::int64_t find_column(const std::string& word, bool label_option, const table& t, failure& problem, bool in_list = false)
{
    // On a fault `problem` is filled and the returned index has no meaning, so callers must look
    // at problem.kind first. `problem` is left alone on success, and an earlier fault in it would
    // remain.
    std::string name;
    if (name_of(word, in_list, name)) {
        const auto found = std::find(t.names.begin(), t.names.end(), name);
        if (found == t.names.end()) {
            problem = column_failure(fault::unknown_column, word, label_option, t);
            problem.text = name;
            problem.named = true;
            for (const std::string& other : t.names) {
                // Looks for the first title that differs in letter case or surrounding quotes
                // alone, as "Price" for "price", to suggest in the message. Empty titles are
                // passed over.
                if (!other.empty() && lower_case(without_quotes(other)) == lower_case(without_quotes(name))) {
                    problem.near_name = other;
                    break;
                }
            }
            return 0;
        }
        if (std::count(t.names.begin(), t.names.end(), name) > 1) {
            problem = column_failure(fault::ambiguous_column, word, label_option, t);
            problem.text = name;
        }
        return found - t.names.begin();
    }
    {
        // Past any table's width, however many digits.
        const std::size_t first = word.find_first_not_of('0');
        // More than 18 significant digits might not fit the integer type, so such a number becomes
        // count + 1, which the range check below refuses. "000" gives 0 and is refused there as
        // well.
        const bool huge = first != word.npos && word.size() - first > 18;
        const std::int64_t number = huge ? t.count + 1 : std::strtoll(word.c_str(), nullptr, 10);
        if (number < 1 || number > t.count) problem = column_failure(fault::unknown_column, word, label_option, t);
        return number - 1;
    }
}

failure place_columns(table& t, const options& chosen)
{
    // Settles the roles in a fixed order: label, query id, weight, the fields left out, the
    // categorical ones, then the feature numbers and the comparison with a known map. Each step
    // checks against the roles settled before it, so the order also decides which of several
    // faults is told.
    failure problem;
    std::int64_t label = 0;
    if (chosen.label == "first")
        label = 0;
    else if (chosen.label == "last")
        label = t.count - 1;
    else
        label = find_column(chosen.label, true, t, problem);
    if (problem.kind != fault::none) return problem;
    // "first" and "last" are positions here, before names are looked at.
    const auto pick = [&](const std::string& word, const char* option) -> std::int64_t {
        if (word == "first") return 0;
        if (word == "last") return t.count - 1;
        const std::int64_t found = find_column(word, false, t, problem);
        // Set on success too, which is why `problem` is emptied after the weight is placed.
        problem.option = option;
        return found;
    };
    const auto clash = [&](const char* option, const std::string& word, const char* role) {
        failure f = column_failure(fault::role_clash, word, false, t);
        f.option = option;
        f.role = role;
        return f;
    };
    // -1 marks a role as not given. It must be in place before the weight is compared with the
    // query id below.
    t.qid = t.weight = -1;
    if (!chosen.qid.empty()) {
        t.qid = pick(chosen.qid, "--qid");
        if (problem.kind != fault::none) return problem;
        if (t.qid == label) return clash("--qid", chosen.qid, "the label's column cannot be the query id");
    }
    if (!chosen.weight.empty()) {
        t.weight = pick(chosen.weight, "--weight");
        if (problem.kind != fault::none) return problem;
        if (t.weight == label) return clash("--weight", chosen.weight, "the label's column cannot be the weight");
        if (t.weight == t.qid) return clash("--weight", chosen.weight, "the query id's column cannot be the weight");
    }
    problem = {};
    // The fields [first, last] that an entry of --skip or --categorical picks.
    const auto entry_fields = [&](const std::string& word, const char* option, std::int64_t& first, std::int64_t& last) {
        // Splits at the first '-' and takes the entry as a range only when both sides are numbers
        // above 0: "2-4" gives the fields 1 to 3 counted from 0. "a-b", "0-3" and "name:2-4" are
        // looked up as names instead. "4-2" and a range past the last column are refused as
        // unknown columns.
        const std::size_t dash = word.find('-');
        const std::string from = dash == word.npos ? "" : word.substr(0, dash);
        const std::string to = dash == word.npos ? "" : word.substr(dash + 1);
        const auto positive = [](const std::string& text) { return is_digits(text) && text.find_first_not_of('0') != text.npos; };
        if (positive(from) && positive(to) && word.front() != '"') {
            const auto number = [&](const std::string& text) {
                // A text too long for the integer type becomes count + 1, so a range with it on
                // either side fails the check below.
                return text.size() > 18 ? t.count + 1 : std::strtoll(text.c_str(), nullptr, 10);
            };
            first = number(from) - 1;
            last = number(to) - 1;
            if (first > last || last >= t.count) problem = column_failure(fault::unknown_column, word, false, t);
        } else {
            // "first" and "last" have no special meaning in a list: they are looked up as titles
            // like other words.
            first = last = find_column(word, false, t, problem, true);
        }
        if (problem.kind != fault::none && std::string(option) != "--skip") problem.option = option;
        return problem.kind == fault::none;
    };
    // Overlapping entries are fine, since they set the same flag again. A range is refused when it
    // covers the label, the query id or the weight, even if the other fields in it could be left
    // out.
    std::vector<bool> skipped(static_cast<std::size_t>(t.count), false);
    for (const std::string& word : chosen.skip) {
        std::int64_t first = 0;
        std::int64_t last = 0;
        if (!entry_fields(word, "--skip", first, last)) return problem;
        for (std::int64_t i = first; i <= last; ++i) {
            if (i == label) return column_failure(fault::label_skipped, word, false, t);
            if (i == t.qid) return clash("--skip", word, "the query id's column cannot be left out");
            if (i == t.weight) return clash("--skip", word, "the weight's column cannot be left out");
            skipped[static_cast<std::size_t>(i)] = true;
        }
    }
    // Comes after the whole of --skip, because a field that is both left out and categorical is
    // refused here.
    t.categorical.assign(static_cast<std::size_t>(t.count), false);
    for (const std::string& word : chosen.categorical) {
        std::int64_t first = 0;
        std::int64_t last = 0;
        if (!entry_fields(word, "--categorical", first, last)) return problem;
        for (std::int64_t i = first; i <= last; ++i) {
            if (i == label) return clash("--categorical", word, "the label's column cannot be categorical");
            if (i == t.qid) return clash("--categorical", word, "the query id's column cannot be categorical");
            if (i == t.weight) return clash("--categorical", word, "the weight's column cannot be categorical");
            if (skipped[static_cast<std::size_t>(i)]) return clash("--categorical", word, "a column left out cannot be categorical");
            t.categorical[static_cast<std::size_t>(i)] = true;
        }
    }
    // Starts one below the base, as the number is raised before it is used. With base 1, five
    // fields, the label first, the query id second and the fourth left out, `columns` becomes -1,
    // -2, 1, -2, 2, and the first category gets 3.
    std::int64_t feature = chosen.index_base - 1;
    t.columns.clear();
    for (std::int64_t i = 0; i < t.count; ++i) {
        const bool left_out = skipped[static_cast<std::size_t>(i)] || t.categorical[static_cast<std::size_t>(i)] || i == t.qid || i == t.weight;
        t.columns.push_back(i == label ? label_column : left_out ? skipped_column : ++feature);
    }
    t.first_category = feature + 1;
    t.categories.clear();
    t.added.clear();
    t.known_map = false;
    // Starts as true and is cleared by the first number with a fraction, so a column without a
    // single number ends up as whole.
    t.whole.assign(static_cast<std::size_t>(t.count), true);
    if (!chosen.features || chosen.known_features.empty()) return problem;
    const auto& map = chosen.known_features;
    // Hides the function of the same name for the rest of this method. A field without a header
    // name is called by its number from 1, as final_features calls it, so that a map made by one
    // run matches the next.
    const auto name_of = [&](std::int64_t i) { return static_cast<std::size_t>(i) < t.names.size() ? t.names[static_cast<std::size_t>(i)] : std::to_string(i + 1); };
    const auto map_problem = [&](fault kind, std::int64_t k, std::string map_name, std::string table_name, std::int64_t others) {
        failure f;
        f.kind = kind;
        f.count = chosen.index_base + k;
        f.text = std::move(map_name);
        f.column_name = std::move(table_name);
        f.expected = others;
        return f;
    };
    // The map must begin with the table's numeric features, the same names in the same order. An
    // entry of type "i" is a category, so meeting one here means that the table has a numeric
    // column the map lacks at that place.
    std::int64_t numeric = 0;
    for (std::int64_t i = 0; i < t.count; ++i) {
        if (t.columns[static_cast<std::size_t>(i)] < 0) continue;
        const auto k = static_cast<std::size_t>(numeric);
        if (k >= map.size()) return map_problem(fault::feature_not_in_map, numeric, "", name_of(i), static_cast<std::int64_t>(map.size()));
        if (map[k].second == "i" || map[k].first != name_of(i)) return map_problem(fault::feature_differs, numeric, map[k].first, name_of(i), 0);
        ++numeric;
    }
    for (auto k = static_cast<std::size_t>(numeric); k < map.size(); ++k) {
        if (map[k].second != "i") return map_problem(fault::feature_not_in_table, static_cast<std::int64_t>(k), map[k].first, "", numeric);
        // The categorical column of the longest name before a '='.
        std::int64_t owner = -1;
        // With categorical columns "a" and "a=b", the entry "a=b=c" belongs to "a=b" as its
        // category "c", not to "a" as "b=c".
        for (std::int64_t i = 0; i < t.count; ++i) {
            const std::string prefix = name_of(i) + "=";
            if (t.categorical[static_cast<std::size_t>(i)] && map[k].first.rfind(prefix, 0) == 0 && (owner < 0 || prefix.size() > name_of(owner).size() + 1)) owner = i;
        }
        // An entry that no categorical column owns still takes up its number, so the numbers of
        // the others stay as the map has them.
        if (owner >= 0) t.categories.emplace(std::make_pair(owner, map[k].first.substr(name_of(owner).size() + 1)), chosen.index_base + static_cast<std::int64_t>(k));
    }
    // Replaces the number set above: categories that the map lacks are numbered after its last
    // entry, including entries without an owner.
    t.first_category = chosen.index_base + static_cast<std::int64_t>(map.size());
    t.known_map = true;
    return problem;
}

// "1" or "0" for the booleans that pandas and R write, or null.
const char* boolean_text(const std::string& text)
{
    // The spellings are compared exactly, so "tRUE" is no boolean. The result points at a string
    // literal and stays valid.
    for (const char* word : {"True", "TRUE", "true"})
        if (text == word) return "1";
    for (const char* word : {"False", "FALSE", "false"})
        if (text == word) return "0";
    return nullptr;
}

// A number's exact value as its sign, its significant digits and the
// power of ten of the last; false for a name compared as text (not a
// number, or an exponent of more than 18 digits).
bool exact_value(const std::string& name, char point, bool& negative, std::string& digits, long long& power)
{
    // Reduces a number to one form, so that equal values compare equal without rounding. "1.50e2"
    // has the digits 150, two of them after the point, and so the power 2 - 2 = 0; taking off the
    // trailing zero gives 15 and the power 1. "150" ends as the same pair.
    if (!is_number(name, point)) return false;
    const std::size_t e = name.find_first_of("eE");
    const std::string mantissa = name.substr(0, e);
    long long exponent = 0;
    if (e != name.npos) {
        std::string written = name.substr(e + 1);
        const bool down = written[0] == '-';
        if (written[0] == '-' || written[0] == '+') written.erase(0, 1);
        written.erase(0, std::min(written.find_first_not_of('0'), written.size()));
        // Up to 18 digits fit a long long with room to spare, so stoll does not throw and the sums
        // with the lengths of texts do not overflow.
        if (written.size() > 18) return false;
        exponent = written.empty() ? 0 : std::stoll(written);
        if (down) exponent = -exponent;
    }
    negative = mantissa[0] == '-';
    const std::size_t dot = mantissa.find(point);
    std::string whole;
    for (const char c : mantissa)
        if (c >= '0' && c <= '9') whole += c;
    const std::size_t fraction = dot == mantissa.npos ? 0 : mantissa.size() - dot - 1;
    power = exponent - static_cast<long long>(fraction);
    digits = whole.substr(std::min(whole.find_first_not_of('0'), whole.size()));
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++power;
    }
    // Gives 0, -0, 0.0 and 0e5 the same form. Without it their signs and exponents would make them
    // different classes.
    if (digits.empty()) {
        negative = false;
        power = 0;
    }
    return true;
}

// Whether two class names are one class: numbers of one value, or one text.
bool same_class(const std::string& a, const std::string& b, char point)
{
    // "1" and "1.0" are one class, and so are "+5" and "5". A number and a text are never one
    // class, and two texts must agree byte for byte.
    bool a_negative = false, b_negative = false;
    std::string a_digits, b_digits;
    long long a_power = 0, b_power = 0;
    const bool a_number = exact_value(a, point, a_negative, a_digits, a_power);
    const bool b_number = exact_value(b, point, b_negative, b_digits, b_power);
    if (!a_number || !b_number) return !a_number && !b_number && a == b;
    return a_negative == b_negative && a_digits == b_digits && a_power == b_power;
}

// One data line into `out`, or its first fault in reading order. A new
// class name is added to `classes` only when the whole line converts.
failure convert_line(std::string_view line, table& t, const options& chosen, std::vector<std::string>& classes,
                     std::string& out, std::uint64_t& dropped)
{
    // The output, the new class and the new categories are collected in locals and stored after
    // the last field, so a line that fails or is dropped adds none of them. `t.whole` is the one
    // part of the table written while fields are still being read.
    line_reader reader{line, t.delimiter};
    bool label_missing = false;
    std::string label_text;
    std::string entries;
    std::optional<std::string> new_class;
    std::optional<std::string> weight_text;
    std::optional<std::string> qid_text;
    std::vector<std::int64_t> line_categories;
    std::vector<std::pair<std::int64_t, std::string>> new_categories;  // numbered on from t.categories'
    // A row name is read as field -1, so that the fields after it line up with `t.columns` and the
    // header's names.
    std::int64_t index = t.row_names ? -1 : 0;
    for (;; ++index) {
        field f = reader.next();
        if (f.status == split::line_end) break;
        if (f.status == split::open_quote) return field_failure(fault::open_quote, index, f.text, t);
        if (f.status == split::text_after_quote) return field_failure(fault::text_after_quote, index, f.text, t);
        if (index < 0) {
            // A line of a row name alone: the index is raised to 0, the number of fields read
            // after the name, and the count check after the loop tells the fault.
            if (f.last) {
                ++index;
                break;
            }
            continue;
        }
        // Must come before `t.columns` is indexed, which has `count` entries. With a count of 3
        // and five fields on the line, this is reached at index 3 with 4 fields counted, and the
        // loop reads one more to tell 5.
        if (index == t.count) {
            // One past the first line's count: the rest is counted, up to a
            // field whose quotes fail.
            std::int64_t fields = index + 1;
            while (!f.last) {
                f = reader.next();
                if (f.status != split::field) break;
                ++fields;
            }
            return count_failure(fields, t);
        }
        const std::int64_t column = t.columns[static_cast<std::size_t>(index)];
        const std::string& text = f.text;
        if (column == label_column) {
            // When such lines are dropped, reading still goes on to the end, so a fault in a later
            // field is told and not lost with the line.
            if (is_missing(text)) {
                if (!chosen.drop_missing_labels) {
                    failure missing = field_failure(fault::missing_label, index, "", t);
                    missing.unnamed_label = static_cast<std::size_t>(index) < t.names.size() && missing.column_name.empty();
                    if (missing.unnamed_label) missing.expected = t.count;
                    return missing;
                }
                label_missing = true;
            } else if (chosen.classes) {
                // A class's number is its place in `classes`. For a new one the search ends at the
                // size of the list, which is the place that the push_back after the loop gives it.
                const auto known = std::find_if(classes.begin(), classes.end(),
                                                [&](const std::string& name) { return same_class(name, text, chosen.point); });
                label_text = std::to_string(known - classes.begin());
                if (known == classes.end()) new_class = text;
            } else if (const char* boolean = boolean_text(text)) {
                label_text = boolean;
            } else {
                if (!is_number(text, chosen.point)) {
                    failure problem = field_failure(fault::text_label, index, text, t);
                    add_hints(problem, text, chosen.point);
                    return problem;
                }
                const std::optional<double> value = value_of(text, chosen.point);
                if (!value) return field_failure(fault::too_large, index, text, t);
                label_text = written(text, *value, chosen);
            }
        } else if (index == t.weight) {
            // A weight has no default to fall back on, so a missing one is a fault. The sign is
            // tested on the value, so "-0" passes.
            if (is_missing(text)) return field_failure(fault::missing_weight, index, "", t);
            if (!is_number(text, chosen.point)) return field_failure(fault::bad_weight, index, text, t);
            const std::optional<double> value = value_of(text, chosen.point);
            if (!value) return field_failure(fault::too_large, index, text, t);
            if (*value < 0) return field_failure(fault::bad_weight, index, text, t);
            weight_text = written(text, *value, chosen);
        } else if (index == t.qid) {
            if (is_missing(text)) return field_failure(fault::missing_qid, index, "", t);
            if (!is_digits(text)) return field_failure(fault::bad_qid, index, text, t);
            // Leading zeros go but one digit stays, so "007" and "7" are one query and "000"
            // becomes "0".
            std::string digits = text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
            // The lines of a query must stand together: an id that has ended may not come back.
            // The fault carries the line where that query was last seen.
            if (digits != t.query && t.ended.count(digits) != 0) {
                failure problem = field_failure(fault::qid_apart, index, digits, t);
                problem.count = static_cast<std::int64_t>(t.ended[digits]);
                return problem;
            }
            qid_text = digits;
        } else if (t.categorical[static_cast<std::size_t>(index)]) {
            // A missing value writes no entry at all. A new text is added when no map was read or
            // when `unknown` is "add"; with a map and a value other than "error" or "add" it is
            // passed over without an entry.
            if (!is_missing(text)) {
                const auto known = t.categories.find({index, text});
                if (known != t.categories.end()) {
                    line_categories.push_back(known->second);
                } else if (t.known_map && chosen.unknown == "error") {
                    return field_failure(fault::unknown_category, index, text, t);
                } else if (!t.known_map || chosen.unknown == "add") {
                    // Counts on from the categories stored so far and those new on this line: with
                    // a first category of 10, two stored and one already new here, this one gets
                    // 13. The storing after the loop must arrive at the same numbers.
                    line_categories.push_back(t.first_category + static_cast<std::int64_t>(t.added.size() + new_categories.size()));
                    new_categories.emplace_back(index, text);
                }
            }
        } else if (column != skipped_column) {
            // A missing value leaves no entry, not even under keep_zeros.
            if (is_missing(text)) {
            } else if (const char* boolean = boolean_text(text)) {
                if (*boolean == '1' || chosen.keep_zeros) entries.append(" ").append(std::to_string(column)).append(":").append(boolean);
            } else if (!is_number(text, chosen.point)) {
                // `text` refers into `f`, which the loop below overwrites, so the fault and its
                // hints must be complete before the next field is read.
                failure problem = field_failure(fault::not_a_number, index, text, t);
                add_hints(problem, text, chosen.point);
                // This column and each later one of the line that holds
                // text, up to the first line's count or a quote's fault.
                problem.text_columns.push_back({problem.column, problem.column_name, problem.name_repeated});
                for (std::int64_t other = index + 1; !f.last && other < t.count; ++other) {
                    f = reader.next();
                    if (f.status != split::field) break;
                    const std::int64_t other_column = t.columns[static_cast<std::size_t>(other)];
                    // Categorical fields, the query id and the weight are marked skipped_column
                    // too, so text in them is not listed.
                    if (other_column == label_column || other_column == skipped_column) continue;
                    if (is_missing(f.text) || is_number(f.text, chosen.point) || boolean_text(f.text) != nullptr) continue;
                    const failure named = field_failure(fault::not_a_number, other, "", t);
                    problem.text_columns.push_back({named.column, named.column_name, named.name_repeated});
                }
                return problem;
            } else {
                const std::optional<double> value = value_of(text, chosen.point);
                if (!value) return field_failure(fault::too_large, index, text, t);
                // Judged from the text: a long number with a fraction may round to a whole double.
                if (!is_whole(text, chosen.point)) t.whole[static_cast<std::size_t>(index)] = false;
                // Tests the value, so a nonzero text that underflows, such as "1e-400", is left
                // out like a zero unless zeros are kept.
                if (*value != 0 || chosen.keep_zeros)
                    entries.append(" ").append(std::to_string(column)).append(":").append(written(text, *value, chosen));
            }
        }
        if (f.last) {
            ++index;
            break;
        }
    }
    // After the loop `index` is the number of fields read, the row name not counted. Lines with
    // too many were returned above, so this finds the ones with too few.
    if (index != t.count) return count_failure(index, t);
    // Returning before anything is stored means that a dropped line neither adds a class or a
    // category nor begins or ends a query.
    if (label_missing) {
        ++dropped;
        return {};
    }
    if (new_class) classes.push_back(*new_class);
    for (auto& category : new_categories) {
        // Taken before the push_back, so it is the number already given to this category while the
        // fields were read.
        const auto number = t.first_category + static_cast<std::int64_t>(t.added.size());
        t.added.push_back(category);
        t.categories.emplace(std::move(category), number);
    }
    // Categories are met in field order, while their numbers follow first appearance or the map.
    // Sorting makes the indices rise along the line, and they go last because numeric features
    // have the lower numbers.
    std::sort(line_categories.begin(), line_categories.end());
    for (const std::int64_t number : line_categories) entries.append(" ").append(std::to_string(number)).append(":1");
    out.append(label_text);
    if (weight_text) out.append(":").append(*weight_text);
    if (qid_text) {
        out.append(" qid:").append(*qid_text);
        // A change of id ends the query before it, with the line of its last record. An empty
        // `query` means that none has been read yet.
        if (!t.query.empty() && t.query != *qid_text) t.ended[t.query] = t.query_line;
        t.query = *qid_text;
        t.query_line = t.line;
    }
    out.append(entries).append("\n");
    return {};
}

// Whether three fields or more are the numbers start, start + 1, ...
bool counts_columns(const std::vector<std::string>& fields, std::int64_t start)
{
    // The fields must be spelled exactly like the numbers, so "01" or "1.0" does not fit. A line
    // of 0 and 1 alone does not count either.
    if (fields.size() < 3) return false;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i] != std::to_string(start + static_cast<std::int64_t>(i))) return false;
    return true;
}

// Whether a column option names a column of the header: there must be one.
bool names_a_column(const options& chosen)
{
    // `name` only receives what name_of writes; the answer lies in its return value.
    std::string name;
    for (const std::string& word : {chosen.label, chosen.qid, chosen.weight})
        if (!word.empty() && word != "first" && word != "last" && name_of(word, false, name)) return true;
    std::vector<std::string> lists = chosen.skip;
    lists.insert(lists.end(), chosen.categorical.begin(), chosen.categorical.end());
    for (const std::string& word : lists) {
        const std::size_t dash = word.find('-');
        // The same test for a range as in place_columns, and the two must agree. Otherwise "2-4"
        // could force a header here and then be read as positions there.
        const bool range = dash != word.npos && is_digits(word.substr(0, dash)) && is_digits(word.substr(dash + 1)) &&
                           word.substr(0, dash).find_first_not_of('0') != word.npos && word.substr(dash + 1).find_first_not_of('0') != word.npos;
        if (!range && name_of(word, true, name)) return true;
    }
    return false;
}

// Whether the first line is a header by the detection: a field of text,
// the label's aside under --classes where the label is first, last or a
// number; or the numbers 0, 1, ..., N-1 or 1, 2, ..., N in order, N >= 3.
bool detect_header(const std::vector<std::string>& fields, std::int64_t count, const options& chosen)
{
    // -1 sets no field aside. Under --classes the label may be text on a data line, so text there
    // is no sign of a header.
    std::int64_t label = -1;
    if (chosen.classes) {
        if (chosen.label == "first") {
            label = 0;
        } else if (chosen.label == "last") {
            label = count - 1;
        } else if (is_digits(chosen.label) && chosen.label.size() < 18) {
            label = std::strtoll(chosen.label.c_str(), nullptr, 10) - 1;
        }
    }
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string& text = fields[static_cast<std::size_t>(i)];
        // Markers of a missing value and booleans do not count as text, so a line of NA, TRUE and
        // 3 is read as data.
        if (i != label && !is_number(text, chosen.point) && !is_missing(text) && boolean_text(text) == nullptr) return true;
    }
    return counts_columns(fields, 0) || counts_columns(fields, 1) || names_a_column(chosen);
}

}  // namespace

bool is_number(std::string_view text, char point)
{
    // Walks the text once: a sign, digits with at most one point among them, an exponent. "-.5e3"
    // and "5." pass; ".", "1e" and "1e+" fail for want of digits. The lambda moves `i` over a run
    // of digits and returns its length. Blanks, "inf" and hexadecimal fail, which value_of depends
    // on.
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && is_digit(text[i])) ++i;
        return i - from;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == point) {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == text.size();
}

bool is_missing(std::string_view text)
{
    // Compared exactly, letter case included. The empty text is among the markers, so an empty
    // field counts as missing, and so does a pair of quotes with nothing between them, as the
    // reader has taken them off.
    static const char* const markers[] = {"",     "NA",   "N/A",  "n/a",      "NaN", "nan",     "-NaN",     "-nan",   "NULL",    "null",
                                          "None", "<NA>", "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "1.#IND", "1.#QNAN", "?"};
    return std::any_of(std::begin(markers), std::end(markers), [&](const char* marker) { return text == marker; });
}

// A delimiter the first line lacks while another of , tab ; | stands on
// it outside quotes, the line then one field of text: -d given, or the
// blanks that detection falls back on under a decimal comma.
failure check_delimiter(std::string_view line, const table& t, const options& chosen)
{
    // Blanks given as the delimiter are not checked; blanks that detection chose are, and only
    // with ',' as the point.
    const bool given = chosen.delimiter != 0 && chosen.delimiter != ' ';
    const bool fallen_back = chosen.delimiter == 0 && t.delimiter == ' ' && chosen.point == ',';
    if (!given && !fallen_back) return {};
    const std::string candidates = ",\t;|";
    long counts[4] = {};
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') quoted = !quoted;
        if (quoted || c == '"') continue;
        const std::size_t at = candidates.find(c);
        if (at != candidates.npos) ++counts[at];
    }
    int best = -1;
    for (int i = 0; i < 4; ++i) {
        if (candidates[static_cast<std::size_t>(i)] == t.delimiter) {
            // The delimiter in use stands on the line outside quotes, so there is nothing to tell.
            if (counts[i] > 0) return {};
        } else if (counts[i] > 0 && (best < 0 || counts[i] > counts[best])) {
            best = i;
        }
    }
    if (best < 0) return {};
    line_reader reader{line, t.delimiter};
    const field first = reader.next();
    if (first.status == split::field) {
        if (!first.last) {
            const field second = reader.next();
            if (second.status != split::line_end) return {};
        }
        // One number or missing marker is a plausible table of one column. With ',' as the point
        // "1,5" is such a number, and its comma is no sign of another delimiter.
        if (is_number(first.text, chosen.point) || is_missing(first.text)) return {};
    }
    failure f;
    f.kind = fault::delimiter_absent;
    f.line = t.line;
    f.delimiter = t.delimiter;
    f.found = candidates[static_cast<std::size_t>(best)];
    f.count = counts[best];
    // Tells the two cases apart: true where the decimal comma led to blanks, false where the
    // delimiter was given.
    f.decimal_option = !given;
    return f;
}

namespace {

// The map of the output's features once the table converted.
std::vector<std::pair<std::string, std::string>> final_features(const table& t, const options& chosen)
{
    // An entry's place in the list plus the index base is its feature number, so the order must
    // follow the numbering: numeric features, then the rest of a known map, then the categories
    // added, in order of appearance.
    std::vector<std::pair<std::string, std::string>> made;
    const auto label = [&](std::int64_t i) { return static_cast<std::size_t>(i) < t.names.size() ? t.names[static_cast<std::size_t>(i)] : std::to_string(i + 1); };
    const auto& map = chosen.known_features;
    for (std::int64_t i = 0; i < t.count; ++i) {
        if (t.columns[static_cast<std::size_t>(i)] < 0) continue;
        const bool whole = t.whole[static_cast<std::size_t>(i)];
        if (made.size() < map.size()) {
            // Under a known map a feature keeps "int" only if it had it there and this table's
            // numbers were whole too; one fraction in either makes it "q".
            made.emplace_back(map[made.size()].first, map[made.size()].second == "int" && whole ? "int" : "q");
        } else {
            made.emplace_back(label(i), whole ? "int" : "q");
        }
    }
    for (std::size_t k = made.size(); k < map.size(); ++k) made.push_back(map[k]);
    for (const auto& [field, text] : t.added) made.emplace_back(label(field) + "=" + text, "i");
    return made;
}

result convert_lines(std::string_view data, const options& chosen, bool& first_marked, bool& failing_marked)
{
    result converted;
    converted.classes = chosen.known_classes;
    converted.features = chosen.known_features;
    table t;
    bool set_up = false;
    // For the warnings: column 1's texts on the first 100 records, where
    // the header leaves it nameless and it is not skipped.
    bool index_checked = false;
    warning numbered_header{warning_kind::numbered_header};  // its count 0: none
    std::vector<std::string> index_values;
    std::int64_t records = 0;
    bool featured = false;
    std::uint64_t number = 0;
    std::uint64_t skipped = 0;
    char sep = 0;
    bool before_data = false;  // after a header, until the first data line
    // The byte order mark goes first, or it would become part of the first field. `lines` holds
    // views into `text`, so this copy must live as long as they do.
    const std::string text = with_line_feeds(data.substr(0, byte_order_mark.size()) == byte_order_mark ? data.substr(byte_order_mark.size()) : data);
    const std::vector<std::string_view> lines = table_lines(text);
    std::size_t at = 0;
    std::string joined;
    // The record that starts with `line`, the line before `at`: joined with
    // the lines after it, their breaks kept, while `opens` holds.
    const auto record = [&](std::string_view line, const auto& opens) -> std::string_view {
        if (at == lines.size() || !opens(line)) return line;
        // Starts again from the raw line, since the '\r' taken off `line` is text once the quote
        // runs on over the break.
        joined.assign(lines[at - 1]);
        while (at < lines.size()) {
            // Moving `at` on here makes the main loop go on after the record. `t.line` was set
            // before, so faults tell the record's first line.
            joined.append(1, '\n').append(lines[at++]);
            if (!opens(without_cr(joined))) break;
        }
        // A view into `joined`, valid until the next record is joined.
        return without_cr(joined);
    };
    while (at < lines.size()) {
        std::string_view line = without_cr(lines[at++]);
        number = at;
        t.line = number;
        // Set anew for each line taken, before anything can return, so after a fault it tells
        // about the record that failed.
        failing_marked = first_non_blank(line) == '#';
        if (!set_up) {
            // Looked for on each line until the table is set up, those to be skipped included, and
            // before the blank and comment tests.
            if (const std::string encoding = wide_encoding(line, number); !encoding.empty()) {
                converted.first.kind = fault::not_utf8;
                converted.first.text = encoding;
                return converted;
            }
            // Stands on the first line alone and does not use up one of the lines to skip.
            if (number == 1 && sep_delimiter(line) != 0) {
                sep = sep_delimiter(line);
                continue;
            }
            // Counts lines as they stand in the table, blank ones and comments included.
            if (skipped < chosen.skip_lines) {
                ++skipped;
                continue;
            }
        }
        if (is_blank_line(line)) continue;
        if (chosen.comment != 0 && first_non_blank(line) == chosen.comment) continue;
        if (!set_up) {
            set_up = true;
            first_marked = first_non_blank(line) == '#';
            // With ',' as the point, "sep=," is ignored and the delimiter is detected from the
            // line instead.
            if (sep == ',' && chosen.point == ',') sep = 0;
            const auto delimiter_of = [&](std::string_view l) {
                return chosen.delimiter != 0 ? chosen.delimiter : sep != 0 ? sep : detect_delimiter(l, chosen.point);
            };
            // The first record: as many lines as the set-up needs to close
            // every quote, the delimiter found anew over each.
            line = record(line, [&](std::string_view l) { return opens_quote(l, delimiter_of(l)); });
            t.delimiter = delimiter_of(line);
            converted.first = check_delimiter(line, t, chosen);
            if (converted.first.kind != fault::none) return converted;
            std::vector<std::string> fields;
            line_reader reader{line, t.delimiter};
            for (;;) {
                const field f = reader.next();
                if (f.status == split::line_end) break;
                if (f.status != split::field) {
                    converted.first = field_failure(f.status == split::open_quote ? fault::open_quote : fault::text_after_quote,
                                                    static_cast<std::int64_t>(fields.size()), f.text, t);
                    return converted;
                }
                fields.push_back(f.text);
                if (f.last) break;
            }
            t.count = static_cast<std::int64_t>(fields.size());
            bool header = chosen.header == header_rule::present;
            if (chosen.header == header_rule::detect) {
                header = detect_header(fields, t.count, chosen);
                // A line of 1 to N can be a header or data, so taking it as a header is told in a
                // warning, unless a column option names a title and so calls for a header.
                if (counts_columns(fields, 1) && !names_a_column(chosen)) numbered_header = {warning_kind::numbered_header, t.count, 0, false, t.line};
            }
            // Must precede place_columns, which looks titles up in `names`.
            if (header) t.names = fields;
            converted.first = place_columns(t, chosen);
            index_checked = converted.first.kind == fault::none && header && t.names[0].empty() && t.columns[0] != skipped_column;
            if (converted.first.kind != fault::none || header) {
                if (converted.first.kind != fault::none) return converted;
                before_data = true;
                // A header is used up here. Without one the first record falls through and is
                // converted as data.
                continue;
            }
        }
        // Leaves a first record that is data as it is: it was joined above with the same
        // delimiter, so its quotes are closed or no line is left to add.
        line = record(line, [&](std::string_view l) { return opens_quote(l, t.delimiter); });
        if (before_data) {
            // A header with one name fewer than the first data line's
            // fields: R's write.table, its row names first.
            before_data = false;
            line_reader reader{line, t.delimiter};
            std::int64_t fields = 0;
            for (;;) {
                const field f = reader.next();
                if (f.status == split::line_end) break;
                if (f.status != split::field) {
                    // Cannot equal count + 1, so a fault in the quotes does not pass for row
                    // names; convert_line tells it.
                    fields = -1;
                    break;
                }
                ++fields;
                if (f.last) break;
            }
            // Decided once, on the first data line: 3 header names over 4 fields mean row names,
            // and later lines are held to that layout.
            t.row_names = fields == t.count + 1;
            if (t.row_names) index_checked = false;
        }
        // An offset and not an iterator, because appending to the output may move it.
        const std::size_t before = converted.output.size();
        converted.first = convert_line(line, t, chosen, converted.classes, converted.output, converted.dropped);
        if (converted.first.kind != fault::none) return converted;
        ++records;
        // An entry is " INDEX:VALUE": a line with one holds a ':' more than
        // its weight and query id put before the entries.
        const auto colons = std::count(converted.output.begin() + static_cast<std::ptrdiff_t>(before), converted.output.end(), ':');
        // A line "1:2 qid:3 1:5" has three colons, two of them from the weight and the query id,
        // so it holds a feature. A dropped line adds no text and no colon.
        featured = featured || colons > (t.qid >= 0 ? 1 : 0) + (t.weight >= 0 ? 1 : 0);
        if (index_checked && index_values.size() < 100) index_values.push_back(line_reader{line, t.delimiter}.next().text);
    }
    if (numbered_header.count != 0) converted.warnings.push_back(numbered_header);
    // A nameless first column that counts 0, 1, 2, ... or 1, 2, 3, ... over the records looked at
    // is reported as a row index; one value out of step is enough to rule it out.
    if (index_checked && index_values.size() >= 3 && (index_values[0] == "0" || index_values[0] == "1")) {
        const std::int64_t start = index_values[0][0] - '0';
        bool counts = true;
        for (std::size_t i = 0; i < index_values.size(); ++i) counts = counts && index_values[i] == std::to_string(start + static_cast<std::int64_t>(i));
        if (counts) converted.warnings.push_back({warning_kind::row_index, static_cast<std::int64_t>(index_values.size()), start, t.columns[0] == label_column});
    }
    if (records >= 1000 && !featured) converted.warnings.push_back({warning_kind::no_features, records, 0, false});
    const auto added = static_cast<std::int64_t>(converted.classes.size() - chosen.known_classes.size());
    if (chosen.classes) {
        // Warns where a boolean's class number differs from its usual value, as when "True" comes
        // first and gets 0. With "False" first the numbers agree and nothing is told. The first
        // such class is enough.
        for (std::size_t number = 0; number < converted.classes.size(); ++number) {
            const char* value = boolean_text(converted.classes[number]);
            if (value == nullptr || value == std::to_string(number)) continue;
            warning w{warning_kind::boolean_class, static_cast<std::int64_t>(number)};
            w.text = converted.classes[number];
            converted.warnings.push_back(w);
            break;
        }
    }
    if (chosen.classes && records >= 100 && added == records) converted.warnings.push_back({warning_kind::class_per_record, records, 0, false});
    // A table with no record to set it up keeps the known map it started with.
    if (set_up && chosen.features) converted.features = final_features(t, chosen);
    return converted;
}

bool is_line_fault(fault kind)
{
    // The faults that lie in a record's own fields, as opposed to those of the options, the
    // encoding or the map.
    return kind == fault::field_count || kind == fault::open_quote || kind == fault::text_after_quote || kind == fault::not_a_number ||
           kind == fault::too_large || kind == fault::text_label || kind == fault::missing_label || kind == fault::missing_qid ||
           kind == fault::bad_qid || kind == fault::qid_apart || kind == fault::missing_weight || kind == fault::bad_weight ||
           kind == fault::unknown_category;
}

}  // namespace

result convert(std::string_view data, const options& chosen)
{
    bool first_marked = false;
    bool failing_marked = false;
    result converted = convert_lines(data, chosen, first_marked, failing_marked);
    // With no comment character set, a line that starts with '#' is read as part of the table. If
    // the first record or the failing one does, the fault says so.
    if (chosen.comment == 0 && is_line_fault(converted.first.kind)) converted.first.comment_line = first_marked || failing_marked;
    return converted;
}

}  // namespace csv_reference
