// The C++ reading of the table rules (csv_reference.hpp) as a command line,
// so that the differential test can hold it to the Python reading
// (csv_reference.py) table for table: the two are written apart, and where
// they part one of them misreads the documented rules.
//
//   csv_reference_cli [sparsify-csv's options] INPUT
//
// writes the output to standard output and the message sparsify-csv would
// give to standard error (its first line: the usage text is not its
// business), reads and writes the --classes file as sparsify-csv does, and
// exits 0, 1 or 2 as it would. A command line that goes beyond the
// conversion (a value an option does not take, a second file name, an
// unknown option) exits 3: the Python reading alone judges those.

#include "reference/csv_reference.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// Turns one command line into one convert() call and one exit code. parse() checks only the shape
// of the options; main() then reads the input, the class file and the feature map whole into
// memory, the last two into its own copy of the options. The single result that comes back feeds
// the rest: the output goes out first, because a failure still carries the lines before it, then
// either a message and exit 1 or 2, or the rewritten files and the warnings. A failed conversion
// returns before the files are opened for writing, so it leaves them as they were.
constexpr int not_handled = 3;

// The cast matters where char is signed: a byte such as 0xC3 would be negative, hence below 32,
// and the UTF-8 letters of a name would be taken for control characters. A tab does not count as
// one.
bool is_control(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 32 && c != '\t') || byte == 127;
}

