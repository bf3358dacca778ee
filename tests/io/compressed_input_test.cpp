// The contracts of compressed_input.hpp that the command-line test cannot
// reach: the marks that tell a format (and the plain texts that only start
// like one), the first bytes peeked at in a stream's buffer and left there,
// or read from a stream without one and given back in front of the rest;
// and the decompression thread's ring: text across blocks of any size, a
// reader that stops early (the thread is joined, not left waiting), and
// the end told. The gzip data is made here with stored blocks, which every
// inflate reads, so that no compressor is needed.

#include "io/compressed_input.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>

namespace {

using sparsify::compression;

std::uint32_t crc32(std::string_view text)
{
    std::uint32_t crc = 0xffffffffu;
    for (const char c : text) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put_le(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// `text` as one gzip member of stored deflate blocks of at most `block` bytes.
std::string stored_gzip(std::string_view text, std::size_t block = 65535)
{
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(block, text.size() - at);
        out += static_cast<char>(at + n == text.size() ? 1 : 0);
        put_le(out, static_cast<std::uint32_t>(n), 2);
        put_le(out, static_cast<std::uint32_t>(~n & 0xffff), 2);
        out.append(text.substr(at, n));
        at += n;
    } while (at < text.size());
    put_le(out, crc32(text), 4);
    put_le(out, static_cast<std::uint32_t>(text.size()), 4);
    return out;
}

std::string lines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += std::to_string(i % 7) + "," + std::to_string(i) + ".5\n";
    return text;
}

// A stream buffer with no buffer of its own, a byte at each call, as
// std::cin tied to C's stdio gives them: nothing to peek into.
class byte_at_a_time : public std::streambuf {
public:
    explicit byte_at_a_time(std::string text) : text(std::move(text)) {}

protected:
    int_type underflow() override { return at < text.size() ? traits_type::to_int_type(text[at]) : traits_type::eof(); }
    int_type uflow() override { return at < text.size() ? traits_type::to_int_type(text[at++]) : traits_type::eof(); }

private:
    std::string text;
    std::size_t at = 0;
};

std::string read_all(std::istream& in) { return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}; }

TEST(CompressedInput, MarksTellTheFormat)
{
    using namespace std::string_view_literals;
    struct mark_case {
        std::string_view head;
        compression format;
        bool undecided;
    };
    const mark_case cases[] = {
        {"\x1f\x8b\x08\x00"sv, compression::gzip, false},
        {"\x1f"sv, compression::none, true},
        {"\x28\xb5\x2f\xfd\x04"sv, compression::zstd, false},
        {"\x28\xb5\x2f"sv, compression::none, true},
        {"\xfd\x37\x7a\x58\x5a\x00\x00"sv, compression::xz, false},
        {"\xfd\x37\x7a\x58\x5a"sv, compression::none, true},
        {"BZh91AY&SY\x01"sv, compression::bzip2, false},
        {"BZh1\x17\x72\x45\x38\x50\x90"sv, compression::bzip2, false},  // an empty stream
        {"BZh9"sv, compression::none, true},
        // Texts that a table may start with.
        {"BZh9,x\n"sv, compression::none, false},
        {"BZh0" "1AY&SY"sv, compression::none, false},
        {"BZh91AY&SZ"sv, compression::none, false},
        {"(\xb5"sv, compression::none, true},
        {"y,a\n"sv, compression::none, false},
        {"\x1f\x8c"sv, compression::none, false},
    };
    for (const mark_case& c : cases) {
        bool undecided = false;
        EXPECT_EQ(sparsify::compression_of(c.head, undecided), c.format) << testing::PrintToString(std::string(c.head));
        EXPECT_EQ(undecided, c.undecided) << testing::PrintToString(std::string(c.head));
    }
}

TEST(CompressedInput, FirstBytesArePeekedAtOrGivenBack)
{
    const std::string gz = stored_gzip("y,a\n1,2\n");
    for (const std::string& text : {gz, std::string("BZh9,x\n1,2\n"), std::string("BZh"), std::string("y")}) {
        bool undecided = false;
        const compression expected = sparsify::compression_of(text, undecided);
        // A stream buffer that holds enough of them to tell: they stay in
        // it. Where its whole text is too short to tell, it is read.
        std::istringstream buffered(text);
        const sparsify::input_start peeked = sparsify::look_at_start(buffered);
        EXPECT_EQ(peeked.format, expected);
        EXPECT_EQ(peeked.taken.empty(), !undecided) << testing::PrintToString(text);
        EXPECT_EQ(peeked.taken + read_all(buffered), text);
        // One with no buffer: they are read, and the prefixed buffer gives
        // the whole text back, as a plain table's reader must see it.
        byte_at_a_time source(text);
        std::istream unbuffered(&source);
        sparsify::input_start read = sparsify::look_at_start(unbuffered);
        EXPECT_EQ(read.format, expected);
        EXPECT_FALSE(read.taken.empty());
        EXPECT_LE(read.taken.size(), sparsify::compression_magic_size);
        std::istream whole(nullptr);
        sparsify::prefixed_buffer prefixed(std::move(read.taken), unbuffered, whole);
        whole.rdbuf(&prefixed);
        EXPECT_EQ(read_all(whole), text);
    }
    std::istringstream empty;
    EXPECT_EQ(sparsify::look_at_start(empty).format, compression::none);
}

