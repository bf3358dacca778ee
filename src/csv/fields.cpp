#include "csv/fields.hpp"

#include <algorithm>
#include <cstring>

namespace sparsify {
namespace {

const char* skip_blanks(const char* p, const char* end, char delimiter)
{
    while (p != end && is_padding(*p, delimiter)) ++p;
    return p;
}

const char* trim_blanks(const char* begin, const char* end, char delimiter)
{
    while (end != begin && is_padding(end[-1], delimiter)) --end;
    return end;
}

// Where the field that starts at `p` without a quote ends: at the delimiter,
// or at a blank under `blank_delimiter`; `end` when none comes first.
const char* unquoted_end(const char* p, const char* end, char delimiter)
{
    if (delimiter == blank_delimiter) return std::find_if(p, end, is_blank);
    const void* const found = std::memchr(p, delimiter, static_cast<std::size_t>(end - p));
    return found == nullptr ? end : static_cast<const char*>(found);
}

}  // namespace

field_split split_field(const char* p, const char* end, bool line_ends, char delimiter)
{
    const char* const start = p;
    p = skip_blanks(p, end, delimiter);
    if (delimiter == blank_delimiter && p == end)
        return {line_ends ? split_status::line_end : split_status::incomplete, {}, false, false, p, true};
    field_split field{split_status::field, {}, false, false, nullptr, false};
    const char* text_end;
    if (p != end && *p == '"') {
        field.quoted = true;
        const char* const text = p + 1;
        const char* q = text;
        for (;;) {
            q = std::find(q, end, '"');
            if (q == end) {
                if (!line_ends) return {split_status::incomplete, {}, false, false, start, false};
                return {split_status::open_quote, {}, false, false, p, false};
            }
            if (q + 1 != end && q[1] == '"') {
                field.escaped = true;
                q += 2;
                continue;
            }
            if (q + 1 == end && !line_ends) return {split_status::incomplete, {}, false, false, start, false};
            break;
        }
        field.text = {text, static_cast<std::size_t>(q - text)};
        // Blanks, then the delimiter or the line's end, follow the closing
        // quote; under `blank_delimiter` those blanks are the delimiter.
        text_end = delimiter == blank_delimiter ? q + 1 : skip_blanks(q + 1, end, delimiter);
        // A '\r' last in a piece of a line may be the start of its break.
        const bool open_end = text_end == end || (*text_end == '\r' && text_end + 1 == end);
        if (open_end && !line_ends) return {split_status::incomplete, {}, false, false, start, false};
        const bool delimited = text_end == end || (delimiter == blank_delimiter ? is_blank(*text_end) : *text_end == delimiter);
        if (!delimited) return {split_status::text_after_quote, {}, false, false, text_end, false};
    } else {
        text_end = unquoted_end(p, end, delimiter);
        if (text_end == end && !line_ends) return {split_status::incomplete, {}, false, false, start, false};
        field.text = {p, static_cast<std::size_t>(trim_blanks(p, text_end, delimiter) - p)};
    }
    if (text_end == end) {
        field.last = true;
        field.next = end;
    } else {
        field.next = text_end + 1;
        if (delimiter == blank_delimiter) {
            field.next = skip_blanks(field.next, end, delimiter);
            field.last = field.next == end && line_ends;
        }
    }
    return field;
}

const char* record_end(const char* p, const char* last, char delimiter, record_scan& scan)
{
    const char* const record = p;
    const auto line_break = [last](const char* from) {
        return static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(last + 1 - from)));
    };
    // The closing quote from `q` on, over the lines: a quote that no other
    // follows ("" is one inside); nullptr where none is up to `last`.
    const auto closing_quote = [last](const char* q) -> const char* {
        for (;;) {
            q = std::find(q, last + 1, '"');
            if (q == last + 1) return nullptr;
            if (q[1] != '"') return q;
            q += 2;
        }
    };
    const auto still_open = [&](const char* field) -> const char* {
        scan = {true, static_cast<std::size_t>(field - record), static_cast<std::size_t>(last + 1 - record)};
        return nullptr;
    };
    const char* end = nullptr;
    if (scan.open) {
        p = record + scan.field;
        const char* const q = closing_quote(record + scan.searched);
        if (q == nullptr) return still_open(p);
        end = line_break(q);
    } else {
        end = line_break(p);
    }
    scan = {};
    for (;;) {
        const char* const text_end = end - (end != p && end[-1] == '\r');
        const field_split field = split_field(p, text_end, true, delimiter);
        if (field.status == split_status::open_quote) {
            const char* const q = closing_quote(field.next + 1);
            if (q == nullptr) return still_open(p);
            // The field is read again, over the lines up to the break
            // after its closing quote.
            end = line_break(q);
            continue;
        }
        if (field.status != split_status::field || field.last) return end;
        p = field.next;
    }
}

std::string unquoted(const field_split& field)
{
    std::string text(field.text);
    if (field.escaped) {
        std::size_t to = 0;
        for (std::size_t from = 0; from < text.size(); ++from, ++to) {
            text[to] = text[from];
            if (text[from] == '"') ++from;  // the second of a pair
        }
        text.resize(to);
    }
    return text;
}

bool is_blank_line(std::string_view line) { return std::all_of(line.begin(), line.end(), is_blank); }

}  // namespace sparsify