// Keeps a message on one line: a carriage return becomes \r and other control characters a hex
// escape, a newline for example \x0a. skip_word() also compares the result with its input to learn
// whether a name holds such characters.
std::string shown(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (is_control(c)) {
            // The escape takes four characters and the closing null, so eight bytes leave room.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

struct command {
    csv_reference::options options;
    // The delimiter as typed, "tab" for instance, where options.delimiter holds the character
    // itself; the delimiter_absent message repeats the user's word.
    std::string delimiter_word;
    bool quiet = false;
    std::string input;
    // Empty when --classes was not given, which is how main() knows whether to read the file
    // before the conversion and write it after.
    std::optional<std::string> class_file;
    std::optional<std::string> feature_file;
};

// sparsify-csv's options, as far as the conversion takes them.
std::optional<command> parse(int argc, char* argv[])
{
    // An empty return stands for exit code 3. An option given twice keeps its last value, except
    // --skip and --categorical, whose lists grow with each use.
    command cmd;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" is the name of standard input, not an option. An empty argument lands here
        // too: arg[0] of an empty string is the null character, which is not '-'.
        if (arg == "-" || arg[0] != '-') {
            names.push_back(arg);
            continue;
        }
        if (arg == "-q" || arg == "--quiet") {
            cmd.quiet = true;
            continue;
        }
        if (arg == "--header" || arg == "--no-header") {
            cmd.options.header = arg == "--header" ? csv_reference::header_rule::present : csv_reference::header_rule::absent;
            continue;
        }
        std::string option;
        std::string value;
        const std::vector<std::string> valued = {"-d", "-l", "-s", "-z", "-p", "--delimiter", "--label", "--skip",
                                                 "--zeros", "--precision", "--decimal", "--classes", "--index-base", "--qid", "--weight",
                                                 "--comment", "--skip-lines", "--missing-label", "-c", "--categorical", "--features", "--unknown"};
        // The split is at the first '=', so --label=name:a=b keeps "name:a=b" as its value. This
        // form is tried before the list of valued options; a name that takes no value, as in
        // --quiet=x, falls through to the last else and is refused.
        if (arg.rfind("--", 0) == 0 && arg.find('=') != arg.npos) {
            option = arg.substr(0, arg.find('='));
            value = arg.substr(arg.find('=') + 1);
        } else if (std::find(valued.begin(), valued.end(), arg) != valued.end()) {
            if (i + 1 == argc) return std::nullopt;
            option = arg;
            // The next argument is the value whatever it looks like, so one that starts with '-'
            // is not read as an option. The increment keeps the loop from seeing it again.
            value = argv[++i];
        } else if (arg.size() > 2 && arg[1] != '-') {
            // A short option with its value attached: "-p12" gives the option "-p" and the value
            // "12".
            option = arg.substr(0, 2);
            value = arg.substr(2);
        } else {
            return std::nullopt;
        }
        if (option == "-d" || option == "--delimiter") {
            cmd.delimiter_word = value;
            if (value == "," || value == ";" || value == "|")
                cmd.options.delimiter = value[0];
            else if (value == "tab")
                cmd.options.delimiter = '\t';
            else if (value == "blank")
                cmd.options.delimiter = ' ';
            else
                return std::nullopt;
        } else if (option == "-l" || option == "--label") {
            cmd.options.label = value;
        } else if (option == "-s" || option == "--skip" || option == "-c" || option == "--categorical") {
            // Both lists follow the same splitting rules; only the vector that takes the words
            // differs.
            std::vector<std::string>& list = option == "-s" || option == "--skip" ? cmd.options.skip : cmd.options.categorical;
            // Split at the commas outside double quotes.
            std::string word;
            // Hides the function quoted() inside this block.
            bool quoted = false;
            // The added comma ends the last word, so no separate step is needed after the loop.
            // 1,"a,b",3 gives three words: 1, "a,b" with its quotes, and 3. An empty value or two
            // commas together leave an empty word, which is refused.
            for (const char c : value + ",") {
                if (c == ',' && !quoted) {
                    if (word.empty()) return std::nullopt;
                    list.push_back(word);
                    word.clear();
                    continue;
                }
                // A doubled quote flips the state twice and so stays inside the quoted text. The
                // quotes remain in the word, since the options give a quoted name a meaning of its
                // own.
                quoted ^= c == '"';
                word += c;
            }
            // With a quote still open, the added comma went into the word instead of ending it, so
            // that word was never put on the list.
            if (quoted) return std::nullopt;
        } else if (option == "-z" || option == "--zeros") {
            if (value != "drop" && value != "keep") return std::nullopt;
            cmd.options.keep_zeros = value == "keep";
        } else if (option == "-p" || option == "--precision") {
            if (value == "keep") {
                // Zero is the mark for "keep", which is why a typed 0 is refused below rather than
                // passed on.
                cmd.options.precision = 0;
            } else {
                // At most two digits, and digits alone, reach std::stoi, so it cannot throw; the
                // range check then turns away 0 and 18 to 99.
                if (value.empty() || value.size() > 2 || value.find_first_not_of("0123456789") != value.npos) return std::nullopt;
                const int precision = std::stoi(value);
                if (precision < 1 || precision > 17) return std::nullopt;
                cmd.options.precision = precision;
            }
        } else if (option == "--features") {
            if (value.empty()) return std::nullopt;
            cmd.feature_file = value;
            cmd.options.features = true;
        } else if (option == "--unknown") {
            if (value != "add" && value != "drop" && value != "error") return std::nullopt;
            cmd.options.unknown = value;
        } else if (option == "--qid") {
            // Not checked here: convert() looks the column up in the table and reports a word that
            // fits none.
            cmd.options.qid = value;
        } else if (option == "--weight") {
            cmd.options.weight = value;
        } else if (option == "--index-base") {
            if (value != "0" && value != "1") return std::nullopt;
            cmd.options.index_base = value[0] - '0';
        } else if (option == "--missing-label") {
            if (value != "error" && value != "drop") return std::nullopt;
            cmd.options.drop_missing_labels = value == "drop";
        } else if (option == "--decimal") {
            if (value != "." && value != ",") return std::nullopt;
            cmd.options.point = value[0];
        } else if (option == "--comment") {
            // The size is checked first, so value[0] exists. The refused characters are those that
            // can begin a quoted field, a number, a blank or a line end, where a comment could not
            // be told from data. A byte from 0x80 up is only part of a UTF-8 character.
            if (value.size() != 1 || std::string("\"\r\n \t0123456789+-.").find(value[0]) != std::string::npos ||
                static_cast<unsigned char>(value[0]) >= 0x80)
                return std::nullopt;
            cmd.options.comment = value[0];
        } else if (option == "--skip-lines") {
            // The largest number of 19 digits, 9999999999999999999, still fits in 64 unsigned
            // bits, whose limit is 18446744073709551615, so std::stoull cannot overflow. With 20
            // digits it could.
            if (value.empty() || value.size() > 19 || value.find_first_not_of("0123456789") != value.npos) return std::nullopt;
            cmd.options.skip_lines = std::stoull(value);
        } else if (option == "--classes") {
            if (value.empty()) return std::nullopt;
            cmd.class_file = value;
            cmd.options.classes = true;
        } else {
            return std::nullopt;
        }
    }
    if (names.size() != 1) return std::nullopt;
    // Pairs of options are checked after the loop because they may come in either order. A
    // delimiter left to be detected is 0 here and passes.
    if (cmd.options.point == ',' && cmd.options.delimiter == ',') return std::nullopt;
    // As '.' is already refused as a comment character, the clash with the point can only be a ','
    // under --decimal=,.
    if (cmd.options.comment != 0 && (cmd.options.comment == cmd.options.point || cmd.options.comment == cmd.options.delimiter)) return std::nullopt;
    cmd.input = names[0];
    return cmd;
}

bool read_file(const std::string& name, std::string& bytes)
{
    // Binary mode keeps each '\r' and other byte as stored. When the file cannot be opened, bytes
    // is left alone, so an optional file that does not exist yet counts as empty in main().
    std::ifstream file(name, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// The names of a class file: a line a name, as the documentation reads it.
// The features of a map file into options.known_features: a line
// "INDEX\tNAME\tTYPE" each, as the documentation reads it; false for a line
// of another shape, whose message the Python reading gives.
bool read_features(std::string text, csv_reference::options& options)
{
    // A byte order mark would otherwise stick to the first index, and the comparison with the
    // expected number would fail.
    if (text.rfind("\xef\xbb\xbf", 0) == 0) text.erase(0, 3);
    std::size_t start = 0;
    while (start < text.size()) {
        // Without a final newline, find() gives npos and the minimum makes it the text's end;
        // start then passes the size and the loop stops.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == line.npos) continue;
        // Tabs are trimmed along with spaces, so a line whose type is empty loses its last tab,
        // splits into two parts and is refused below.
        line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
        std::vector<std::string> parts(1);
        for (const char c : line) {
            if (c == '\t')
                parts.emplace_back();
            else
                parts.back() += c;
        }
        // The lines must count up without a gap from the index base: with base 0 and two features
        // read, only "2" will do. It is compared as text, so "02" is refused. The base must
        // therefore be final before this runs, as it is once parse() has returned.
        const std::string index = std::to_string(options.index_base + static_cast<std::int64_t>(options.known_features.size()));
        if (parts.size() != 3 || parts[0] != index || (parts[2] != "q" && parts[2] != "int" && parts[2] != "i")) return false;
        std::string name;
        for (std::size_t i = 0; i < parts[1].size(); ++i) {
            // Zero after the last character, so a backslash at the end is kept as it is.
            const char next = i + 1 < parts[1].size() ? parts[1][i + 1] : 0;
            if (parts[1][i] == '\\' && (next == 't' || next == 'n' || next == 'r' || next == '\\')) {
                name += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
                // Steps over the escaped character so that it cannot begin another escape: two
                // backslashes and a "t" become one backslash and a "t", not a backslash and a tab.
                // A backslash before another letter stays in the name.
                ++i;
            } else {
                name += parts[1][i];
            }
        }
        options.known_features.emplace_back(name, parts[2]);
    }
    return true;
}

// Splits the text into lines first, because a quoted name may run over several of them, then
// joins, trims and unquotes. The order of the names is the order of the lines that hold them;
// blank lines are passed over, while a line of just "" gives an empty name.
std::vector<std::string> class_names(std::string text)
{
    if (text.rfind("\xef\xbb\xbf", 0) == 0) text.erase(0, 3);
    std::vector<std::string> names;
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        // The '\r' stays on the line here, so a line break inside a quoted name comes back as it
        // was written.
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Whether a line (less a '\r' at its end) opens a quoted name that it
    // does not close.
    const auto opens = [](std::string line) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == line.npos || line[first] != '"') return false;
        // Jumps from quote to quote, two places at a time over doubled ones. In "a""b the pair is
        // passed, no further quote is found, and the name is still open. A quote that stands alone
        // closes it, whatever follows.
        for (std::size_t i = line.find('"', first + 1);; i = line.find('"', i + 2)) {
            if (i == line.npos) return true;
            if (i + 1 >= line.size() || line[i + 1] != '"') return false;
        }
    };
    // Whether it is one whole quoted name, blanks around it.
    const auto whole = [](std::string line) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        const std::size_t last = line.find_last_not_of(" \t");
        if (first == line.npos || line[first] != '"' || last == first || line[last] != '"') return false;
        for (std::size_t i = first + 1; i < last; ++i) {
            if (line[i] != '"') continue;
            // The second quote of a pair must come before the last one, which has to be left over
            // to close the name: "a"" is not whole.
            if (i + 1 >= last || line[i + 1] != '"') return false;
            ++i;
        }
        return true;
    };
    for (std::size_t at = 0; at < lines.size();) {
        std::string line = lines[at++];
        // A quoted name goes on over the lines up to the one that closes
        // it, if one does.
        if (opens(line)) {
            // The line is replaced, and at moved on, only if the joined text is one whole quoted
            // name. The lines "a and b" become one name with a newline in it. If nothing closes
            // the quote, or text follows the closing one, the first line stands alone and the next
            // is read by itself.
            std::string more = line;
            for (std::size_t end = at; end < lines.size(); ++end) {
                more += "\n" + lines[end];
                if (opens(more)) continue;
                if (whole(more)) {
                    line = more;
                    at = end + 1;
                }
                break;
            }
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == line.npos) continue;
        line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
        // A whole name in quotes, with "" for each " inside.
        bool whole = line.size() >= 2 && line.front() == '"' && line.back() == '"';
        std::string inside;
        for (std::size_t i = 1; whole && i + 1 < line.size(); ++i) {
            if (line[i] != '"') {
                inside += line[i];
            } else if (i + 2 < line.size() && line[i + 1] == '"') {
                inside += '"';
                ++i;
            } else {
                whole = false;
            }
        }
        // A line that is not properly quoted is a name as it stands, quotes included.
        names.push_back(whole ? inside : line);
    }
    return names;
}

