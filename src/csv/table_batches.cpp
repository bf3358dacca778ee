// The batch reading of a table's lines (table_batches.hpp). The number path
// finds the fields of many lines 64 bytes at a time and lays them out as
// words in a view of the text (field_scan.hpp); its batch code converts
// their common numbers at once (vector_number.hpp), as for sparsify's
// rows. A line with as many fields as the first is then written from the
// batches, each field the batch code left going through the rules one by
// one (table_lines.cpp); any other line (a blank one, a short one, one
// with quotes out of the common shape) goes through the rules whole, which
// also tell what is wrong with it.

#include "csv/table_batches.hpp"

#include "base/assert.hpp"
#include "csv/values.hpp"
#include "io/column_index.hpp"
#include "numbers/padded_text.hpp"
#include "paths/batch_writer.hpp"
#include "paths/field_scan.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <vector>

namespace sparsify {
namespace {

// Fields are found for four lines at a time, and at least this many, 16
// batches, so that a table of few columns still fills whole batches and the
// start of a run (its marks of line breaks cleared, the search set up) is
// paid for once for many fields.
constexpr int min_fields_per_run = 16 * max_short_numbers;
// A run holds four lines of at most this many fields; a run of wider lines
// holds one: the lists of four (a position and a lane of the batch's
// results for each field, some 17 bytes) would take over 2 MB, more than
// the processor's caches hold beside the text. Such lines went through the
// rules once, ten times slower.
constexpr int max_fields_per_run = 32 * 1024;
// Past this many fields a line, some 70 MB of lists, the rules read the
// table, which hold nothing per field.
constexpr std::int64_t max_batch_line_fields = std::int64_t{1} << 22;
// Runs read with their zeros, before one tries again to drop them.
constexpr int zero_probe_runs = 64;

// The most a field written from a batch adds: " k:" with the longest index,
// and 32 bytes of a plain number's text, or a sign and a settled number's.
constexpr std::size_t max_plain_chars = 32;
constexpr std::size_t max_batch_entry_chars = max_index_chars + max_plain_chars;

struct batch_reading {
    table& t;
    const number_path& path;
    output_buffer& out;
    std::ptrdiff_t view_offset;  // from a byte of the text to its byte in the view
    bool settle;                 // the batch code's numbers are written as they are: at precision 6
    const plain_marks& plain;    // at `keep_text`, the plain numbers
    bool zeros_dropped = false;  // the zeros were dropped before the batch code (keep_fields)
};

const char* text_of(const char* view_byte, const batch_reading& reading) { return view_byte - reading.view_offset; }

// Converts the fields of `list` in batches where the numbers are written as
// the batch code writes them, and marks the line breaks, unless the search
// marked them.
void convert_fields(field_list& list, const batch_reading& reading, bool breaks_marked)
{
    for (int first = 0, batch = 0; first < list.count; first += max_short_numbers, ++batch) {
        const int count = std::min(max_short_numbers, list.count - first);
        const char** words = list.fields.data() + first;
        short_numbers& numbers = list.numbers[static_cast<std::size_t>(batch)];
        const auto room = static_cast<std::ptrdiff_t>(list.fields.size()) - first;
        bool converted = false;
        if (reading.settle) {
            converted = start_batch(words, count, room, numbers, reading.path);
        } else {
            clear_batch(numbers);
        }
        if (!converted && !breaks_marked) {
            for (int i = 0; i < count; ++i) numbers.breaks |= std::uint32_t{*words[i] == '\n'} << i;
        }
        list.breaks[static_cast<std::size_t>(first / 64)] |= std::uint64_t{numbers.breaks} << (first % 64);
    }
}

// The first line break among the fields from `i` on, or -1.
int next_break(const field_list& list, int i)
{
    for (int word = i / 64; word * 64 < list.count; ++word) {
        std::uint64_t bits = list.breaks[static_cast<std::size_t>(word)];
        if (word == i / 64) bits &= ~std::uint64_t{0} << (i % 64);
        if (bits != 0) return word * 64 + std::countr_zero(bits);
    }
    return -1;
}

// The fields that the batch code and the writer see where zeros are
// dropped: every field but the line breaks, the fields left out of the
// output and the zeros written `0` that the search marked, the label kept
// whatever it is; for each line of the first line's count of fields (any
// other goes through the rules). Only the fields left cost anything here.
// A zero of another form (`0.0`, `-0`, `0e5`, a quoted one, one whose end
// lies in the next window) is kept, and its writer leaves it out as
// before: what is dropped is only what is sure to be a zero. On a table of
// 80% zeros the batch code and the writer took 77% of a run, a zero costing
// nearly what a number did.
[[gnu::noinline]] void keep_fields(field_list& list, const table_schema& schema)
{
    const auto fields = static_cast<int>(schema.field_count);
    const auto label = static_cast<int>(schema.label);
    const std::uint8_t* const kinds = list.field_kinds.data();
    const char* const* const positions = list.fields.data();
    const std::uint64_t* const zeros = list.zero_lanes.data();
    const char** const kept = list.kept.data();
    std::int32_t* const kept_field = list.kept_field.data();
    list.kept_lines.clear();
    int count = 0;
    for (int first = 0;;) {
        const int line_end = next_break(list, first);
        if (line_end < 0) break;
        if (line_end - first == fields) {
            // The fields that are no `0`, and the label whatever it is,
            // each kept where its column is written (field_kinds).
            const int line_start = count;
            int label_at = 0;
            const int label_field = first + label;
            for (int word = first / 64; word * 64 < line_end; ++word) {
                std::uint64_t bits = ~zeros[word];
                if (word == first / 64) bits &= ~std::uint64_t{0} << (first % 64);
                if (word == line_end / 64) bits &= ~(~std::uint64_t{0} << (line_end % 64));
                if (word == label_field / 64) bits |= std::uint64_t{1} << (label_field % 64);
                for (; bits != 0; bits &= bits - 1) {
                    const int i = word * 64 + std::countr_zero(bits);
                    kept[count] = positions[i];
                    kept_field[count] = i;
                    label_at = i == label_field ? count : label_at;
                    count += kinds[i - first] != 0;
                }
            }
            list.kept_lines.push_back({line_start, count, label_at});
        }
        first = line_end + 1;
    }
    list.kept_count = count;
    list.fields_left = list.count - static_cast<int>(list.kept_lines.size()) - count;
}

// Converts the kept fields in batches, the numbers written as the batch
// code writes them.
void convert_kept_fields(field_list& list, const batch_reading& reading)
{
    for (int first = 0, batch = 0; first < list.kept_count; first += max_short_numbers, ++batch) {
        const int count = std::min(max_short_numbers, list.kept_count - first);
        const int spanned = list.kept_field[static_cast<std::size_t>(first + count - 1)] - list.kept_field[static_cast<std::size_t>(first)];
        const auto room = static_cast<std::ptrdiff_t>(list.kept.size()) - first;
        start_spanning_batch(list.kept.data() + first, count, spanned, room, list.kept_numbers[static_cast<std::size_t>(batch)], reading.path);
    }
}

// Field `k` of the list, which belongs to the line whose '\n' is field
// `line_end`, read by the rules.
field_split field_at(const field_list& list, int k, int line_end, const batch_reading& reading)
{
    const char* const start = text_of(list.fields[static_cast<std::size_t>(k)], reading);
    const char* end = text_of(list.fields[static_cast<std::size_t>(k) + 1], reading);
    if (k + 1 == line_end) {
        end -= end != start && end[-1] == '\r';
    } else if (reading.t.schema.delimiter != blank_delimiter) {
        --end;  // the delimiter
    }
    return split_field(start, end, true, reading.t.schema.delimiter);
}

// A field that `keep_text` writes as it stands from the batches: its length
// where the scan marked it a plain number of at most `max_plain_chars`
// bytes, 0 otherwise; and whether it is a zero. The scan leaves no view at
// `keep_text`: the positions are in the text.
struct plain_number {
    std::ptrdiff_t length;
    bool zero;
};

// The field at `view`, the next field or line break at `next`. Under a
// delimiter character the next field's position tells where it ends: the
// delimiter or the line's '\r' comes between; under blanks the first white
// space does, within the bytes a plain number may have (a control byte
// there ends no field, and its place holds no mark).
SPARSIFY_ALWAYS_INLINE plain_number read_plain(const char* view, const char* next, char delimiter, const plain_marks& marks)
{
    const bool blank_fields = delimiter == blank_delimiter;
    const char* end = next - (next[-1] == delimiter || next[-1] == '\r');
    if (blank_fields) {
        end = view + max_plain_chars + 1;
        for (std::size_t i = 0; i < max_plain_chars; i += 8) {
            if (const std::uint64_t spaces = blank_bytes(load8(view + i)); spaces != 0) {
                end = view + i + std::countr_zero(spaces) / 8;
                break;
            }
        }
    }
    const auto at = static_cast<std::size_t>(end - marks.view_start);
    const bool plain = (marks.plain[at / 64] >> (at % 64) & 1) != 0;
    if (!plain || end - view > static_cast<std::ptrdiff_t>(max_plain_chars)) return {0, false};
    return {end - view, (marks.zero[at / 64] >> (at % 64) & 1) != 0};
}

// Where the features of a run of lanes get their column numbers: each its
// own (`columns`, lane for lane, below 0 for none), or one after
// another from `first_column` on.
struct lane_columns {
    const std::int64_t* columns;
    std::int64_t first_column;
};

// Writes the features among lanes [lane, stop) of a batch from the first
// on, up to the first that the batch code left; returns that lane, or
// `stop`. The lanes' view positions are at `views`, lane for lane. With
// `numbered`, the columns follow one another from lane 0's, and every lane
// is a feature. Everything it reads stays in registers: a byte written
// through `text` could alias anything in memory.
template <bool keep, bool numbered>
int write_settled_features(const short_numbers& numbers, int lane, int stop, lane_columns where, const char* const* views,
                           const batch_reading& reading, char*& text)
{
    // At `keep_text` the positions are in the text itself: no offset to
    // hold in a register beside the marks (a register fewer than the loop
    // needs kept two values in memory, reloaded on every lane).
    SPARSIFY_ASSERT(!keep || reading.view_offset == 0);
    const plain_marks marks = reading.plain;
    const char delimiter = reading.t.schema.delimiter;
    const std::uint32_t settled = numbers.settled;
    const std::uint32_t negative = numbers.negative;
    const std::ptrdiff_t zeros_kept = reading.t.schema.keep_zeros;
    char* out = text;
    for (; lane < stop; ++lane) {
        std::int64_t column;
        if constexpr (numbered) {
            column = where.first_column + lane;
        } else {
            column = where.columns[lane];
            if (column < 0) continue;
        }
        // A zero is written, then taken back by arithmetic: a branch on the
        // zeros, which come at random, would be mispredicted (and GCC makes
        // a conditional choice of pointers a branch).
        char* const entry = out;
        std::ptrdiff_t zero;
        if constexpr (keep) {
            const plain_number number = read_plain(views[lane], views[lane + 1], delimiter, marks);
            if (number.length == 0) break;
            out = feature_index_text(out, column);
            std::memcpy(out, views[lane], max_plain_chars);
            out += number.length;
            zero = number.zero;
        } else {
            if ((settled >> lane & 1) == 0) break;
            out = write_settled_number(numbers, negative, lane, feature_index_text(out, column));
            zero = settled_zero(numbers, lane);
        }
        const std::ptrdiff_t kept = zeros_kept | (zero ^ 1);
        out = entry + ((out - entry) & -kept);
    }
    text = out;
    return lane;
}

// Writes the features among the fields [from, to) of the line whose fields
// are [first, line_end) of the list, batch by batch, so that the room is
// reserved and the masks are read once for all of a batch's lanes. The
// columns are `where.columns` from field `first` on, or follow one another
// from `where.first_column` at field `from`.
bool write_features(const field_list& list, int from, int to, int first, int line_end, lane_columns where, const batch_reading& reading,
                    char*& text, result& failure)
{
    table& t = reading.t;
    const bool keep = reading.plain.plain != nullptr;  // keep_text, with the scan's marks
    const bool numbered = where.columns == nullptr;
    const bool vector_runs = numbered && !keep && reading.path.write_nonzero != nullptr;  // the path's writer drops the zeros
    for (int k = from; k < to;) {
        const int batch = k / max_short_numbers;
        const int base = batch * max_short_numbers;
        const short_numbers& numbers = list.numbers[static_cast<std::size_t>(batch)];
        const int stop = std::min(to, base + max_short_numbers) - base;
        // Lane by lane from the batch's first.
        const lane_columns lanes = numbered ? lane_columns{nullptr, where.first_column + base - from} : lane_columns{where.columns - first + base, 0};
        const char* const* const views = list.fields.data() + base;
        for (int lane = k - base; lane < stop;) {
            text = reserve(reading.out, text, max_batch_entry_chars * static_cast<std::size_t>(stop - lane) + write_settled_slack);
            // The path's vector writer takes the settled numbers' runs where
            // it can (their indices in the table, their text the batch's).
            const int run_end = std::min(stop, lane + std::countr_zero(~(numbers.settled >> lane)));
            // The vector writers' index table gives value number 0 no text:
            // a run from feature 0 (--index-base=0) is written lane by lane.
            if (vector_runs && run_end > lane && lanes.first_column + lane > 0 && vector_run_fits(reading.path, lanes.first_column + lane, run_end - lane)) {
                text = write_vector_run(reading.path, numbers, lane, run_end, lanes.first_column + lane, !t.schema.keep_zeros, text).text;
                lane = run_end;
            } else {
                const auto write = [&](auto keep_text, auto numbered_lanes) {
                    return write_settled_features<decltype(keep_text)::value, decltype(numbered_lanes)::value>(numbers, lane, stop, lanes, views,
                                                                                                               reading, text);
                };
                using yes = std::true_type;
                using no = std::false_type;
                lane = keep ? (numbered ? write(yes{}, yes{}) : write(yes{}, no{})) : (numbered ? write(no{}, yes{}) : write(no{}, no{}));
            }
            if (lane == stop) break;
            // A feature the batch code left goes through the rules.
            const std::int64_t column = numbered ? lanes.first_column + lane : lanes.columns[lane];
            failure = write_feature(field_at(list, base + lane, line_end, reading), base + lane - first, column, t, text, &reading.out);
            if (failure.error != error_code::none) return false;
            ++lane;
        }
        k = base + stop;
    }
    return true;
}

// The weight and the query id after the label, by the rules: the batches
// mark their columns as left out.
[[gnu::noinline]] bool write_weight_and_qid(const field_list& list, int first, int line_end, const batch_reading& reading, char*& text,
                                            result& failure)
{
    table& t = reading.t;
    if (t.schema.weight >= 0) {
        const int field = first + static_cast<int>(t.schema.weight);
        failure = write_weight(field_at(list, field, line_end, reading), t.schema.weight, t, text, &reading.out);
        if (failure.error != error_code::none) return false;
    }
    if (t.schema.qid >= 0) {
        const int field = first + static_cast<int>(t.schema.qid);
        failure = write_qid(field_at(list, field, line_end, reading), t.schema.qid, t, text, &reading.out);
        if (failure.error != error_code::none) return false;
    }
    return true;
}

// The categorical columns' entries after the features, by the rules: the
// batches mark their columns as left out.
bool write_line_categories(const field_list& list, int first, int line_end, const batch_reading& reading, char*& text, result& failure)
{
    table& t = reading.t;
    t.state.line_categories.clear();
    for (const std::int64_t field : t.schema.categorical)
        if (!take_category(field_at(list, first + static_cast<int>(field), line_end, reading), field, t, &reading.out, failure)) return false;
    write_categories(t, text, reading.out);
    return true;
}

// Notes which numeric columns keep to whole numbers, under a feature map:
// the batches read the numbers without their text's shape. Each column is
// read until it holds one that is not whole.
void note_line_integers(const field_list& list, int first, int line_end, const batch_reading& reading)
{
    table& t = reading.t;
    for (std::int64_t field = 0; field < t.schema.field_count; ++field) {
        if (t.state.integral[static_cast<std::size_t>(field)] == 0 || column_of(t.schema, field) < 0) continue;
        const field_split split = field_at(list, first + static_cast<int>(field), line_end, reading);
        if (!split.escaped && is_missing(split.text)) continue;
        note_integral(split, field, t);
    }
}

// What a line has after its features (schema.after_features), out of line:
// the common line tests one flag.
[[gnu::noinline]] bool write_after_features(const field_list& list, int first, int line_end, const batch_reading& reading, char*& text,
                                            result& failure)
{
    if (!reading.t.schema.categorical.empty() && !write_line_categories(list, first, line_end, reading, text, failure)) return false;
    if (reading.t.schema.track_integers) note_line_integers(list, first, line_end, reading);
    return true;
}

// Writes the line whose fields are [first, line_end) of the list, each as
// the batch code settled it or by the rules.
// What write_fields did: failed, or wrote the line, with a feature or
// without (for the report, in a register: no store per line).
enum written_line : int { line_failed = 0, line_written = 1, featured_line = 3 };

template <bool seek>
written_line write_fields(const field_list& list, int first, int line_end, const batch_reading& reading, char*& text, result& failure)
{
    table& t = reading.t;
    const bool keep = reading.plain.plain != nullptr;  // keep_text, with the scan's marks
    const int label = first + static_cast<int>(t.schema.label);
    const short_numbers& label_numbers = list.numbers[static_cast<std::size_t>(label / max_short_numbers)];
    const int label_lane = label % max_short_numbers;
    const char* const label_view = list.fields[static_cast<std::size_t>(label)];
    const plain_number plain_label = keep && t.state.classes == nullptr
                                         ? read_plain(label_view, list.fields[static_cast<std::size_t>(label) + 1], t.schema.delimiter, reading.plain)
                                         : plain_number{0, false};
    if (plain_label.length != 0) {
        text = reserve(reading.out, text, max_batch_entry_chars);
        std::memcpy(text, label_view - reading.view_offset, max_plain_chars);
        text += plain_label.length;
    } else if (t.state.classes == nullptr && !keep && (label_numbers.settled >> label_lane & 1) != 0) {
        text = reserve(reading.out, text, max_batch_entry_chars);
        text = write_settled_number(label_numbers, label_numbers.negative, label_lane, text);
    } else if (failure = write_label(field_at(list, label, line_end, reading), t.schema.label, t, text, &reading.out);
               failure.error != error_code::none || t.state.label_missing) {
        // A missing label to leave out: the rules check the line.
        return line_failed;
    }
    if (t.schema.weight >= 0 || t.schema.qid >= 0) [[unlikely]] {
        if (!write_weight_and_qid(list, first, line_end, reading, text, failure)) return line_failed;
    }
    // Without columns left out, the features before the label and those
    // after it each have their columns one after another. The room for the
    // whole line is reserved: nothing moves the text before its end.
    const char* const features = text;
    if (t.schema.numbered) {
        const std::int64_t base = t.schema.index_base;
        if (!write_features(list, first, label, first, line_end, {nullptr, base}, reading, text, failure)) return line_failed;
        if (!write_features(list, label + 1, line_end, first, line_end, {nullptr, label - first + base}, reading, text, failure)) return line_failed;
    } else if (!write_features(list, first, line_end, first, line_end, {t.schema.columns.data(), 0}, reading, text, failure)) {
        return line_failed;
    }
    if (t.schema.after_features) [[unlikely]] {
        if (!write_after_features(list, first, line_end, reading, text, failure)) return line_failed;
    }
    bool featured = false;
    if constexpr (seek) featured = text != features;
    (void)features;
    text = reserve(reading.out, text, 1);
    *text++ = '\n';
    return featured ? featured_line : line_written;
}

// The kept features of `line` at `keep_text`: each plain number as it
// stands, any other field by the rules. A zero of another form than `0`
// (`-0`, `0.00`) is written, then taken back, as write_settled_features
// does.
bool write_kept_plain(const field_list& list, int first, int line_end, const field_list::kept_line& line, const batch_reading& reading, char*& text,
                      result& failure)
{
    table& t = reading.t;
    const std::int64_t* const columns = list.columns.data() - first;
    const std::int32_t* const kept_field = list.kept_field.data();
    const char* const* const positions = list.fields.data();
    const plain_marks marks = reading.plain;
    const char delimiter = t.schema.delimiter;
    const std::size_t batch_room = max_batch_entry_chars * max_short_numbers;
    for (int k = line.start; k < line.end;) {
        // Room for a batch's worth at a time, as write_features takes it.
        text = reserve(reading.out, text, batch_room);
        const int stop = std::min(line.end, k + max_short_numbers);
        char* out = text;
        std::int64_t column = 0;
        int field = 0;
        plain_number number{0, false};
        for (; k < stop; ++k) {
            field = kept_field[k];
            column = columns[field];
            if (column < 0) continue;  // the label
            number = read_plain(positions[field], positions[field + 1], delimiter, marks);
            if (number.length == 0) break;
            char* const entry = out;
            out = feature_index_text(out, column);
            std::memcpy(out, positions[field], max_plain_chars);
            out += number.length;
            out = entry + ((out - entry) & -static_cast<std::ptrdiff_t>(!number.zero));
        }
        text = out;
        if (k == stop) continue;
        failure = write_feature(field_at(list, field, line_end, reading), field - first, column, t, text, &reading.out);
        if (failure.error != error_code::none) return false;
        ++k;
    }
    return true;
}

// write_fields where the zeros were dropped before the batch code: the
// label and the features are the kept fields of `line`, each with the
// column of its place in the line.
template <bool seek>
written_line write_kept_fields(const field_list& list, int first, int line_end, const field_list::kept_line& line, const batch_reading& reading,
                               char*& text, result& failure)
{
    table& t = reading.t;
    const bool keep = reading.plain.plain != nullptr;  // keep_text, with the scan's marks
    const int label = first + static_cast<int>(t.schema.label);
    const short_numbers& label_numbers = list.kept_numbers[static_cast<std::size_t>(line.label / max_short_numbers)];
    const int label_lane = line.label % max_short_numbers;
    const char* const label_text = list.fields[static_cast<std::size_t>(label)];
    const plain_number plain_label = keep && t.state.classes == nullptr
                                         ? read_plain(label_text, list.fields[static_cast<std::size_t>(label) + 1], t.schema.delimiter, reading.plain)
                                         : plain_number{0, false};
    if (plain_label.length != 0) {
        text = reserve(reading.out, text, max_batch_entry_chars);
        std::memcpy(text, label_text, max_plain_chars);
        text += plain_label.length;
    } else if (t.state.classes == nullptr && !keep && (label_numbers.settled >> label_lane & 1) != 0) {
        text = reserve(reading.out, text, max_batch_entry_chars);
        text = write_settled_number(label_numbers, label_numbers.negative, label_lane, text);
    } else if (failure = write_label(field_at(list, label, line_end, reading), t.schema.label, t, text, &reading.out);
               failure.error != error_code::none || t.state.label_missing) {
        return line_failed;
    }
    if (t.schema.weight >= 0 || t.schema.qid >= 0) [[unlikely]] {
        if (!write_weight_and_qid(list, first, line_end, reading, text, failure)) return line_failed;
    }
    const char* const features = text;
    // Copies in registers: a byte written through `text` could alias
    // anything in memory.
    const std::int64_t* const columns = list.columns.data() - first;
    const std::int32_t* const kept_field = list.kept_field.data();
    if (keep) {
        if (!write_kept_plain(list, first, line_end, line, reading, text, failure)) return line_failed;
    }
    for (int k = keep ? line.end : line.start; k < line.end;) {
        const int batch = k / max_short_numbers;
        const int base = batch * max_short_numbers;
        const short_numbers& numbers = list.kept_numbers[static_cast<std::size_t>(batch)];
        const int stop = std::min(line.end, base + max_short_numbers) - base;
        int lane = k - base;
        text = reserve(reading.out, text, max_batch_entry_chars * static_cast<std::size_t>(stop - lane));
        const std::uint32_t settled = numbers.settled;
        const std::uint32_t negative = numbers.negative;
        const std::int32_t* const fields = kept_field + base;
        char* out = text;
        std::int64_t column = 0;
        for (; lane < stop; ++lane) {
            column = columns[fields[lane]];
            if (column < 0) continue;  // the label
            if ((settled >> lane & 1) == 0) break;
            // A zero of another form than `0` is written, then taken back
            // by arithmetic, as write_settled_features does.
            char* const entry = out;
            out = write_settled_number(numbers, negative, lane, feature_index_text(out, column));
            out = entry + ((out - entry) & -(settled_zero(numbers, lane) ^ 1));
        }
        text = out;
        if (lane == stop) {
            k = base + stop;
            continue;
        }
        // A feature the batch code left goes through the rules.
        const int field = fields[lane];
        failure = write_feature(field_at(list, field, line_end, reading), field - first, column, t, text, &reading.out);
        if (failure.error != error_code::none) return line_failed;
        k = base + lane + 1;
    }
    if (t.schema.after_features) [[unlikely]] {
        if (!write_after_features(list, first, line_end, reading, text, failure)) return line_failed;
    }
    bool featured = false;
    if constexpr (seek) featured = text != features;
    (void)features;
    text = reserve(reading.out, text, 1);
    *text++ = '\n';
    return featured ? featured_line : line_written;
}

// The line's fields written, from the kept fields where there are any.
template <bool seek>
written_line write_line_fields(const field_list& list, int first, int line_end, const field_list::kept_line* kept, const batch_reading& reading,
                               char*& text, result& failure)
{
    if (kept != nullptr) return write_kept_fields<seek>(list, first, line_end, *kept, reading, text, failure);
    return write_fields<seek>(list, first, line_end, reading, text, failure);
}

// write_fields for a line whose output may outgrow the output buffer: it
// is written whole into the list's own room first, and copied into the
// output once sound; the copy may go out in pieces. Out of line: only a
// line of tens of thousands of fields comes here.
template <bool seek>
[[gnu::noinline]] written_line write_wide_line(field_list& list, int first, int line_end, const field_list::kept_line* kept, std::size_t room,
                                               const batch_reading& reading, char*& text, result& failure)
{
    if (list.wide_size < room) {
        list.wide_text.reset(new char[room]);
        list.wide_size = room;
    }
    // The room of the whole line is the line's own: nothing of it is handed
    // to the stream from here.
    output_buffer line_out{list.wide_text.get(), list.wide_text.get() + room, reading.out.stream};
    const batch_reading line_reading{reading.t, reading.path, line_out, reading.view_offset, reading.settle, reading.plain, reading.zeros_dropped};
    char* line_text = line_out.begin;
    const written_line written = write_line_fields<seek>(list, first, line_end, kept, line_reading, line_text, failure);
    SPARSIFY_ASSERT(line_out.whole == line_out.begin && line_text <= line_out.end);
    if (written == line_failed) return written;
    const std::size_t chunk = static_cast<std::size_t>(reading.out.end - reading.out.begin) / 2;
    for (const char* from = line_out.begin; from != line_text;) {
        const std::size_t size = std::min(chunk, static_cast<std::size_t>(line_text - from));
        text = reserve(reading.out, text, size);
        std::memcpy(text, from, size);
        text += size;
        from += size;
    }
    return written;
}

// Converts the line [p, end), `*end` being its '\n', by the rules.
result write_by_rules(const char* p, const char* end, table& t, char*& text, output_buffer& out)
{
    end -= end != p && end[-1] == '\r';
    const std::string_view line(p, static_cast<std::size_t>(end - p));
    if (is_blank_line(line)) return {};
    return write_table_line(line, t, text, out);
}

}  // namespace

void trim_open_quote(result& failure)
{
    if (failure.error != error_code::open_quote) return;
    const std::size_t line_break = failure.text.find('\n');
    if (line_break == failure.text.npos) return;
    failure.text.resize(line_break - (line_break != 0 && failure.text[line_break - 1] == '\r'));
}

std::size_t line_breaks(const char* p, const char* end) { return static_cast<std::size_t>(std::count(p, end, '\n')); }

result write_record(const char* p, const char*& line_end, const char* last, table& t, char*& text, output_buffer& out)
{
    result outcome = write_by_rules(p, line_end, t, text, out);
    // Only a line that fails, with a quote in it, may start a record that
    // goes on over the lines after it: the common lines pay nothing.
    if (outcome.error == error_code::none || std::memchr(p, '"', static_cast<std::size_t>(line_end - p)) == nullptr) return outcome;
    return write_long_record(p, line_end, last, t, text, out, outcome);
}

[[gnu::noinline]] result write_long_record(const char* p, const char*& line_end, const char* last, table& t, char*& text, output_buffer& out,
                                           result line_failure)
{
    // A record held is the first one handed on next, with more lines: its
    // search goes on where it stopped.
    record_scan other;
    record_scan& scan = p == t.state.lines_start ? t.state.held_scan : other;
    const char* const end = record_end(p, last, t.schema.delimiter, scan);
    if (end == nullptr && t.state.input_ends) scan = {};
    if (end == line_end) return line_failure;
    // The line wrote a part of itself, or nothing: the record is written
    // anew.
    text = drop_unfinished_line(out, text);
    if (end == nullptr && !t.state.input_ends) {
        // Held whole until the lines that close it are read.
        --t.state.line;
        t.state.held = p;
        line_end = last;
        return {};
    }
    // A quote open to the input's end: the rest is the record, and its
    // fault the message's, quoted to its first line's end.
    const char* const record_last = end != nullptr ? end : last;
    result outcome = write_by_rules(p, record_last, t, text, out);
    trim_open_quote(outcome);
    if (outcome.error != error_code::none) return outcome;
    t.state.line += line_breaks(p, record_last);
    line_end = record_last;
    return {};
}

namespace {

// Converts the lines [p, last] by the rules alone.
result convert_by_rules(const char* p, const char* last, table& t, char*& text, output_buffer& out)
{
    while (p <= last) {
        const char* line_end = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last + 1 - p)));
        ++t.state.line;
        if (result outcome = write_record(p, line_end, last, t, text, out); outcome.error != error_code::none) return outcome;
        p = line_end + 1;
    }
    return {};
}

