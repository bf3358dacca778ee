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
// too), blanks at its ends, a line end (a CR would be dropped before the
// LF, or taken for a line end by other programs), the byte order mark that
// is skipped at the file's start, or a quote that would be read as
// quoting. A name never holds a LF: a label cannot (a quote still open at
// the end of its line is an error), nor a line of the class file.
bool needs_quotes(std::string_view name)
{
    return name.empty() || is_blank(name.front()) || is_blank(name.back()) || name.find_first_of("\"\r") != name.npos ||
           name.substr(0, byte_order_mark.size()) == byte_order_mark;
}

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
bool read_class_names(std::istream& input, std::vector<std::string>& classes)
{
    bool first = true;
    for (std::string line; std::getline(input, line); first = false) {
        std::string_view text = line;
        if (first && text.substr(0, byte_order_mark.size()) == byte_order_mark) text.remove_prefix(byte_order_mark.size());
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (!is_blank_line(text)) classes.push_back(class_name(text));
    }
    return !input.bad();
}

void write_class_names(std::ostream& output, const std::vector<std::string>& classes)
{
    for (const std::string& name : classes) output << class_line(name);
}

}  // namespace sparsify
