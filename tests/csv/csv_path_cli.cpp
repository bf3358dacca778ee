// sparsify-csv's command line on a number path of the test's choice, so that
// the differential test runs the program's own code on every path this
// build has, and not only on the one the program would pick.
//
//   csv_path_cli --path=NAME ARGS...   runs sparsify-csv with ARGS on the
//                                      path NAME; exits 77 where that path is
//                                      not built in or this processor cannot
//                                      run it
//   csv_path_cli --available-paths     prints the paths this build can run
//                                      here, one a line

#include "cli/csv_command.hpp"
#include "paths/number_paths.hpp"

#include <csignal>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// The exit status that CTest and the test scripts take for "skipped".
constexpr int skipped = 77;

const sparsify::number_path* path_named(std::string_view name)
{
    for (const auto& path : sparsify::number_paths())
        if (name == path.name) return &path;
    return nullptr;
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--available-paths") {
        for (const auto& path : sparsify::number_paths())
            if (path.available()) std::printf("%s\n", path.name);
        return 0;
    }
    if (!first.starts_with("--path=")) {
        std::fprintf(stderr, "usage: %s --path=NAME [sparsify-csv's arguments] | --available-paths\n", argv[0]);
        return 2;
    }
    const sparsify::number_path* const path = path_named(first.substr(7));
    if (path == nullptr) {
        std::fprintf(stderr, "the %s path is not built in\n", argv[1] + 7);
        return skipped;
    }
    if (!path->available()) {
        std::fprintf(stderr, "this processor cannot run the %s path\n", path->name);
        return skipped;
    }
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);  // as sparsify-csv's own main does
#endif
    // The program sees its own arguments, its name first, as a user's shell
    // would pass them.
    std::vector<char*> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    arguments.push_back(nullptr);
    return sparsify::run_csv_command(argc - 1, arguments.data(), *path);
}
