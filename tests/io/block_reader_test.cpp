// The block reader against what it promises any policy, with a policy that
// copies its input to the output: whole lines in order, each once, split
// only after a '\n'; a piece's carried bytes handed again before the new
// ones; a last line without a break given one; the unfinished line dropped
// on a read error or a policy's failure; the skipped start dropped only
// where asked, also when it comes a byte at a time; and, at every read that
// may wait, every whole line read so far handed over to the output. The
// input comes in chunks of chosen sizes, as from a pipe, over inputs that
// cross blocks at every size the build sets.

#include "io/block_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <random>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace sparsify {
namespace {

constexpr std::size_t never = static_cast<std::size_t>(-1);

// The output, whose size the input can look at whenever it waits.
struct collected_output : std::streambuf {
    std::string text;

    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) text += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        text.append(s, static_cast<std::size_t>(n));
        return n;
    }
};

// Serves `text` in chunks of the sizes of `chunks` in turn, and fails (the
// stream turns bad) once `fail_at` bytes are served. At each read that finds
// nothing buffered, which a pipe would wait on, it notes how much the output
// holds.
struct chunked_input : std::streambuf {
    std::string text;
    std::vector<std::size_t> chunks;
    std::size_t fail_at = never;
    const collected_output* output = nullptr;
    std::size_t served = 0;
    std::size_t next_chunk = 0;
    std::vector<std::pair<std::size_t, std::size_t>> waits;  // (bytes served, output bytes) at each wait

    int_type underflow() override
    {
        if (gptr() != egptr()) return traits_type::to_int_type(*gptr());
        waits.emplace_back(served, output->text.size());
        if (served >= fail_at) throw std::runtime_error("the disk failed");
        if (served == text.size()) return traits_type::eof();
        std::size_t size = std::min(chunks[next_chunk++ % chunks.size()], text.size() - served);
        size = std::min(size, fail_at - served);
        char* const p = text.data() + served;
        setg(p, p, p + size);
        served += size;
        return traits_type::to_int_type(*p);
    }
};

enum class pieces { always, when_full, never };

// Copies whole lines and the pieces it takes to the output; a piece takes
// up to its last ' ' and carries the rest. Checks the contracts of the
// calls as they come.
struct copying_policy {
    pieces mode = pieces::always;
    std::string carried_text;  // what the last piece carried
    bool in_piece = false;
    bool failed_call = false;  // a call came after a failure
    bool stopped = false;

    bool whole_lines(const char* p, const char* last, bool, output_buffer& out, char*& text, const char*&)
    {
        failed_call |= stopped;
        EXPECT_EQ(*last, '\n');
        // The padding is readable (the sanitizer build tells otherwise).
        volatile char padding = last[line_padding];
        static_cast<void>(padding);
        if (in_piece) {
            EXPECT_TRUE(std::string_view(p, carried_text.size()) == carried_text) << "the carried bytes come first";
        }
        in_piece = false;
        const std::string_view lines(p, static_cast<std::size_t>(last + 1 - p));
        // A '!' fails its line; the lines before it are written.
        const std::size_t bang = lines.find('!');
        const std::size_t before = bang == lines.npos ? lines.size() : lines.rfind('\n', bang) + 1;  // npos + 1 is 0
        text = reserve(out, text, before);
        text = std::copy(p, p + before, text);
        stopped = bang != lines.npos;
        return !stopped;
    }

    bool wants_piece(bool block_full) const { return mode == pieces::always || (mode == pieces::when_full && block_full); }

    bool piece(const char* p, const char* fresh, const char* end, output_buffer& out, char*& text, const char*& carried)
    {
        failed_call |= stopped;
        EXPECT_LE(p, fresh);
        EXPECT_LT(fresh, end);
        EXPECT_EQ(std::memchr(fresh, '\n', static_cast<std::size_t>(end - fresh)), nullptr);
        // What the last piece carried comes first; only where every read
        // is a piece is all else new.
        const std::string_view before(p, static_cast<std::size_t>(fresh - p));
        if (in_piece) {
            EXPECT_TRUE(mode == pieces::always ? before == carried_text : before.starts_with(carried_text)) << "the carried bytes come first";
        }
        in_piece = true;
        const std::string_view so_far(p, static_cast<std::size_t>(end - p));
        const std::size_t space = so_far.rfind(' ');
        const std::size_t taken = space == so_far.npos ? 0 : space + 1;
        if (so_far.substr(0, taken).find('!') != so_far.npos) {
            stopped = true;
            return false;
        }
        start_piece(out, text);
        text = reserve(out, text, taken);
        text = std::copy(p, p + taken, text);
        text = end_piece(out, text);
        carried = p + taken;
        carried_text.assign(carried, end);
        return true;
    }
};

struct run {
    std::string output;
    blocks_read result;
    std::vector<std::pair<std::size_t, std::size_t>> waits;
    bool failed_call = false;
};

