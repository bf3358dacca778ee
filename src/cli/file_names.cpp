#include "cli/file_names.hpp"

#include <cstring>
#include <new>
#include <system_error>

#ifdef _WIN32
#include <string>
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace sparsify {

std::unique_ptr<char[]> make_output_name(const char* base, const char* suffix)
{
    const std::size_t base_length = std::strlen(base);
    const std::size_t suffix_length = std::strlen(suffix);
    std::unique_ptr<char[]> name(new (std::nothrow) char[base_length + suffix_length + 1]);
    if (name) {
        std::memcpy(name.get(), base, base_length);
        std::memcpy(name.get() + base_length, suffix, suffix_length + 1);
    }
    return name;
}

// std::filesystem on Windows would take each byte of the name for one
// character: a name with a euro sign and the same name after "./" would not
// be found to be one file, and the input would be emptied.
std::filesystem::path file_path(const char* name)
{
#ifdef _WIN32
    const int size = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), size);
    wide.pop_back();
    return wide;
#else
    return name;
#endif
}

bool is_same_file(const char* input, const char* output)
{
    std::error_code error;
    return std::filesystem::is_regular_file(file_path(output), error) &&
           std::filesystem::equivalent(file_path(input), file_path(output), error);
}

bool is_directory(const char* name)
{
    std::error_code error;
    return std::filesystem::is_directory(file_path(name), error);
}

}  // namespace sparsify
