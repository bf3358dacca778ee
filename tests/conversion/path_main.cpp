// The tests' main: every test runs on one number path, named by an argument,
// so that CTest runs each test once per path.
//
//   --path=NAME        run the tests on that path; they are reported skipped
//                      where it is not built in or this processor cannot run it
//   --available-paths  print the paths this build can run here, one a line
//   --built-paths      print every path built in, one a line, whether or not
//                      this processor can run it

#include "paths/number_paths.hpp"
#include "rows/row_conversion_internal.hpp"
#include "conversion/test_path.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string_view>

namespace {
const sparsify::number_path* chosen = &sparsify::number_paths()[0];
}

const sparsify::number_path& test_path() { return *chosen; }

std::string convert(const std::string& text)
{
    std::istringstream input(text);
    std::ostringstream output;
    sparsify::convert_stream(input, output, test_path());
    return output.str();
}

std::string convert_one_line(const std::string& line)
{
    std::ostringstream output;
    sparsify::convert_line(line, output, test_path());
    return output.str();
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--available-paths" || argument == "--built-paths") {
            for (const auto& path : sparsify::number_paths())
                if (argument == "--built-paths" || path.available()) std::printf("%s\n", path.name);
            return 0;
        }
        if (argument.starts_with("--path=")) {
            const std::string_view name = argument.substr(7);
            chosen = nullptr;
            for (const auto& path : sparsify::number_paths())
                if (path.name == name) chosen = &path;
            // CTest reads the lines below as "skipped".
            if (GTEST_FLAG_GET(list_tests)) {
                chosen = &sparsify::number_paths()[0];
            } else if (chosen == nullptr) {
                std::printf("[  SKIPPED ] the %s path is not built in\n", argv[i] + 7);
                return 0;
            } else if (!chosen->available()) {
                std::printf("[  SKIPPED ] this processor cannot run the %s path\n", chosen->name);
                return 0;
            }
            continue;
        }
        std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
        return 2;
    }
    return RUN_ALL_TESTS();
}