// After the batches failed on the line `line`: whether the rules pass it,
// or else its first fault in reading order by the rules, in `failure`.
// The batches take the label first: a class name it added is taken back.
// Under the tab delimiter a blank line can have the first line's count of
// fields, all blank, and fails at its label, the first thing written,
// before any text: the rules skip it. Out of line, to keep the loop over the
// lines small.
[[gnu::noinline]] bool passes_by_rules(std::string_view line, std::size_t classes_before, std::size_t categories_before, table& t,
                                       result& failure)
{
    take_back_classes(t, classes_before);
    // The batches' missing label is the rules' to find again, on a line
    // that is not blank.
    t.state.label_missing = false;
    take_back_categories(t, categories_before);
    if (is_blank_line(line)) {
        failure = {};
        return true;
    }
    if (result first_fault = check_line(line, t); first_fault.error != error_code::none) {
        failure = std::move(first_fault);
    } else if (t.state.label_missing) {
        // Sound but for its label, under drop_missing_labels: nothing of it
        // was written, the label coming first.
        ++t.state.report->dropped;
        t.state.label_missing = false;
        failure = {};
        return true;
    }
    return false;
}

// Writes the lines whose fields the list holds whole, or the first of them
// up to one that the batches fail on and the rules pass; returns where the
// first line it leaves starts, or fails.
// With `seek`, each line is also asked whether it has a feature, which
// the report needs until one has: that version runs apart, out of line, so
// that the lines after the first feature go through the one without.
template <bool seek>
bool write_list(field_list& list, const char*& line_start, bool quoted_breaks, const batch_reading& reading, char*& text,
                result& failure)
{
    table& t = reading.t;
    const auto fields = static_cast<int>(t.schema.field_count);
    // For the report, at no cost per line: the lines written here are the
    // lines counted less those the rules took (which count their own) and a
    // failing one; and whether one has a feature.
    const std::uint64_t lines_before = t.state.line;
    std::uint64_t by_rules = 0;
    bool featured = false;
    // A record's breaks inside quotes count as lines once it is read, for a
    // message names its first line; they are no records.
    std::uint64_t inner_breaks = 0;
    const auto count_inner = [&](const char* from, const char* to) {
        const std::size_t breaks = line_breaks(from, to);
        t.state.line += breaks;
        inner_breaks += breaks;
    };
    const auto report = [&](bool outcome, std::uint64_t unwritten) {
        t.state.records += t.state.line - lines_before - by_rules - unwritten - inner_breaks;
        t.state.featured |= featured;
        return outcome;
    };
    // Where the zeros were dropped, each line of the first line's count of
    // fields has its kept fields, in order.
    const bool zeros_dropped = reading.zeros_dropped;
    std::size_t kept_line = 0;
    for (int first = 0;;) {
        const int line_end = next_break(list, first);
        if (line_end < 0) return report(true, 0);
        const field_list::kept_line* const kept =
            zeros_dropped && line_end - first == fields ? &list.kept_lines[kept_line++] : nullptr;
        const char* const end = text_of(list.fields[static_cast<std::size_t>(line_end)], reading);
        ++t.state.line;
        // A line of a single field may be a blank one; one that ends in a
        // delimiter has an empty field more than the list shows.
        const char* const text_end = end - (end != line_start && end[-1] == '\r');
        // The room for the line's output, taken before it starts, so that a
        // failure leaves no part of it handed over; a line that could need
        // more than the buffer holds goes through the rules, which check it
        // first.
        const std::size_t room = line_room(t.schema, static_cast<std::size_t>(end - line_start));
        const bool common = line_end - first == fields && fields > 1 && text_end != line_start && text_end[-1] != t.schema.delimiter;
        if (common) {
            const std::size_t classes_before = t.state.classes != nullptr ? t.state.classes->size() : 0;
            const std::size_t categories_before = t.state.categories.size();
            written_line written;
            if (room <= static_cast<std::size_t>(reading.out.end - reading.out.begin)) [[likely]] {
                text = reserve(reading.out, text, room);
                written = write_line_fields<seek>(list, first, line_end, kept, reading, text, failure);
            } else {
                written = write_wide_line<seek>(list, first, line_end, kept, room, reading, text, failure);
            }
            featured |= written == featured_line;
            if (written == line_failed) {
                // A line the rules pass ends the run here, and the next run
                // starts after it.
                const bool passes = passes_by_rules({line_start, static_cast<std::size_t>(text_end - line_start)}, classes_before, categories_before, t,
                                                    failure);
                if (passes) {
                    if (quoted_breaks) count_inner(line_start, end);
                    line_start = end + 1;
                }
                return report(passes, 1);
            }
        } else {
            ++by_rules;
            if (failure = write_by_rules(line_start, end, t, text, reading.out); failure.error != error_code::none) return report(false, 0);
        }
        if (quoted_breaks) [[unlikely]] count_inner(line_start, end);
        line_start = end + 1;
        first = line_end + 1;
    }
}

