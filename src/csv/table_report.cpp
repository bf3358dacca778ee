// The report of a conversion (table_report.hpp).

#include "csv/table_report.hpp"

#include "csv/fields.hpp"
#include "csv/values.hpp"

#include <cstring>
#include <string>

namespace sparsify {
namespace {

// As many records as this, counting from 0 or 1 in a nameless column 1,
// make it a row index; fewer records than `least_records` tell nothing.
constexpr std::int64_t checked_records = 100;
constexpr std::int64_t least_records = 3;
// Featureless records as many as this, and none with a feature, are
// worth a warning: a smaller table may be a test of its own.
constexpr std::uint64_t featureless_records = 1000;
// Records as many as this, each with a class of its own.
constexpr std::uint64_t class_records = 100;

// Takes column 1's text of the next record.
void take_index(const field_split& field, table& t)
{
    auto& check = t.state.row_index;
    const std::string text = unquoted(field);
    if (check.checked == 0 && (text == "0" || text == "1")) check.start = text[0] - '0';
    check.counts = text == std::to_string(check.start + check.checked);
    ++check.checked;
    check.active = check.counts && check.checked < checked_records;
}

}  // namespace

void start_report(table& t, bool header)
{
    t.state.records = 0;
    t.state.featured = false;
    auto& check = t.state.row_index;
    check = {};
    // A feature or the label: the query id's and the weight's columns are
    // read as what they are.
    const std::int64_t first = t.schema.field_count > 0 ? column_of(t.schema, 0) : skipped_field;
    check.active = header && !t.schema.names.empty() && t.schema.names[0].empty() && (first > 0 || first == label_field);
    check.counts = check.active;
}

void check_row_index(const char* p, const char* last, char comment, table& t)
{
    while (t.state.row_index.active && p <= last) {
        auto line_end = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last + 1 - p)));
        // A record whose quoted field holds line breaks is one record over
        // its lines. One that goes on past `last` is handed on again with
        // the lines after it, and checked then.
        if (std::memchr(p, '"', static_cast<std::size_t>(line_end - p)) != nullptr) {
            record_scan scan;
            line_end = record_end(p, last, t.schema.delimiter, scan);
            if (line_end == nullptr) return;
        }
        const char* end = line_end - (line_end != p && line_end[-1] == '\r');
        const std::string_view line(p, static_cast<std::size_t>(end - p));
        p = line_end + 1;
        if (is_blank_line(line)) continue;
        if (comment != 0) {
            const std::size_t first = line.find_first_not_of(" \t");
            if (line[first] == comment) continue;
        }
        const field_split field = split_field(line.data(), end, true, t.schema.delimiter);
        if (field.status != split_status::field) {
            // The line fails, and so the run.
            t.state.row_index = {};
            return;
        }
        take_index(field, t);
    }
}

void check_row_index_piece(const char* p, const char* end, bool line_ends, table& t)
{
    auto& check = t.state.row_index;
    // A line in pieces has its label first: blanks before it are no field.
    while (p != end && is_blank(*p)) ++p;
    check.pending = false;
    if (p == end) {
        check.pending = !line_ends;  // a blank line, when it ends so
        return;
    }
    const field_split field = split_field(p, end, line_ends, t.schema.delimiter);
    if (field.status == split_status::incomplete) {
        check.pending = true;
        return;
    }
    if (field.status != split_status::field) {
        check = {};
        return;
    }
    take_index(field, t);
}

void finish_report(table& t, std::size_t classes_before)
{
    csv_report& report = *t.state.report;
    report.records = t.state.records;
    if (t.state.numbered_header != 0) {
        csv_warning warning;
        warning.code = warning_code::numbered_header;
        warning.line = t.state.numbered_header_line;
        warning.count = t.state.numbered_header;
        report.warnings.push_back(warning);
    }
    const auto& check = t.state.row_index;
    if (check.counts && check.checked >= least_records) {
        csv_warning warning;
        warning.code = warning_code::row_index;
        warning.column = 1;
        warning.count = check.checked;
        warning.start = check.start;
        warning.label = column_of(t.schema, 0) == label_field;
        report.warnings.push_back(warning);
    }
    if (t.state.records >= featureless_records && !t.state.featured) {
        csv_warning warning;
        warning.code = warning_code::no_features;
        warning.count = static_cast<std::int64_t>(t.state.records);
        report.warnings.push_back(warning);
    }
    // True and False numbered as they come are no 1 and 0: a learner
    // reads the first class seen as class 0.
    if (t.state.classes != nullptr) {
        const std::vector<std::string>& classes = *t.state.classes;
        for (std::size_t number = 0; number < classes.size(); ++number) {
            const int value = boolean_value(classes[number]);
            if (value < 0 || static_cast<std::size_t>(value) == number) continue;
            csv_warning warning;
            warning.code = warning_code::boolean_class;
            warning.count = static_cast<std::int64_t>(number);
            warning.text = classes[number];
            report.warnings.push_back(warning);
            break;
        }
    }
    if (t.state.classes != nullptr && t.state.records >= class_records && t.state.classes->size() - classes_before == t.state.records) {
        csv_warning warning;
        warning.code = warning_code::class_per_record;
        warning.count = static_cast<std::int64_t>(t.state.records);
        report.warnings.push_back(warning);
    }
}

}  // namespace sparsify