// The reverse of class_names(): a name is quoted when reading it bare would change or lose it. An
// empty one would be skipped as a blank line, blanks at the ends trimmed, and a byte order mark at
// the start dropped. The name a"b is written "a""b".
std::string class_line(const std::string& name)
{
    const bool plain = !name.empty() && name.front() != ' ' && name.front() != '\t' && name.back() != ' ' &&
                       name.back() != '\t' && name.find('"') == name.npos && name.find('\r') == name.npos && name.find('\n') == name.npos &&
                       name.rfind("\xef\xbb\xbf", 0) != 0;
    if (plain) return name + "\n";
    std::string line = "\"";
    for (const char c : name) line += c == '"' ? std::string("\"\"") : std::string(1, c);
    return line + "\"\n";
}

// How the message names the column for --skip: by a name that --skip
// finds it by alone and that shows as typed, else by its number.
std::string skip_word(const csv_reference::failure& f)
{
    const std::string& name = f.column_name;
    // A comma would split the name in the option's list, and digits and '-' alone would read as a
    // number or a range. So a column 3 named 2020-21 is suggested as 3.
    const bool usable = !name.empty() && !f.name_repeated && name.find(',') == name.npos &&
                        name.find_first_not_of("0123456789-") != name.npos && shown(name) == name;
    return usable ? name : std::to_string(f.column);
}

