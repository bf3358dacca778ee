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
#else
#include <sys/stat.h>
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

std::filesystem::path linked_file(const std::filesystem::path& name)
{
    namespace fs = std::filesystem;
    fs::path file = name;
    // As many links as the system follows in one name; past that, opening
    // fails, as it would anyway.
    for (int link = 0; link < 40; ++link) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(file, error))) break;
        fs::path target = fs::read_symlink(file, error);
        if (error) break;
        file = target.is_absolute() ? std::move(target) : file.parent_path() / target;
    }
    return file;
}

namespace {

// Where writing `name` puts a file that does not exist yet, as an absolute
// path whose existing folders are canonical, so that "./o", "sub/../o" and
// an absolute name meet; empty where the path cannot be had.
std::filesystem::path reached_place(const char* name)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(linked_file(file_path(name)), error);
    if (error) return {};
    std::filesystem::path place = std::filesystem::weakly_canonical(absolute, error);
    return error ? std::filesystem::path() : place;
}

}  // namespace

bool is_same_output(const char* first, const char* second)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const bool first_exists = fs::exists(file_path(first), error);
    const bool second_exists = fs::exists(file_path(second), error);
    if (first_exists || second_exists) return first_exists && second_exists && is_same_file(first, second);
    // Neither exists: the names are compared by where they would put one.
    const fs::path a = reached_place(first);
    const fs::path b = reached_place(second);
    return !a.empty() && a == b;
}

bool is_standard_input(const char* name)
{
#ifdef _WIN32
    // Windows tells a file by its volume and its 128-bit identifier, where
    // POSIX has st_dev and st_ino, which Windows' fstat leaves 0. Wine gives
    // the handle it makes for a descriptor it inherits the identifier, but
    // volume 0: there the identifier alone tells.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == INVALID_HANDLE_VALUE || input == nullptr || GetFileType(input) != FILE_TYPE_DISK || is_directory(name)) return false;
    FILE_ID_INFO in{};
    if (!GetFileInformationByHandleEx(input, FileIdInfo, &in, sizeof in)) return false;
    const std::filesystem::path path = file_path(name);
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    FILE_ID_INFO out{};
    const bool known = GetFileInformationByHandleEx(file, FileIdInfo, &out, sizeof out) != 0;
    CloseHandle(file);
    return known && (in.VolumeSerialNumber == out.VolumeSerialNumber || in.VolumeSerialNumber == 0) &&
           std::memcmp(&in.FileId, &out.FileId, sizeof in.FileId) == 0;
#else
    struct stat in {};
    struct stat file {};
    return fstat(0, &in) == 0 && S_ISREG(in.st_mode) && stat(name, &file) == 0 && S_ISREG(file.st_mode) && in.st_dev == file.st_dev &&
           in.st_ino == file.st_ino;
#endif
}

bool is_directory(const char* name)
{
    std::error_code error;
    return std::filesystem::is_directory(file_path(name), error);
}

}  // namespace sparsify