run read_all(const std::string& text, const std::vector<std::size_t>& chunks, pieces mode, std::string_view skipped,
             std::size_t fail_at = never, line_ends ends = line_ends::lf)
{
    collected_output collected;
    std::ostream output(&collected);
    chunked_input buffer;
    buffer.text = text;
    buffer.chunks = chunks;
    buffer.fail_at = fail_at;
    buffer.output = &collected;
    std::istream input(&buffer);
    // As large as the longest input, so that only the waits hand text over.
    std::vector<char> written(text.size() + 4 * block_size + 64);
    output_buffer out{written.data(), written.data() + written.size(), output};
    char* text_end = out.begin;
    copying_policy policy;
    policy.mode = mode;
    run r;
    r.result = read_blocks(input, out, text_end, policy, skipped, ends);
    r.output = collected.text;
    r.waits = buffer.waits;
    r.failed_call = policy.failed_call;
    return r;
}

// What the reader must hand over of `text`: its whole lines up to the
// first '!' or a read error at `fail_at`, and a last line with a '\n'
// after it; without the skipped start.
std::string expected_output(std::string text, std::string_view skipped, std::size_t fail_at, bool& fails)
{
    fails = false;
    if (fail_at != never && fail_at < text.size()) {
        text.resize(fail_at);
        text.resize(text.rfind('\n') + 1);  // npos + 1 is 0
        fails = true;
    }
    if (!skipped.empty() && std::string_view(text).starts_with(skipped)) text.erase(0, skipped.size());
    if (!text.empty() && text.back() != '\n') text += '\n';
    if (const std::size_t bang = text.find('!'); bang != text.npos) {
        text.resize(text.rfind('\n', bang) + 1);
        fails = true;
    }
    return text;
}

// The whole lines among the first `served` bytes.
std::size_t whole_bytes(const std::string& text, std::string_view skipped, std::size_t served)
{
    std::string_view start(text.data(), served);
    const std::size_t last = start.rfind('\n');
    if (last == start.npos) return 0;
    return last + 1 - (!skipped.empty() && start.starts_with(skipped) ? skipped.size() : 0);
}

void check(const std::string& text, const std::vector<std::size_t>& chunks, pieces mode, std::string_view skipped, std::size_t fail_at,
           const std::string& name)
{
    SCOPED_TRACE(name);
    bool fails = false;
    const std::string expected = expected_output(text, skipped, fail_at, fails);
    const run r = read_all(text, chunks, mode, skipped, fail_at);
    ASSERT_EQ(r.output.size(), expected.size());
    const auto differ = std::mismatch(r.output.begin(), r.output.end(), expected.begin());
    ASSERT_TRUE(differ.first == r.output.end()) << "the output differs at byte " << (differ.first - r.output.begin());
    EXPECT_EQ(r.result.read_failed, fail_at != never && fail_at < text.size());
    EXPECT_EQ(r.result.stopped || r.result.read_failed, fails);
    EXPECT_FALSE(r.failed_call);
    // Before each wait, the whole lines read so far are handed over (the
    // text up to a failing line at most).
    for (const auto& [served, handed] : r.waits) {
        if (served >= fail_at) continue;
        ASSERT_EQ(handed, std::min(whole_bytes(text, skipped, served), expected.size())) << "at a wait after " << served << " bytes";
    }
}

constexpr std::string_view mark = "\xEF\xBB\xBF";

struct reader_case {
    const char* name;
    std::string text;
    std::size_t fail_at = never;
};

std::vector<reader_case> hand_picked_cases()
{
    const std::size_t b = block_size;
    const std::string long_word(3 * b + 5, 'x');
    std::string long_words;
    while (long_words.size() < 3 * b) long_words += "word" + std::to_string(long_words.size()) + ' ';
    return {
        {"empty", ""},
        {"one line", "a b\n"},
        {"no last break", "a b\nc d"},
        {"only breaks", "\n\n\n"},
        {"a line a block long", std::string(b - 1, 'y') + "\nz\n"},
        {"a line a block and a byte long", std::string(b, 'y') + "\nz\n"},
        {"a word of three blocks", "a\n" + long_word + "\nb\n"},
        {"a word of three blocks, last", "a\n" + long_word},
        {"a line of many words", "a\n" + long_words + "\nb"},
        {"a line of many words, no break after", long_words},
        {"the mark alone", std::string(mark)},
        {"the mark's start alone", std::string(mark.substr(0, 2))},
        {"the mark, a blank line", std::string(mark) + "\n"},
        {"the mark before lines", std::string(mark) + "a\nb\n"},
        {"the mark's start before lines", std::string(mark.substr(0, 2)) + "a\nb\n"},
        {"the mark later", "a\n" + std::string(mark) + "b\n"},
        {"a failing line", "a\nb!\nc\n"},
        {"a failing first line", "!\nc\n"},
        {"a failing long line", "a\n" + long_words + "!\nc\n"},
        {"a failing last line without a break", "a\nb!"},
        {"a read error inside a line", "a b\ncd ef\n", 6},
        {"a read error after a break", "a b\ncd ef\n", 4},
        {"a read error inside the first line", "a b\ncd ef\n", 2},
        {"a read error inside a long line", "a\n" + long_words + "\nc\n", 2 + 2 * b},
        {"a read error inside a long word", "a\n" + long_word + "\nc\n", 2 + 2 * b},
    };
}

