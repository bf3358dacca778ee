// convert_rows: the row conversion's ending in the table conversion's terms.

#include <sparsify/row_conversion.hpp>

#include <istream>
#include <ostream>

namespace sparsify {

result convert_rows(std::istream& input, std::ostream& output)
{
    convert_stream(input, output);
    result ending;
    if (input.bad())
        ending.error = error_code::read_failed;
    else if (!output)
        ending.error = error_code::write_failed;
    return ending;
}

}  // namespace sparsify
