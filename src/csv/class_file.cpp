// The class file (csv_conversion.hpp): a name a line, each read back as
// it was written.

#include <sparsify/csv_conversion.hpp>

#include "csv/fields.hpp"

#include <algorithm>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace sparsify {
namespace {

// A non-blank line of the class file as the name it holds, read as a field
// of the table whose line ends with it (a delimiter that no line holds):
// blanks around it are not part of it, and a name in double quotes, with ""
// inside for one ", is what the quotes hold. A line that the field reading
// refuses (a quote open, or text after it) is the name as written, so that
// a hand-made file never fails to read.
std::string class_name(std::string_view line)
{
    const field_split field = split_field(line.data(), line.data() + line.size(), true, '\n');
    if (field.status == split_status::field) return unquoted(field);
    const auto start = std::find_if_not(line.begin(), line.end(), is_blank);
    const auto end = std::find_if_not(line.rbegin(), line.rend(), is_blank).base();
    return std::string(start, end);
}

// Where a plain line would not read back as `name`: blank (the empty name
// too), blanks at its ends, a line break (a CR would be dropped before the
// LF, or taken for a line end by other programs; a LF, which a quoted
// label may hold, ends the line), the byte order mark that is skipped at
// the file's start, or a quote that would be read as quoting.
bool needs_quotes(std::string_view name)
{
    return name.empty() || is_blank(name.front()) || is_blank(name.back()) || name.find_first_of("\"\r\n") != name.npos ||
           name.substr(0, byte_order_mark.size()) == byte_order_mark;
}

// The line without the CR of a CR LF end.
std::string_view without_cr(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

split_status name_status(std::string_view line) { return split_field(line.data(), line.data() + line.size(), true, '\n').status; }

// The line of the class file that holds `name`, read back by class_name().
std::string class_line(std::string_view name)
{
    std::string line;
    if (!needs_quotes(name)) return line.append(name).append(1, '\n');
    line.reserve(name.size() + 3);
    line += '"';
    for (const char c : name) {
        if (c == '"') line += '"';
        line += c;
    }
    return line.append("\"\n");
}

}  // namespace

// A blank line is no name, so that the names after it keep their numbers.
// A quoted name that holds line breaks goes on over the lines up to the
// one that closes its quote, its CR LF breaks kept; a quote that no later
// line closes, or one with text after it, is a name as written, on its
// line alone.
bool read_class_names(std::istream& input, std::vector<std::string>& classes)
{
    std::vector<std::string> lines;
    for (std::string line; std::getline(input, line);) lines.push_back(std::move(line));
    if (!lines.empty() && std::string_view(lines[0]).substr(0, byte_order_mark.size()) == byte_order_mark)
        lines[0].erase(0, byte_order_mark.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string text = lines[i];
        if (name_status(without_cr(text)) == split_status::open_quote) {
            std::string joined = text;
            for (std::size_t j = i + 1; j < lines.size(); ++j) {
                joined.append(1, '\n').append(lines[j]);
                const split_status status = name_status(without_cr(joined));
                if (status == split_status::open_quote) continue;
                if (status == split_status::field) {
                    text = std::move(joined);
                    i = j;
                }
                break;
            }
        }
        const std::string_view name = without_cr(text);
        if (!is_blank_line(name)) classes.push_back(class_name(name));
    }
    return !input.bad();
}

void write_class_names(std::ostream& output, const std::vector<std::string>& classes)
{
    for (const std::string& name : classes) output << class_line(name);
}

}  // namespace sparsify
