#include "cli/whole_lines.hpp"

#include "cli/file_names.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace sparsify {

// The file is searched from its end, a chunk at a time: the last line break
// lies within a line's length of it. On Windows a line break in the file is
// "\r\n", and cutting after its '\n' keeps it whole.
void keep_whole_lines(const char* name)
{
    std::error_code error;
    const std::filesystem::path path = file_path(name);
    if (!std::filesystem::is_regular_file(path, error)) return;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size == 0) return;
    std::ifstream file(path, std::ios::binary);
    char chunk[4096];
    for (std::uintmax_t end = size; end > 0;) {
        const std::uintmax_t start = end > sizeof chunk ? end - sizeof chunk : 0;
        file.seekg(static_cast<std::streamoff>(start));
        file.read(chunk, static_cast<std::streamsize>(end - start));
        if (!file) return;
        for (std::uintmax_t i = end - start; i > 0; --i) {
            if (chunk[i - 1] == '\n') {
                if (start + i != size) std::filesystem::resize_file(path, start + i, error);
                return;
            }
        }
        end = start;
    }
    std::filesystem::resize_file(path, 0, error);
}

}  // namespace sparsify
