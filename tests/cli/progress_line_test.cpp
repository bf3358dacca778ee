// The progress line's text from its figures, and the counting stream
// buffer that the Windows build reads through: what a user reads on the
// line, and what it counts.

#include "cli/progress_line.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <istream>
#include <optional>
#include <sstream>
#include <string>

namespace sparsify {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(ProgressLine, ByteCounts)
{
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1.0 kB"},
        {1049, "1.0 kB"},
        {1051, "1.1 kB"},
        {9949, "9.9 kB"},
        {9950, "10 kB"},  // never "10.0"
        {12345, "12 kB"},
        {999499, "999 kB"},
        {999500, "1.0 MB"},  // never "1000 kB"
        {1234567890, "1.2 GB"},
        {999'999'999'999, "1.0 TB"},
        {18'446'744'073'709'551'615ULL, "18 EB"},
    };
    for (const auto& c : cases) EXPECT_EQ(byte_count_text(c.bytes), c.text) << c.bytes;
}

TEST(ProgressLine, Durations)
{
    const struct {
        long long secs;
        const char* text;
    } cases[] = {
        {0, "0:00"}, {7, "0:07"}, {59, "0:59"}, {60, "1:00"}, {754, "12:34"}, {3599, "59:59"}, {3600, "1:00:00"}, {3723, "1:02:03"}, {360000, "100:00:00"}, {-5, "0:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(duration_text(seconds(c.secs)), c.text) << c.secs;
}

TEST(ProgressLine, Lines)
{
    const std::optional<std::uint64_t> unknown;
    const struct {
        std::uint64_t read;
        std::optional<std::uint64_t> size;
        long long elapsed_ms;
        const char* text;
    } cases[] = {
        // A pipe: no share, no time left.
        {2'300'000, unknown, 1000, "2.3 MB read, 2.3 MB/s, 0:01 elapsed"},
        {1'200'000'000, unknown, 1500, "1.2 GB read, 800 MB/s, 0:01 elapsed"},
        // A file: its share rounded down, the time left at the speed so far, rounded up.
        {1'200'000'000, 3'400'000'000ULL, 1500, "1.2 GB of 3.4 GB (35%), 800 MB/s, 0:01 elapsed, 0:03 left"},
        {1'000, 3'000, 60'000, "1.0 kB of 3.0 kB (33%), 0.0 MB/s, 1:00 elapsed, 2:00 left"},
        // 100% only when the last byte is in; 99.99% is still 99%.
        {9'999, 10'000, 2'000, "10 kB of 10 kB (99%), 0.0 MB/s, 0:02 elapsed, 0:01 left"},
        {10'000, 10'000, 2'000, "10 kB of 10 kB (100%), 0.0 MB/s, 0:02 elapsed, 0:00 left"},
        // A file that grew while it was read shows as done.
        {12'000, 10'000, 2'000, "12 kB of 10 kB (100%), 0.0 MB/s, 0:02 elapsed, 0:00 left"},
        // Nothing read yet: no speed to tell the time left by.
        {0, 10'000, 1'000, "0 B of 10 kB (0%), 0.0 MB/s, 0:01 elapsed"},
        // An empty size is none (a file of /proc).
        {5, 0, 1'000, "5 B read, 0.0 MB/s, 0:01 elapsed"},
        // No time yet: no speed.
        {5, unknown, 0, "5 B read, 0:00 elapsed"},
        // A long run: hours.
        {7'200'000'000'000ULL, 14'400'000'000'000ULL, 3'600'000, "7.2 TB of 14 TB (50%), 2000 MB/s, 1:00:00 elapsed, 1:00:00 left"},
    };
    for (const auto& c : cases) {
        progress_figures figures;
        figures.bytes_read = c.read;
        figures.input_size = c.size;
        figures.elapsed = milliseconds(c.elapsed_ms);
        EXPECT_EQ(progress_text(figures, 79), c.text) << c.read << " " << c.elapsed_ms;
    }
}

TEST(ProgressLine, WidestLineFitsEightyColumns)
{
    progress_figures figures;
    figures.bytes_read = 999'000'000'000;
    figures.input_size = 998'000'000'000'000ULL;
    figures.elapsed = milliseconds(359'999'000);  // 99:59:59
    const std::string text = progress_text(figures, 1000);
    EXPECT_LT(text.size(), 80U) << text;
    // A narrower terminal cuts it.
    EXPECT_EQ(progress_text(figures, 20), text.substr(0, 20));
    EXPECT_EQ(progress_text(figures, 0), "");
}

// A source that gives at most `step` bytes a refill, as a pipe gives what
// has been written so far.
class trickle : public std::streambuf {
public:
    trickle(std::string text, std::size_t step) : text_(std::move(text)), step_(step) {}

protected:
    int_type underflow() override
    {
        if (at_ == text_.size()) return traits_type::eof();
        const std::size_t n = std::min(step_, text_.size() - at_);
        setg(text_.data() + at_, text_.data() + at_, text_.data() + at_ + n);
        at_ += n;
        return traits_type::to_int_type(text_[at_ - n]);
    }

private:
    std::string text_;
    std::size_t step_;
    std::size_t at_ = 0;
};

TEST(ProgressLine, CountedReadingHandsOnEveryByteAndCountsIt)
{
    std::string text;
    for (int i = 0; i < 100000; ++i) text += std::to_string(i) + (i % 7 == 0 ? "\n" : ",");
    for (const std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{4096}, text.size()}) {
        trickle source(text, step);
        std::atomic<std::uint64_t> counter{0};
        counted_reading counted(source, counter);
        std::istream input(&counted);
        std::ostringstream copy;
        // As the conversion reads: what is there, without waiting for more.
        char block[1000];
        while (input.peek() != std::char_traits<char>::eof()) {
            const std::streamsize got = input.readsome(block, sizeof block);
            copy.write(block, got);
        }
        EXPECT_EQ(copy.str(), text) << step;
        EXPECT_EQ(counter.load(), text.size()) << step;
    }
}

}  // namespace
}  // namespace sparsify
