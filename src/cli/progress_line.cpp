#include "cli/progress_line.hpp"

#include "cli/file_names.hpp"
#include "io/block_size.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

// isatty, fstat and the terminal's width are the C library's and POSIX's
// (Windows': _isatty, _fstat64): the standard library cannot tell a
// terminal from a file, nor a pipe from a regular file behind a descriptor.
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace sparsify {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// A run shorter than this shows nothing: a line that flashes up and is gone
// tells nothing. Then the line is drawn this often: fast enough to look
// alive, slow enough to cost nothing.
constexpr milliseconds first_drawing{1000};
constexpr milliseconds redrawing{250};

// The width where the terminal does not tell its own (or standard error is
// no terminal): the narrowest that terminals open with.
constexpr std::size_t usual_width = 80;

// The columns kept free after the line: the "^C" a terminal echoes, and one.
constexpr std::size_t echo_room = 3;

// The width of the terminal on standard error, read at each drawing, so
// that a window made narrower does not wrap the line (a wrapped line cannot
// be drawn over with '\r'). TIOCGWINSZ is POSIX's only way to it.
std::size_t terminal_width()
{
#if !defined(_WIN32) && defined(TIOCGWINSZ)
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col != 0) return size.ws_col;
#endif
    return usual_width;
}

// Writes `text` to standard error at once. The C stream, not std::cerr:
// the drawing thread must not share the C++ stream's state with the
// driver's messages, and the driver prints none while the line is shown.
void write_error(const char* text, std::size_t size)
{
    std::fwrite(text, 1, size, stderr);
    std::fflush(stderr);
}

// Erases a line of `shown` characters without allocating, so that the line
// goes even where memory ran out while it was drawn.
void erase_line(std::size_t shown)
{
    char spaces[64];
    std::fill(std::begin(spaces), std::end(spaces), ' ');
    write_error("\r", 1);
    for (std::size_t left = shown; left != 0;) {
        const std::size_t part = std::min(left, sizeof spaces);
        write_error(spaces, part);
        left -= part;
    }
    write_error("\r", 1);
}

#ifndef _WIN32
// The width of the line on the terminal, for a signal's handler to erase.
std::atomic<std::size_t> width_drawn{0};
static_assert(std::atomic<std::size_t>::is_always_lock_free, "a signal handler reads the width without a lock");
#endif

void note_width_drawn([[maybe_unused]] std::size_t shown)
{
#ifndef _WIN32
    width_drawn.store(shown);
#endif
}

}  // namespace

#ifndef _WIN32
void erase_progress_for_signal()
{
    std::size_t left = width_drawn.exchange(0);
    if (left == 0) return;
    // Over the "^C" that the terminal echoed after the line too.
    left += echo_room - 1;
    char text[128];
    std::fill(std::begin(text), std::end(text), ' ');
    text[0] = '\r';
    ssize_t ignored = write(STDERR_FILENO, text, 1);
    while (left != 0) {
        const std::size_t part = std::min(left, sizeof text - 1);
        ignored = write(STDERR_FILENO, text + 1, part);
        left -= part;
    }
    ignored = write(STDERR_FILENO, text, 1);
    static_cast<void>(ignored);
}
#endif

