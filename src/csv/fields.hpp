#pragma once

// A table's fields one at a time, by the rules and nothing faster: the
// reading that every line can fall back on, and the only one for the first
// line, quotes out of the common shape, long lines and errors. The batch
// reading (table_batches.cpp) must split every line it takes as this does.

#include <cstddef>
#include <string>
#include <string_view>

namespace sparsify {

// Runs of these separate fields under the delimiter `blank_delimiter`, and
// surround fields under the others, but for the tab under tab: there each
// tab ends a field.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline constexpr char blank_delimiter = ' ';

// A blank around a field, under `delimiter`: a tab is none under tab, where
// every tab ends a field, so that "1\t\t3" has an empty field in the middle.
constexpr bool is_padding(char c, char delimiter) { return c == ' ' || (c == '\t' && delimiter != '\t'); }

// The start of a file saved as UTF-8 by some editors and spreadsheets.
inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

enum class split_status {
    field,             // a field was read
    line_end,          // no field is left (under `blank_delimiter` only)
    incomplete,        // the field may go on past the text
    open_quote,        // the line ends inside a quoted field
    text_after_quote,  // more than blanks follow a closing quote
};

struct field_split {
    split_status status;
    std::string_view text;  // unquoted: inside the quotes, blanks around it trimmed
    bool quoted = false;
    bool escaped = false;   // quoted, with "" inside it standing for "
    const char* next = nullptr;  // past the field's delimiter, or the end
    bool last = false;      // no delimiter ends it: the line ends with it
};

// Reads the field at `p` of a record whose text (no '\n' but inside
// quotes, no '\r' before its end) goes on to `end`, or past it when
// `line_ends` is false; a '\n' inside quotes is the field's text. Blanks around
// the field are not part of it. On `incomplete` nothing was read; on an
// error `next` is where the fault lies.
field_split split_field(const char* p, const char* end, bool line_ends, char delimiter);

// How far the search for a record's end came where a quote was still open
// at the end of the lines searched, as offsets from the record's start: the
// open field's start, and the first byte not yet searched for its closing
// quote. The next search of the same record, with more lines after it,
// goes on from there, so that a record longer than many reads is searched
// once over.
struct record_scan {
    bool open = false;
    std::size_t field = 0;
    std::size_t searched = 0;
};

// A record is a line, or lines whose breaks before the last lie inside
// quoted fields. Where the record whose fields start at `p` ends: the
// '\n' after its last field, among the lines up to `last` (a '\n'); or
// nullptr where a quote is still open at `last`, `scan` then telling how
// far the search came. `p` is where a field starts, a line's start or past
// a delimiter. An open `scan` is the last search of this record, over
// fewer of its lines.
const char* record_end(const char* p, const char* last, char delimiter, record_scan& scan);

// The field's text with every "" made one ".
std::string unquoted(const field_split& field);

// Whether the line text holds only spaces and tabs.
bool is_blank_line(std::string_view line);

}  // namespace sparsify
