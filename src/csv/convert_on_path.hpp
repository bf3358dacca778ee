#pragma once

// convert_csv on a number path of the caller's choice, which this processor
// must be able to run: the tests run the table conversion, and the command
// line as a whole, on every path the build has, and hold the batches to
// the rules alone.

#include <sparsify/csv_conversion.hpp>

#include "paths/number_paths.hpp"

#include <iosfwd>
#include <string>
#include <vector>

namespace sparsify {

// How the lines after the first are read: in batches on the number path
// where they have the common shape, or all by the rules alone, which the
// batches must agree with (as the tests compare them).
enum class table_reading { batches, rules_alone };

result convert_csv(std::istream& input, std::ostream& output, const csv_options& options, std::vector<std::string>* classes,
                   const number_path& path, table_reading reading = table_reading::batches);
result convert_csv(std::istream& input, std::ostream& output, const csv_options& options, const csv_lists& lists, const number_path& path,
                   table_reading reading = table_reading::batches);

}  // namespace sparsify
