// sparsify-csv: converts a table as people keep it (CSV with a header, the
// label anywhere, missing values, text columns, class names) to sparse
// "label index:value" rows. The command line is csv_command.cpp's.

#include "cli/csv_command.hpp"

#include <csignal>

int main(int argc, char* argv[])
{
#ifdef SIGXFSZ
    // A write past a file-size limit then fails as a full disk's does,
    // instead of ending the program without a word (as in sparsify.cpp).
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    return sparsify::run_csv_command(argc, argv, sparsify::best_number_path());
}