std::string byte_count_text(std::uint64_t bytes)
{
    static constexpr const char* units[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1000) return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Rounded as printed: 999.6 kB is shown as 1.0 MB, never as "1000 kB".
    while (value >= 999.5 && unit + 1 < std::size(units)) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, value < 9.95 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

std::string duration_text(seconds duration)
{
    const auto total = static_cast<unsigned long long>(std::max<seconds::rep>(duration.count(), 0));
    const unsigned long long hours = total / 3600;
    const unsigned minutes = static_cast<unsigned>(total / 60 % 60);
    const unsigned secs = static_cast<unsigned>(total % 60);
    char text[48];
    if (hours != 0)
        std::snprintf(text, sizeof text, "%llu:%02u:%02u", hours, minutes, secs);
    else
        std::snprintf(text, sizeof text, "%u:%02u", minutes, secs);
    return text;
}

std::string progress_text(const progress_figures& figures, std::size_t width)
{
    const std::uint64_t read = figures.bytes_read;
    const double elapsed = std::chrono::duration<double>(figures.elapsed).count();
    std::string text = byte_count_text(read);
    // A file that grows while it is read is past its size: it shows as done.
    const std::optional<std::uint64_t> size = figures.input_size;
    if (size && *size != 0) {
        const std::uint64_t done = std::min(read, *size);
        // Whole percents, rounded down: 100% only when the last byte is in.
        const auto percent = static_cast<unsigned>(static_cast<double>(done) / static_cast<double>(*size) * 100);
        text += " of " + byte_count_text(*size) + " (" + std::to_string(done == *size ? 100U : std::min(percent, 99U)) + "%)";
    } else {
        text += " read";
    }
    if (elapsed > 0) {
        const double speed = static_cast<double>(read) / elapsed / 1e6;
        char figure[48];
        std::snprintf(figure, sizeof figure, speed < 9.95 ? ", %.1f MB/s" : ", %.0f MB/s", speed);
        text += figure;
    }
    text += ", " + duration_text(std::chrono::duration_cast<seconds>(figures.elapsed)) + " elapsed";
    // What is left at the speed so far, rounded up: a run never shows 0:00
    // left before its end. Nothing read yet tells no speed.
    if (size && *size != 0 && read != 0) {
        const double left = static_cast<double>(*size - std::min(read, *size)) / static_cast<double>(read) * elapsed;
        text += ", " + duration_text(seconds(static_cast<seconds::rep>(std::ceil(left)))) + " left";
    }
    if (text.size() > width) text.resize(width);
    return text;
}

bool standard_error_is_terminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

bool standard_output_is_terminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

std::optional<std::uint64_t> size_to_read(int descriptor)
{
#ifdef _WIN32
    struct _stat64 status {};
    if (_fstat64(descriptor, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG || status.st_size <= 0) return std::nullopt;
    const long long at = _lseeki64(descriptor, 0, SEEK_CUR);
#else
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return std::nullopt;
    const off_t at = lseek(descriptor, 0, SEEK_CUR);
#endif
    // Standard input may be a file that another program has read a part of.
    const auto start = at > 0 && at < status.st_size ? at : 0;
    return static_cast<std::uint64_t>(status.st_size - start);
}

std::optional<std::uint64_t> file_size_of(const char* name)
{
    std::error_code error;
    const std::filesystem::path path = file_path(name);
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size == 0) return std::nullopt;
    return static_cast<std::uint64_t>(size);
}

counted_reading::counted_reading(std::streambuf& source, std::atomic<std::uint64_t>& counter)
    : source_(source), counter_(counter), block_(block_size)
{
}

counted_reading::int_type counted_reading::underflow()
{
    // sgetc waits for a byte at least; then what the source holds is taken
    // without waiting for more.
    if (traits_type::eq_int_type(source_.sgetc(), traits_type::eof())) return traits_type::eof();
    const std::streamsize held = std::max<std::streamsize>(source_.in_avail(), 1);
    const std::streamsize got = source_.sgetn(block_.data(), std::min<std::streamsize>(held, static_cast<std::streamsize>(block_.size())));
    if (got <= 0) return traits_type::eof();
    counter_.fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
    setg(block_.data(), block_.data(), block_.data() + got);
    return traits_type::to_int_type(block_[0]);
}

void progress_line::start(const std::atomic<std::uint64_t>& counter, std::optional<std::uint64_t> input_size)
{
    stopping_ = false;
    try {
        drawer_ = std::thread(&progress_line::draw_until_stopped, this, std::cref(counter), input_size, steady_clock::now());
    } catch (const std::system_error&) {
        // No thread to be had: the run goes on without its line.
    }
}

void progress_line::stop()
{
    if (!drawer_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    drawer_.join();
}

void progress_line::draw_until_stopped(const std::atomic<std::uint64_t>& counter, std::optional<std::uint64_t> input_size,
                                       steady_clock::time_point started)
{
    std::size_t shown = 0;
    try {
        std::unique_lock<std::mutex> lock(mutex_);
        steady_clock::time_point next = started + first_drawing;
        while (!wake_.wait_until(lock, next, [this] { return stopping_; })) {
            lock.unlock();
            const steady_clock::time_point now = steady_clock::now();
            progress_figures figures;
            figures.bytes_read = counter.load(std::memory_order_relaxed);
            figures.input_size = input_size;
            figures.elapsed = std::chrono::duration_cast<milliseconds>(now - started);
            // Short of the width by the "^C" that the terminal echoes after
            // the line at Ctrl-C, and a column: a line that fills the last
            // column leaves some terminals' cursor on the next line.
            const std::size_t width = terminal_width();
            const std::string text = progress_text(figures, width > echo_room ? width - echo_room : 0);
            std::string drawn = "\r" + text;
            // Spaces over what a longer line before left standing.
            if (shown > text.size()) drawn.append(shown - text.size(), ' ');
            write_error(drawn.data(), drawn.size());
            shown = std::max(shown, text.size());
            note_width_drawn(shown);
            next = now + redrawing;
            lock.lock();
        }
    } catch (const std::bad_alloc&) {
        // No memory for the next line: the run goes on without it.
    }
    note_width_drawn(0);
    if (shown != 0) erase_line(shown);
}

}  // namespace sparsify