// A name as a shell takes it.
std::string shell_word(const std::string& name)
{
    const std::string plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./+,:=@%-";
    if (!name.empty() && name[0] != '-' && name.find_first_not_of(plain) == name.npos) return name;
    std::string word = "'";
    // No escape works inside single quotes, so the quoting is closed, a quote written with a
    // backslash, and the quoting opened again: it's becomes 'it'\''s'.
    for (const char c : name) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// The encoding's name must end in LE or BE: the last two characters give the byte order and the
// rest the name shown. With a named input the advice is a full command; for standard input there
// is no file name to put in it.
std::string encoding_message(const std::string& encoding, const std::string& input, const std::string& where)
{
    const bool little = encoding.substr(encoding.size() - 2) == "LE";
    std::string text = where + ": the table is " + encoding.substr(0, encoding.size() - 2) + (little ? " (little-endian)" : " (big-endian)") +
                       "; convert it to UTF-8 first: iconv -f " + encoding + " -t UTF-8";
    if (input == "-") return text;
    const std::size_t slash = input.rfind('/');
    const std::size_t dot = input.rfind('.');
    // The dot must belong to the file's own name and not be its first character. data/t.csv
    // becomes data/t-utf8.csv, while dir.d/table and .table only get -utf8 at the end.
    const bool extension = dot != input.npos && dot > 0 && (slash == input.npos || dot > slash + 1);
    const std::string converted = extension ? input.substr(0, dot) + "-utf8" + input.substr(dot) : input + "-utf8";
    return text + " " + shell_word(input) + " > " + shell_word(converted);
}

std::string fault_message(const csv_reference::failure& f, const std::string& where, const command& cmd);

// Fills in only the three fields that the other skip_word() reads, so both follow the same rule.
std::string skip_word(const csv_reference::text_column& c)
{
    csv_reference::failure f;
    f.column = c.column;
    f.column_name = c.name;
    f.name_repeated = c.name_repeated;
    return skip_word(f);
}

// Gives the word that parse() takes after -d, so that the advice can be typed as shown.
std::string delimiter_word(char c) { return c == '\t' ? "tab" : std::string(1, c); }

std::string delimiter_count(char c, std::int64_t count)
{
    if (c == '\t') return std::to_string(count) + (count == 1 ? " tab" : " tabs");
    return std::to_string(count) + " \"" + std::string(1, c) + "\"";
}

// Adds the advice on comment lines in one place, whichever fault the line led to.
std::string message(const csv_reference::failure& f, const std::string& where, const command& cmd)
{
    return fault_message(f, where, cmd) + (f.comment_line ? "; for comment lines, use --comment=#" : "");
}

std::string fault_message(const csv_reference::failure& f, const std::string& where, const command& cmd)
{
    using csv_reference::fault;
    const std::string at = where + ":" + std::to_string(f.line) + ": ";
    std::string column = "column " + std::to_string(f.column);
    if (!f.column_name.empty()) column += " (" + shown(f.column_name) + ")";
    // In R's layout columns are counted after the row name, which leaves 0 for the row name
    // itself.
    if (f.row_names && f.column == 0) column = "the row name";
    const std::string hint = f.decimal_comma ? " (for a decimal comma, use --decimal=, with a delimiter other than ,)"
                             : f.thousands   ? " (it looks like a number with thousands separators, which are not read: write the numbers without them)"
                                             : "";
    const std::string option = !f.option.empty() ? f.option + "=" : f.label_option ? "--label=" : "--skip=";
    switch (f.kind) {
    case fault::field_count:
        // The expected count includes the row name: 4 reads as "a row name and 3 columns", and 2
        // needs the singular.
        if (f.row_names)
            return at + std::to_string(f.count) + (f.count == 1 ? " field" : " fields") + ", where the first data line has " +
                   std::to_string(f.expected) + " (a row name and " + std::to_string(f.expected - 1) + (f.expected == 2 ? " column)" : " columns)");
        return at + std::to_string(f.count) + (f.count == 1 ? " field" : " fields") + ", where the first line has " +
               std::to_string(f.expected);
    case fault::open_quote:
        return at + column + ": the quote that opens " + shown(f.text) + " is still open at the end of the table";
    case fault::text_after_quote:
        return at + column + ": text after the closing quote in " + shown(f.text);
    case fault::not_a_number: {
        const std::string what = at + column + ": " + quoted(shown(f.text)) + " is not a number" + hint;
        // With other text columns on the line, one piece of advice covers them all, which saves a
        // failing run for each. Columns 2 (city) and 5, the latter unnamed, give --skip=city,5.
        if (f.text_columns.size() <= 1) return what + "; to leave the column out, use --skip=" + skip_word(f) + ", or to make its texts features, --categorical=" + skip_word(f);
        std::string columns;
        std::string words;
        for (const csv_reference::text_column& c : f.text_columns) {
            columns += (columns.empty() ? "" : ", ") + std::to_string(c.column) + (c.name.empty() ? "" : " (" + shown(c.name) + ")");
            words += (words.empty() ? "" : ",") + skip_word(c);
        }
        return what + "; columns " + columns + " hold text on this line: to leave them out, use --skip=" + words +
               ", or to make their texts features, --categorical=" + words;
    }
    case fault::too_large:
        return at + column + ": " + shown(f.text) + " is too large for a double";
    case fault::text_label:
        // With a hint, the label is a number written in another style, so the advice to number
        // class names would mislead.
        if (!hint.empty()) return at + column + ": the label " + quoted(shown(f.text)) + " is not a number" + hint;
        return at + column + ": the label " + quoted(shown(f.text)) + " is not a number; to number class names, use --classes=FILE";
    case fault::missing_label: {
        const std::string what = at + column + ": the label is missing";
        if (!f.unnamed_label) return what;
        // Only an unnamed label in the last of at least two columns points to a delimiter at the
        // end of each line. With four columns and the label in column 4, the advice is --label=3.
        if (f.column != f.expected || f.column < 2) return what + ", and the header has no name for its column";
        return what + ", and the header has no name for its column: each line seems to end in a delimiter, which makes an empty last column; "
                      "for the label in column " + std::to_string(f.column - 1) + ", use --label=" + std::to_string(f.column - 1);
    }
    case fault::role_clash:
        // No file and line in front, as the fault lies between options and not in a record.
        return f.option + "=" + f.text + ": " + f.role;
    case fault::missing_qid:
        return at + column + ": the query id is missing";
    case fault::bad_qid:
        return at + column + ": the query id " + quoted(shown(f.text)) + " is not a whole number of digits alone";
    case fault::qid_apart:
        return at + column + ": query " + f.text + " comes again after another query (its last record is on line " + std::to_string(f.count) +
               "); the records of one query must stand together";
    case fault::missing_weight:
        return at + column + ": the weight is missing";
    case fault::bad_weight:
        return at + column + ": the weight " + quoted(shown(f.text)) + " is not a number of 0 or more";
    case fault::unknown_category:
        return at + column + ": " + quoted(shown(f.text)) + " is no category of the feature map; to leave it out, use --unknown=drop";
    case fault::feature_differs:
        // main() puts --features=FILE before this text, since it speaks of the map and not of a
        // line.
        return "feature " + std::to_string(f.count) + " is " + quoted(shown(f.text)) + " in the map, " + quoted(shown(f.column_name)) + " in the table";
    case fault::feature_not_in_map:
        return "feature " + std::to_string(f.count) + " is " + quoted(shown(f.column_name)) + " in the table, and the map has " +
               std::to_string(f.expected) + (f.expected == 1 ? " feature" : " features");
    case fault::feature_not_in_table:
        return "feature " + std::to_string(f.count) + " is " + quoted(shown(f.text)) + " in the map, and the table has " +
               std::to_string(f.expected) + (f.expected == 1 ? " numeric feature" : " numeric features");
    case fault::unknown_column: {
        const std::string columns = std::to_string(f.count) + (f.count == 1 ? " column" : " columns");
        if (f.named && f.names.empty())
            return option + f.word + ": the table has no header, so no column " + quoted(shown(f.text)) + "; give its number (it has " + columns + ")";
        std::string text = option + f.word + ": the table has no column " + quoted(f.named ? shown(f.text) : f.text) + " (it has " + columns;
        for (std::size_t i = 0; i < f.names.size() && i < 20; ++i) text += (i == 0 ? ": " : ", ") + quoted(shown(f.names[i]));
        if (f.names.size() > 20) text += ", ...";
        if (!f.near_name.empty()) {
            const auto lower = [](std::string s) {
                for (char& c : s) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                return s;
            };
            const auto bare = [](const std::string& s) {
                return s.size() >= 2 && s.front() == s.back() && (s.front() == '"' || s.front() == '\'') ? s.substr(1, s.size() - 2) : s;
            };
            // Each difference is tried alone before both are named. "Age" in quotes against age
            // fits neither test: lowering leaves the quotes, and stripping them leaves the
            // capital. So the last wording is used.
            const char* how = lower(f.near_name) == lower(f.text) ? "in letter case"
                              : bare(f.near_name) == bare(f.text)  ? "by the quotes around it"
                                                                   : "in letter case and by the quotes around it";
            text += "; " + quoted(shown(f.near_name)) + " differs only " + how;
        }
        return text + ")";
    }
    case fault::ambiguous_column:
        return option + f.word + ": the header names more than one column " + quoted(f.text) + "; give its number";
    case fault::label_skipped:
        return "--skip=" + f.word + ": the label's column cannot be left out";
    case fault::delimiter_absent: {
        // Advice to use -d , would not work here, since parse() refuses a comma as both delimiter
        // and decimal point; the message says to drop the options instead.
        const bool comma_table = f.found == ',' && cmd.options.point == ',';
        const std::string found = delimiter_count(f.found, f.count);
        if (f.decimal_option)
            return "--decimal=,: the first line holds " + found + " and no other delimiter, so that each line would be one field; " +
                   (comma_table ? std::string("for a comma-separated table, leave --decimal=, out") : "give -d " + delimiter_word(f.found));
        return "--delimiter=" + cmd.delimiter_word + ": the first line holds " +
               (f.delimiter == '\t' ? std::string("no tab") : "no \"" + std::string(1, f.delimiter) + "\"") + " but " + found + "; " +
               (comma_table ? std::string("for a comma-separated table, leave out -d and --decimal=,")
                            : "give -d " + delimiter_word(f.found) + " or leave -d out");
    }
    // main() words not_utf8 through encoding_message() and never asks for none. Naming them
    // instead of using a default lets a compiler warn when a new fault has no case.
    case fault::not_utf8:
    case fault::none:
        break;
    }
    return {};
}

}  // namespace

