// Converts standard input to standard output with the installed library.

#include <sparsify/row_conversion.hpp>

#include <iostream>

int main()
{
    sparsify::convert_stream(std::cin, std::cout);
    return std::cout ? 0 : 1;
}
