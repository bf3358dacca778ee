// sparsify-csv: converts a table as people keep it (CSV with a header, the
// label anywhere, missing values, text columns, class names) to sparse
// "label index:value" rows. The command line is csv_command.cpp's.

#include "cli/csv_command.hpp"
#include "cli/file_size_limit.hpp"

int main(int argc, char* argv[])
{
    sparsify::fail_writes_past_file_size_limit();
    return sparsify::run_csv_command(argc, argv, sparsify::best_number_path());
}
