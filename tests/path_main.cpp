// The tests' main: every test runs on one of the two paths that convert the
// common numbers, chosen by an argument, so that CTest runs each test on
// both. "--portable" selects the portable code, "--vector" the vector code,
// and skips the tests where this processor cannot run it.

#include "row_conversion.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--portable") {
            use_vector_numbers(false);
        } else if (argument == "--vector") {
            // CTest reads the line below as "skipped".
            if (!use_vector_numbers(true) && !GTEST_FLAG_GET(list_tests)) {
                std::printf("[  SKIPPED ] this processor cannot run the vector code\n");
                return 0;
            }
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
