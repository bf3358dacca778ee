// Converts standard input to standard output with the installed library.

#include <sparsify/row_conversion.hpp>

#include <iostream>

int main()
{
    // convert_stream reads what the stream's buffer holds; std::cin kept in
    // step with C's stdio has no buffer of its own.
    std::ios::sync_with_stdio(false);
    convert_stream(std::cin, std::cout);
    return std::cout ? 0 : 1;
}
