// Converts standard input to standard output through the shared library.

#include "shared_conversion.hpp"

#include <iostream>

int main()
{
    return convert_in_shared_library(std::cin, std::cout) ? 0 : 1;
}