// {1, 3} completes the mark in the read that brings the first line break.
const std::vector<std::vector<std::size_t>> chunkings = {{1 << 30}, {1}, {1, 3}, {1, 2, 3, 5, 7}, {block_size - 1, block_size + 1, 3}};

TEST(BlockReader, HandPickedInputsInEveryChunkingAndMode)
{
    for (const reader_case& c : hand_picked_cases())
        for (std::size_t k = 0; k != chunkings.size(); ++k) {
            // A byte at a time over a large input only repeats itself, slowly.
            if (chunkings[k].front() == 1 && c.text.size() > 4096) continue;
            for (pieces mode : {pieces::always, pieces::when_full, pieces::never})
                for (std::string_view skipped : {std::string_view{}, mark})
                    check(c.text, chunkings[k], mode, skipped, c.fail_at,
                          std::string(c.name) + ", chunking " + std::to_string(k) + ", mode " + std::to_string(static_cast<int>(mode)) +
                              (skipped.empty() ? "" : ", skipping the mark"));
        }
}

// The table program's line ends, told by the first line break: a lone '\r'
// there makes every '\r', "\r\n" and '\n' a line end, as the policy sees
// '\n' alone, in whatever chunks the bytes come ("\r\n" split between two
// reads, a '\r' last in a read before it is known what follows).
TEST(BlockReader, MacLineEndsInEveryChunkingAndMode)
{
    const std::string long_line(3 * block_size, 'y');
    const std::string words = "a b c d e f g h i j k l m n o p q r s t u v w x y z 0 1 2 3 4 5 6 7 8 9 ";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a b\rc\rd", "a b\nc\nd\n"},
        {"a\r\nb\rc\n", "a\r\nb\rc\n"},  // a CR LF first: the bytes as they are
        {"a\nb\rc", "a\nb\rc\n"},
        {"a\rb\r\nc\nd\r\r\ne", "a\nb\nc\nd\n\ne\n"},
        {"\r\r", "\n\n"},
        {"\ra", "\na\n"},
        {"a\r", "a\r\n"},  // a '\r' last: the policy drops it as a last line's
        {long_line + "\r" + long_line + "\r\n" + long_line, long_line + "\n" + long_line + "\n" + long_line + "\n"},
        {words + words + "\r" + words, words + words + "\n" + words + "\n"},
        {std::string(mark) + "x\ry", "x\ny\n"},
    };
    for (const auto& [text, expected] : cases)
        for (std::size_t k = 0; k != chunkings.size(); ++k) {
            if (chunkings[k].front() == 1 && text.size() > 4096) continue;
            for (pieces mode : {pieces::always, pieces::when_full, pieces::never}) {
                SCOPED_TRACE(testing::Message() << "case " << (&text - &cases.front().first) << ", chunking " << k << ", mode "
                                                << static_cast<int>(mode));
                const run r = read_all(text, chunkings[k], mode, mark, never, line_ends::detect);
                ASSERT_EQ(r.output, expected);
                EXPECT_FALSE(r.result.stopped || r.result.read_failed || r.failed_call);
            }
        }
}

// Lines of every length from empty to a few blocks, words of every length,
// chunks of every size, a read error or a failing line at random.
TEST(BlockReader, SeededRandomInputs)
{
    std::mt19937_64 random(20270103);
    for (int round = 0; round != 200; ++round) {
        std::string text;
        // A read error or a failing line, not both: which comes first is
        // the policy's affair.
        const bool may_fail_read = random() % 5 == 0;
        if (random() % 4 == 0) text += mark.substr(0, 1 + random() % 3);
        const std::size_t lines = random() % 12;
        for (std::size_t i = 0; i != lines; ++i) {
            // Mostly short, at times longer than a block.
            const std::size_t length = random() % 3 == 0 ? random() % (3 * block_size) : random() % 40;
            const std::size_t word = 1 + random() % (random() % 2 ? 8 : block_size + 8);
            for (std::size_t j = 0; j != length; ++j) text += (j + 1) % word == 0 ? ' ' : static_cast<char>('a' + j % 26);
            if (!may_fail_read && random() % 20 == 0) text += '!';
            if (i + 1 != lines || random() % 2) text += '\n';
        }
        std::vector<std::size_t> chunks;
        const std::size_t most = random() % 2 ? 16 : 2 * block_size;
        for (int i = 0; i != 5; ++i) chunks.push_back(1 + random() % most);
        if (text.size() > 100000) chunks = {1 + random() % (2 * block_size)};
        const std::size_t fail_at = may_fail_read && !text.empty() ? random() % text.size() : never;
        const auto mode = static_cast<pieces>(random() % 3);
        const std::string_view skipped = random() % 2 ? mark : std::string_view{};
        check(text, chunks, mode, skipped, fail_at, "round " + std::to_string(round));
        if (testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace sparsify