std::string warning_text(const csv_reference::warning& w)
{
    const std::string n = std::to_string(w.count);
    switch (w.kind) {
    case csv_reference::warning_kind::row_index:
        // Shows the first three values from the start: 0, 1, 2 or 1, 2, 3. The count stops at 100,
        // so from there on the text speaks of the first records and not of all.
        return "column 1 has no name and counts " + std::to_string(w.start) + ", " + std::to_string(w.start + 1) + ", " +
               std::to_string(w.start + 2) + ", ... over " + (w.count >= 100 ? "the first " : "all ") + n + " records: a row index, as " +
               (w.start == 0 ? "pandas' to_csv()" : "R's write.csv()") + " writes it, is " +
               (w.label ? "no label; give the label's column with --label=COL, and --skip=1"
                        : "no feature (on sorted data it gives the label away); to leave it out, use --skip=1");
    case csv_reference::warning_kind::no_features:
        return "none of the " + n + " records has a feature: each value is missing, or a zero left out; check the delimiter, --label and --skip";
    case csv_reference::warning_kind::numbered_header:
        return "line " + std::to_string(w.line) + " holds the numbers 1 to " + n +
               " in order and is read as a header of column numbers; if it is a record, use --no-header";
    case csv_reference::warning_kind::boolean_class:
        // A class whose name starts with T or t would be the label 1 without --classes, any other
        // 0; the text sets that against the number it got.
        return "the class \"" + shown(w.text) + "\" is number " + n + ", in order of first appearance, not " +
               (w.text.find_first_of("Tt") == 0 ? "1" : "0") + "; without --classes, True and False are the labels 1 and 0";
    case csv_reference::warning_kind::class_per_record:
        return "each of the " + n + " records has a class of its own, which no learner learns from; check --label and the delimiter";
    }
    return {};
}