[[gnu::noinline, gnu::cold]] bool seek_feature(field_list& list, const char*& line_start, bool quoted_breaks, const batch_reading& reading,
                                               char*& text, result& failure)
{
    return write_list<true>(list, line_start, quoted_breaks, reading, text, failure);
}

}  // namespace

std::size_t min_table_output() { return max_batch_entry_chars; }

std::size_t line_room(const table_schema& schema, std::size_t line_size)
{
    return static_cast<std::size_t>(schema.field_count) * max_entry_chars(0) + line_size + max_batch_entry_chars;
}

std::size_t max_table_output(std::size_t block) { return block + max_fields_per_run * max_entry_chars(0); }

result convert_table_lines(const char* p, const char* last, table& t, field_list& list, const number_path& path, table_reading reading_mode,
                           char*& text, output_buffer& out)
{
    if (reading_mode == table_reading::rules_alone || t.schema.field_count > max_batch_line_fields) return convert_by_rules(p, last, t, text, out);
    const auto size = static_cast<std::size_t>(last + 1 - p);
    if (t.state.view.size() < size + line_padding) t.state.view.resize(size + line_padding);
    // At keep_text the scan marks the plain numbers, which are written as
    // they stand without the batch code (the point must be a '.'). The
    // marks cost less than the view and the batch code telling the numbers
    // apart: through the view, with each settled field copied as it stands,
    // keep ran at 261 MB/s on the benchmark's mixed table against 342 with
    // the marks, 246 against 258 on an integer table, and at 56 when each
    // field went through the rules.
    const bool mark_plain = t.schema.precision == keep_text && t.schema.point == '.';
    if (mark_plain && list.plain.size() < size / 64 + 3) {
        list.plain.resize(size / 64 + 3);
        list.zero.resize(size / 64 + 3);
    }
    const int line_fields = static_cast<int>(t.schema.field_count) + 1;  // and the '\n'
    list.per_run = line_fields > max_fields_per_run ? line_fields : std::max(min_fields_per_run, 4 * line_fields);
    const auto room = static_cast<std::size_t>(word_room(list.per_run));
    if (list.fields.size() < room) {
        list.fields.resize(room);
        list.numbers.resize(room / max_short_numbers + 1);
        list.breaks.resize(room / 64 + 1);
    }
    // At precision 6 the zeros written `0` are dropped before the batch
    // code: only the other fields are converted and written.
    const bool drop_zeros = (t.schema.precision == 6 || mark_plain) && !t.schema.keep_zeros;
    if (drop_zeros && list.kept.size() < room) {
        list.kept.resize(room);
        list.kept_field.resize(room);
        list.kept_numbers.resize(room / max_short_numbers + 1);
        list.zero_lanes.resize(room / 64 + 1);
    }
    if (drop_zeros && list.columns.size() != static_cast<std::size_t>(t.schema.field_count) + 1) {
        list.columns.resize(static_cast<std::size_t>(t.schema.field_count) + 1);
        // As many as a run has positions: a line of too many fields has
        // kinds past its count, all 0.
        list.field_kinds.assign(std::max(room, list.columns.size()), 0);
        for (std::int64_t field = 0; field < t.schema.field_count; ++field) {
            const std::int64_t column = column_of(t.schema, field);
            list.columns[static_cast<std::size_t>(field)] = column;
            list.field_kinds[static_cast<std::size_t>(field)] = field == t.schema.label || column >= 0;
        }
        list.columns.back() = -1;
    }
    // The view, where there is one, at the text's own offsets; at keep_text
    // the positions are in the text.
    char* const view = mark_plain ? const_cast<char*>(p) : t.state.view.data();
    list.marks = {p, mark_plain ? list.plain.data() : nullptr, list.zero.data(), {}, list.breaks.data(), 0};
    batch_reading reading{t, path, out, view - p, t.schema.precision == 6, list.marks, false};

    zero_lanes lanes{list.zero_lanes.data(), list.breaks.data(), 0};
    const char* line_start = p;
    while (line_start <= last) {
        // Dropping the zeros pays where they are many: on a table of 30%
        // zeros it ran as fast as without, on one of 1% it took 1.3 times
        // as long. A run that drops them tells whether the next should; one
        // that does not tries again after `zero_probe_runs`.
        reading.zeros_dropped = drop_zeros && (list.dropping_zeros || --list.runs_to_probe <= 0);
        field_scan scan{line_start, view + (line_start - p), t.schema.delimiter, 1, 0, nullptr, mark_plain ? &list.marks : nullptr,
                        t.schema.point == ','};
        scan.zeros = reading.zeros_dropped ? &lanes : nullptr;
        list.marks.carries[0] = list.marks.carries[1] = list.marks.carries[2] = list.marks.carries[3] = 0;
        list.count = 0;
        std::fill(list.breaks.begin(), list.breaks.end(), 0);
        if (reading.zeros_dropped) std::fill(list.zero_lanes.begin(), list.zero_lanes.end(), 0);
        while (list.count < list.per_run && scan.window <= last && scan.irregular == nullptr) {
            list.marks.lane = lanes.lane = list.count;
            list.count += find_batch_fields(path, scan, last, list.fields.data() + list.count,
                                            static_cast<std::ptrdiff_t>(list.fields.size()) - list.count, list.per_run - list.count);
        }
        if (reading.zeros_dropped) {
            keep_fields(list, t.schema);
            list.dropping_zeros = list.fields_left * 5 >= list.count * 2;
            if (!list.dropping_zeros) list.runs_to_probe = zero_probe_runs;
            if (!mark_plain) convert_kept_fields(list, reading);
        } else {
            convert_fields(list, reading, mark_plain);
        }
        const char* const run_start = line_start;
        result failure;
        const bool written = t.state.featured ? write_list<false>(list, line_start, scan.quoted_breaks, reading, text, failure)
                                              : seek_feature(list, line_start, scan.quoted_breaks, reading, text, failure);
        if (!written) return failure;
        if (scan.irregular != nullptr) break;
        if (line_start == run_start) {
            // A line of more fields than a run holds.
            const char* line_end = static_cast<const char*>(std::memchr(line_start, '\n', static_cast<std::size_t>(last + 1 - line_start)));
            ++t.state.line;
            if (result outcome = write_record(line_start, line_end, last, t, text, out); outcome.error != error_code::none) return outcome;
            line_start = line_end + 1;
        }
    }
    return convert_by_rules(line_start, last, t, text, out);
}

}  // namespace sparsify
