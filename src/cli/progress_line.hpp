#pragma once

// sparsify-csv's progress line: on standard error, for a run that lasts more
// than a second, the bytes of the input read so far, its share of the
// input's size where that is known, the speed, the time elapsed and the time
// left, drawn over itself with '\r' a few times a second and erased at the
// end.
//
// The conversion knows nothing of it: the input's stream buffer adds each
// read's bytes to a counter (relaxed: the count is only ever shown), and a
// thread of the driver's reads the counter and draws the line.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

namespace sparsify {

// What one drawing of the line shows.
struct progress_figures {
    std::uint64_t bytes_read = 0;
    std::optional<std::uint64_t> input_size;  // none for a pipe or a terminal
    std::chrono::milliseconds elapsed{0};
};

// "1.2 GB", "12 GB", "999 kB", "512 B": decimal units, three digits at most.
std::string byte_count_text(std::uint64_t bytes);

// "0:07", "12:34", "1:02:03": minutes and seconds, hours where there are.
std::string duration_text(std::chrono::seconds duration);

// The line itself, without '\r', cut to `width` characters at most:
// "1.2 GB of 3.4 GB (35%), 812 MB/s, 0:01 elapsed, 0:03 left", or without
// a known size "1.2 GB read, 812 MB/s, 0:01 elapsed".
std::string progress_text(const progress_figures& figures, std::size_t width);

// Whether standard error (or standard output) is a terminal.
bool standard_error_is_terminal();
bool standard_output_is_terminal();

// The size of the input still to read where it is a regular file (an empty
// one has none: /proc's files say 0), from its descriptor; none for a pipe,
// a terminal, a device. Outside Windows.
std::optional<std::uint64_t> size_to_read(int descriptor);

// The size of the regular file `name`, or none.
std::optional<std::uint64_t> file_size_of(const char* name);

// A stream buffer that hands on what another one reads, counting its bytes:
// for a stream whose own buffer the driver cannot count in (the file stream
// and standard input on Windows). Each refill takes what the source has
// without waiting for more, as the conversion's reads do, so that a pipe's
// lines are still converted as they come; it costs a copy of each block,
// which only a run that shows the line pays.
class counted_reading : public std::streambuf {
public:
    counted_reading(std::streambuf& source, std::atomic<std::uint64_t>& counter);

protected:
    int_type underflow() override;

private:
    std::streambuf& source_;
    std::atomic<std::uint64_t>& counter_;
    std::vector<char> block_;
};

#ifndef _WIN32
// Erases the line where one is drawn, for a signal's handler (it only
// writes): an interrupted run leaves no line behind on the terminal.
void erase_progress_for_signal();
#endif

// The drawing thread. Started only for a run that shows the line; stop()
// (or the destructor, on every other way out) erases the line and joins the
// thread, so that what the driver prints next starts on a clean line.
class progress_line {
public:
    progress_line() = default;
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;
    ~progress_line() { stop(); }

    // Starts drawing `counter` against `input_size`; the clock starts now.
    // A thread that cannot be started leaves the run without the line.
    void start(const std::atomic<std::uint64_t>& counter, std::optional<std::uint64_t> input_size);

    // Erases the line and ends the thread; nothing where none was started.
    void stop();

private:
    void draw_until_stopped(const std::atomic<std::uint64_t>& counter, std::optional<std::uint64_t> input_size,
                            std::chrono::steady_clock::time_point started);

    std::thread drawer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

}  // namespace sparsify