int main(int argc, char* argv[])
{
    const std::optional<command> cmd = parse(argc, argv);
    if (!cmd) return not_handled;
    // A copy, because the names read from the two files are added to what parse() returned.
    csv_reference::options options = cmd->options;
    std::string data;
    if (cmd->input == "-") {
        data.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else if (!read_file(cmd->input, data)) {
        return not_handled;
    }
    std::string known;
    // A class file that cannot be read is no error: the numbering starts empty and the file is
    // written at the end.
    if (cmd->class_file && read_file(*cmd->class_file, known)) options.known_classes = class_names(known);
    std::string map;
    // A map that cannot be read likewise starts empty, but one that is there and has a line of the
    // wrong shape ends the run before anything is converted or written.
    if (cmd->feature_file && read_file(*cmd->feature_file, map) && !read_features(map, options)) return not_handled;
    const csv_reference::result converted = csv_reference::convert(data, options);
    // Written by length, so that a null byte could not cut it short, and flushed before a message
    // goes to standard error.
    std::cout.write(converted.output.data(), static_cast<std::streamsize>(converted.output.size()));
    std::cout.flush();
    using csv_reference::fault;
    const fault kind = converted.first.kind;
    if (kind != fault::none) {
        const std::string where = cmd->input == "-" ? "(standard input)" : cmd->input;
        const bool of_map = kind == fault::feature_differs || kind == fault::feature_not_in_map || kind == fault::feature_not_in_table;
        if (kind == fault::not_utf8)
            std::cerr << "sparsify-csv: " << encoding_message(converted.first.text, cmd->input, where) << '\n';
        else
            std::cerr << "sparsify-csv: " << (of_map ? "--features=" + *cmd->feature_file + ": " : std::string()) << message(converted.first, where, *cmd) << '\n';
        // Faults in the options, even those that show only against the table's first line, exit
        // with 2; faults in the data or the feature map exit with 1.
        const bool usage = kind == fault::unknown_column || kind == fault::ambiguous_column || kind == fault::label_skipped || kind == fault::role_clash ||
                           kind == fault::delimiter_absent;
        return usage ? 2 : 1;
    }
    if (cmd->class_file) {
        // Opening the file empties it, so the whole list is written anew. The known names come
        // first in it and keep their numbers.
        std::ofstream file(*cmd->class_file, std::ios::binary);
        for (const std::string& name : converted.classes) file << class_line(name);
    }
    if (cmd->feature_file) {
        std::ofstream file(*cmd->feature_file, std::ios::binary);
        for (std::size_t k = 0; k < converted.features.size(); ++k) {
            std::string name;
            for (const char c : converted.features[k].first) {
                // The four escapes read_features() undoes. The backslash must be among them, or a
                // name holding a backslash and a "t" would come back with a tab.
                const char* escape = c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\\' ? "\\\\" : nullptr;
                name += escape != nullptr ? std::string(escape) : std::string(1, c);
            }
            // The index is the base plus the position, the same count read_features() demands of
            // each line on the next run.
            file << options.index_base + static_cast<std::int64_t>(k) << '\t' << name << '\t' << converted.features[k].second << '\n';
        }
    }
    if (!cmd->quiet)
        for (const csv_reference::warning& w : converted.warnings) std::cerr << "sparsify-csv: warning: " << warning_text(w) << '\n';
    // Lines left out are a note apart from the warnings, but --quiet silences both; the exit code
    // stays 0.
    if (!cmd->quiet && converted.dropped != 0)
        std::cerr << "sparsify-csv: note: " << converted.dropped
                  << (converted.dropped == 1 ? " record without a label was" : " records without a label were") << " left out\n";
    return 0;
}
