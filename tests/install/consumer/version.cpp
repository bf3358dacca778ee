// Prints the library's version as its header gives it, through the umbrella
// header. It takes the address of every public function too, so that one
// the shared library does not export fails to link here.

#include <sparsify/sparsify.hpp>

#include <cstdio>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

int main()
{
    static volatile const void* const functions[] = {
        reinterpret_cast<const void*>(&sparsify::convert_stream),
        reinterpret_cast<const void*>(&sparsify::convert_line),
        reinterpret_cast<const void*>(static_cast<sparsify::result (*)(std::istream&, std::ostream&, const sparsify::csv_options&,
                                                                       std::vector<std::string>*)>(&sparsify::convert_csv)),
        reinterpret_cast<const void*>(static_cast<sparsify::result (*)(std::istream&, std::ostream&, const sparsify::csv_options&,
                                                                       const sparsify::csv_lists&)>(&sparsify::convert_csv)),
        reinterpret_cast<const void*>(static_cast<std::string (*)(const sparsify::csv_warning&)>(&sparsify::message)),
    };
    for (auto function : functions)
        if (function == nullptr) return 1;
    std::printf("%d.%d.%d\n", SPARSIFY_VERSION_MAJOR, SPARSIFY_VERSION_MINOR, SPARSIFY_VERSION_PATCH);
    return 0;
}
