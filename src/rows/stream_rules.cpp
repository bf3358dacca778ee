// The stream's rules for the words that the batches leave (stream_rules.hpp),
// out of line: they run once per such word, or once per line that holds
// one, and the batches' loops stay small without them.

#include "rows/stream_rules.hpp"

#include "numbers/digit_number.hpp"
#include "numbers/padded_text.hpp"
#include "io/column_index.hpp"

namespace sparsify {

const char* write_value(const char* p, std::int64_t column, char*& text, output_buffer& out)
{
    text = reserve(out, text, max_value_chars);
    char* value = index_text(text, column);
    const char* const number_end = convert_number(p, value);
    if (number_end != nullptr) text = value;
    return number_end;
}

void write_rest(const char* p, const char* last, line_state& line, char*& text, output_buffer& out)
{
    for (;; ++line.column) {
        while (p != last && is_space(*p)) ++p;
        if (p == last) return;
        p = write_value(p, line.column, text, out);
        if (p == nullptr) {
            line.stopped = true;
            return;
        }
    }
}

}  // namespace sparsify
