// Prints the library's version as its header gives it, through the umbrella
// header. It takes the address of every public function too, so that one
// the shared library does not export fails to link here.

#include <sparsify/sparsify.hpp>

#include <cstdio>

int main()
{
    static volatile const void* const functions[] = {
        reinterpret_cast<const void*>(&sparsify::convert_stream),
        reinterpret_cast<const void*>(&sparsify::convert_line),
        reinterpret_cast<const void*>(&sparsify::convert_csv),
    };
    for (auto function : functions)
        if (function == nullptr) return 1;
    std::printf("%d.%d.%d\n", SPARSIFY_VERSION_MAJOR, SPARSIFY_VERSION_MINOR, SPARSIFY_VERSION_PATCH);
    return 0;
}
