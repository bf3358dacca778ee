// The tests' main: every test runs on one of the two paths that convert the
// common numbers, chosen by an argument, so that CTest runs each test on
// both. "--portable" selects the portable code, "--vector" the vector code,
// and skips every test where this processor cannot run it.

#include "row_conversion.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

namespace {

class vector_code_missing : public testing::Environment {
public:
    void SetUp() override { GTEST_SKIP() << "this processor cannot run the vector code"; }
};

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--portable") {
            use_vector_numbers(false);
        } else if (argument == "--vector") {
            if (!use_vector_numbers(true)) testing::AddGlobalTestEnvironment(new vector_code_missing);
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