// The ring hands the whole text over, whatever the size of its blocks
// against the lines and the stored blocks, from a buffered source and
// from one that gives a byte at a time, its first bytes taken already.
TEST(CompressedInput, TextCrossesTheRingsBlocks)
{
    if (!sparsify::compression_readable(compression::gzip)) GTEST_SKIP() << "this build reads no gzip";
    const std::string text = lines(5000);
    const std::string member = stored_gzip(text, 1000);
    for (const std::size_t block_size : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
        for (const bool trickle : {false, true}) {
            // Two members, as `cat a.gz b.gz` writes them.
            const std::string data = member + member;
            std::istringstream buffered(data);
            byte_at_a_time slow(data.substr(3));
            std::istream slow_stream(&slow);
            std::istream& source = trickle ? slow_stream : buffered;
            std::istream reader(nullptr);
            sparsify::decompressed_buffer ring;
            ASSERT_TRUE(ring.start(source, compression::gzip, trickle ? data.substr(0, 3) : std::string(), reader, block_size));
            reader.rdbuf(&ring);
            EXPECT_EQ(read_all(reader), text + text) << block_size << (trickle ? ", a byte at a time" : "");
            EXPECT_FALSE(reader.bad());
            EXPECT_EQ(ring.finish(), sparsify::decompression_end::whole);
        }
    }
}

// A reader that stops early, as a failed write stops the conversion, finds
// the thread waiting for a free block: it is told to stop and joined.
TEST(CompressedInput, AReaderThatStopsJoinsTheThread)
{
    if (!sparsify::compression_readable(compression::gzip)) GTEST_SKIP() << "this build reads no gzip";
    const std::string data = stored_gzip(lines(100000));
    for (const int read : {0, 1, 5000}) {
        std::istringstream source(data);
        std::istream reader(nullptr);
        sparsify::decompressed_buffer ring;
        ASSERT_TRUE(ring.start(source, compression::gzip, {}, reader, 64));
        reader.rdbuf(&ring);
        for (int i = 0; i < read; ++i) reader.get();
        EXPECT_EQ(ring.finish(), sparsify::decompression_end::stopped) << read;
    }
    // Or leaves it to the destructor.
    std::istringstream source(data);
    std::istream reader(nullptr);
    sparsify::decompressed_buffer ring;
    ASSERT_TRUE(ring.start(source, compression::gzip, {}, reader, 64));
}

// The end of the text tells how the decompression ended: the reader's
// badbit after the text decompressed whole before a damaged or cut-off
// place, and the source's tie given back.
TEST(CompressedInput, TheEndIsTold)
{
    if (!sparsify::compression_readable(compression::gzip)) GTEST_SKIP() << "this build reads no gzip";
    const std::string text = lines(300);
    const std::string data = stored_gzip(text);
    std::string bad_check = data;
    bad_check[bad_check.size() - 6] ^= 1;
    struct end_case {
        std::string data;
        sparsify::decompression_end end;
        std::string text;
    };
    const end_case cases[] = {
        {data, sparsify::decompression_end::whole, text},
        {data + std::string(100, '\0'), sparsify::decompression_end::whole, text},
        {bad_check, sparsify::decompression_end::damaged, text},
        {data.substr(0, data.size() - 2), sparsify::decompression_end::cut_off, text},
        {data.substr(0, 20), sparsify::decompression_end::cut_off, text.substr(0, 5)},
        {data + data.substr(0, 12), sparsify::decompression_end::cut_off, text},
    };
    for (const end_case& c : cases) {
        std::ostringstream tied;
        std::istringstream source(c.data);
        source.tie(&tied);
        std::istream reader(nullptr);
        sparsify::decompressed_buffer ring;
        ASSERT_TRUE(ring.start(source, compression::gzip, {}, reader, 100));
        reader.rdbuf(&ring);
        EXPECT_EQ(read_all(reader), c.text);
        EXPECT_EQ(reader.bad(), c.end != sparsify::decompression_end::whole);
        EXPECT_EQ(ring.finish(), c.end);
        EXPECT_EQ(source.tie(), &tied);
    }
}

}  // namespace
