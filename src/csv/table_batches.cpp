#include "csv/table_batches.hpp"

#include <cstring>

namespace sparsify {

std::size_t min_table_output() { return 4096; }

csv_outcome convert_table_lines(const char* p, const char* last, table& t, std::uint64_t& line, const number_path&, char*& text,
                                output_buffer& out)
{
    while (p <= last) {
        const auto line_end = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last + 1 - p)));
        ++line;
        const char* end = line_end;
        if (end != p && end[-1] == '\r') --end;
        const std::string_view text_of_line(p, static_cast<std::size_t>(end - p));
        p = line_end + 1;
        if (is_blank_line(text_of_line)) continue;
        t.line = line;
        if (csv_outcome outcome = write_table_line(text_of_line, t, text, out); outcome.error != csv_error::none) return outcome;
    }
    return {};
}

}  // namespace sparsify
