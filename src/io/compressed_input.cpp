// Compressed input (compressed_input.hpp): the formats told by their first
// bytes, and the decompression thread with its ring of blocks. Each format
// is read with the library that the build found (CMakeLists.txt defines
// SPARSIFY_GZIP_ISAL or SPARSIFY_GZIP_ZLIB, SPARSIFY_ZSTD, SPARSIFY_BZIP2,
// SPARSIFY_XZ for this file alone); a format without one is told, and read
// by none.

#include "io/compressed_input.hpp"

#include "base/assert.hpp"
#include "io/block_input.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>

#if defined(SPARSIFY_GZIP_ISAL)
#include <isa-l/igzip_lib.h>
#elif defined(SPARSIFY_GZIP_ZLIB)
#include <zlib.h>
#endif
#ifdef SPARSIFY_ZSTD
#include <zstd.h>
#endif
#ifdef SPARSIFY_BZIP2
#include <bzlib.h>
#endif
#ifdef SPARSIFY_XZ
#include <lzma.h>
#endif

// A build with no library at all starts no thread.
#if defined(SPARSIFY_GZIP_ISAL) || defined(SPARSIFY_GZIP_ZLIB) || defined(SPARSIFY_ZSTD) || defined(SPARSIFY_BZIP2) || defined(SPARSIFY_XZ)
#define SPARSIFY_DECOMPRESSION 1
#else
#define SPARSIFY_DECOMPRESSION 0
#endif

namespace sparsify {

std::string_view compression_name(compression format)
{
    switch (format) {
    case compression::none:
        return "none";
    case compression::gzip:
        return "gzip";
    case compression::zstd:
        return "zstd";
    case compression::bzip2:
        return "bzip2";
    case compression::xz:
        return "xz";
    }
    return {};
}

std::string_view compression_library(compression format)
{
    switch (format) {
    case compression::none:
        return {};
    case compression::gzip:
#if defined(SPARSIFY_GZIP_ISAL)
        return "ISA-L";
#elif defined(SPARSIFY_GZIP_ZLIB)
        return "zlib";
#else
        return {};
#endif
    case compression::zstd:
#ifdef SPARSIFY_ZSTD
        return "libzstd";
#else
        return {};
#endif
    case compression::bzip2:
#ifdef SPARSIFY_BZIP2
        return "libbz2";
#else
        return {};
#endif
    case compression::xz:
#ifdef SPARSIFY_XZ
        return "liblzma";
#else
        return {};
#endif
    }
    return {};
}

namespace {

using namespace std::string_view_literals;

// The size of the input read at a time: the compressed input's, or a plain
// one's after its first bytes were read to tell its format.
constexpr std::size_t input_size = std::size_t{1} << 18;

// The marks that start each format. A bzip2 stream's "BZh" and its block
// size digit could start a table's first field, so the mark of its first
// block (the digits of pi, or of the square root of pi for an empty
// stream) is part of it; no table starts with gzip's, zstd's or xz's bytes,
// which are no UTF-8 text.
struct format_mark {
    compression format;
    std::string_view bytes;  // '?' stands for any byte where `any` is set
    std::size_t any = std::string_view::npos;
};

constexpr format_mark marks[] = {
    {compression::gzip, "\x1f\x8b"sv},
    {compression::zstd, "\x28\xb5\x2f\xfd"sv},
    {compression::xz, "\xfd\x37\x7a\x58\x5a\x00"sv},
    {compression::bzip2, "BZh?\x31\x41\x59\x26\x53\x59"sv, 3},
    {compression::bzip2, "BZh?\x17\x72\x45\x38\x50\x90"sv, 3},
};

// Whether byte `i` of a mark is `c`.
bool mark_byte(const format_mark& mark, std::size_t i, char c)
{
    if (i == mark.any) return c >= '1' && c <= '9';
    return mark.bytes[i] == c;
}

}  // namespace

compression compression_of(std::string_view head, bool& undecided)
{
    undecided = false;
    for (const format_mark& mark : marks) {
        const std::size_t n = std::min(head.size(), mark.bytes.size());
        bool same = true;
        for (std::size_t i = 0; i < n && same; ++i) same = mark_byte(mark, i, head[i]);
        if (!same) continue;
        if (n == mark.bytes.size()) return mark.format;
        undecided = true;
    }
    return compression::none;
}

input_start look_at_start(std::istream& input)
{
    input_start start;
    if (input.peek() == std::istream::traits_type::eof()) return start;
    std::streambuf& buffer = *input.rdbuf();
    char head[compression_magic_size];
    bool undecided = false;
    // The common case: the buffer holds the bytes that tell. They are
    // taken out and put back, all within the buffer, which neither reads
    // nor copies the input.
    const std::streamsize held = std::min<std::streamsize>(buffer.in_avail(), compression_magic_size);
    if (held > 0) {
        const std::streamsize got = buffer.sgetn(head, held);
        for (std::streamsize i = got; i > 0; --i) {
            const auto back = buffer.sputbackc(head[i - 1]);
            SPARSIFY_ASSERT(back != std::streambuf::traits_type::eof());
            static_cast<void>(back);
        }
        start.format = compression_of({head, static_cast<std::size_t>(got)}, undecided);
        if (!undecided) return start;
    }
    // A stream with no buffer to peek into (std::cin tied to C's stdio), or
    // an input arriving a byte or two at a time: its first bytes are read.
    while (start.taken.size() < compression_magic_size) {
        const auto c = input.get();
        if (c == std::istream::traits_type::eof()) {
            // The end, or a read error, which the reading after tells.
            if (!input.bad()) input.clear(input.rdstate() & ~std::ios::failbit);
            break;
        }
        start.taken += static_cast<char>(c);
        start.format = compression_of(start.taken, undecided);
        if (!undecided) break;
        if (input.peek() == std::istream::traits_type::eof()) break;
    }
    if (undecided) start.format = compression::none;
    return start;
}

// The ring, and what the thread alone touches: its source, its decoder and
// the block it fills.
struct decompressed_buffer::shared {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<char>> blocks;
    std::vector<std::size_t> sizes;
    std::size_t first = 0;  // the oldest block the reader has not given back
    std::size_t ready = 0;  // blocks handed over and not given back, from `first` on
    bool stopping = false;  // the reader wants no more
    bool done = false;      // the thread has handed over its last block
    decompression_end end = decompression_end::running;

    // The thread's own, or the reader's before it starts and after it ends.
    std::istream* source = nullptr;
    std::ostream* tie = nullptr;  // the source's, given back once the thread ends
    compression format = compression::none;
    std::string pending;  // input to read before the source's next bytes
    std::vector<char> input;
    const unsigned char* window = nullptr;  // the start of the input read last
    bool input_failed = false;
    std::size_t filling = 0;  // the block being filled, where `have_block`
    std::size_t filled = 0;
    bool have_block = false;

#if defined(SPARSIFY_GZIP_ISAL)
    std::unique_ptr<inflate_state> isal;
#elif defined(SPARSIFY_GZIP_ZLIB)
    std::unique_ptr<z_stream> zlib;
    bool zlib_open = false;
#endif
#ifdef SPARSIFY_ZSTD
    ZSTD_DStream* zstd = nullptr;
#endif
#ifdef SPARSIFY_BZIP2
    std::unique_ptr<bz_stream> bzip2;
    bool bzip2_open = false;
#endif
#ifdef SPARSIFY_XZ
    std::unique_ptr<lzma_stream> xz;
    bool xz_open = false;
#endif

    shared() = default;
    shared(const shared&) = delete;
    shared& operator=(const shared&) = delete;
    ~shared()
    {
#if defined(SPARSIFY_GZIP_ZLIB)
        if (zlib_open) inflateEnd(zlib.get());
#endif
#ifdef SPARSIFY_ZSTD
        ZSTD_freeDStream(zstd);
#endif
#ifdef SPARSIFY_BZIP2
        if (bzip2_open) BZ2_bzDecompressEnd(bzip2.get());
#endif
#ifdef SPARSIFY_XZ
        if (xz_open) lzma_end(xz.get());
#endif
    }
};

namespace {

#if SPARSIFY_DECOMPRESSION
using shared = decompressed_buffer::shared;

// Hands the block being filled over to the reader, where it holds text.
void hand_over_block(shared& s)
{
    if (!s.have_block || s.filled == 0) return;
    const std::lock_guard<std::mutex> held(s.lock);
    s.sizes[s.filling] = s.filled;
    ++s.ready;
    s.have_block = false;
    s.changed.notify_all();
}

// The room left in the block being filled, after waiting for a free one;
// nullptr where the reader wants no more.
unsigned char* output_room(shared& s, std::size_t& room)
{
    if (!s.have_block) {
        std::unique_lock<std::mutex> held(s.lock);
        s.changed.wait(held, [&] { return s.stopping || s.ready < s.blocks.size(); });
        if (s.stopping) return nullptr;
        // The reader moves `first` and `ready` together: their sum, the
        // next block to fill, stays where it is.
        s.filling = (s.first + s.ready) % s.blocks.size();
        s.filled = 0;
        s.have_block = true;
    }
    std::vector<char>& block = s.blocks[s.filling];
    room = block.size() - s.filled;
    return reinterpret_cast<unsigned char*>(block.data() + s.filled);
}

void produced(shared& s, std::size_t count)
{
    s.filled += count;
    if (s.filled == s.blocks[s.filling].size()) hand_over_block(s);
}

// The next input, in `next` and `avail`; false at its end or a read
// error (`input_failed`). Before a read that may wait, the text so far goes
// to the reader, so that a pipe's lines are converted as they come.
bool next_input(shared& s, const unsigned char*& next, std::size_t& avail)
{
    if (!s.pending.empty()) {
        s.input.assign(s.pending.begin(), s.pending.end());
        s.pending.clear();
        s.window = next = reinterpret_cast<const unsigned char*>(s.input.data());
        avail = s.input.size();
        return true;
    }
    if (s.input.size() != input_size + 1) s.input.resize(input_size + 1);
    std::istream& source = *s.source;
    if (source.rdbuf()->in_avail() <= 0) hand_over_block(s);
    if (source.peek() == std::istream::traits_type::eof()) {
        s.input_failed = source.bad();
        return false;
    }
    avail = read_some(source, s.input.data(), input_size);
    s.window = next = reinterpret_cast<const unsigned char*>(s.input.data());
    return avail != 0 || !source.bad();
}

// Puts `count` bytes back before `next`, bytes that a decoder took from the
// input and did not use (`bytes`, as it holds them).
[[maybe_unused]] void give_back(shared& s, const unsigned char*& next, std::size_t& avail, const unsigned char* bytes, std::size_t count)
{
    if (count == 0) return;
    if (static_cast<std::size_t>(next - s.window) >= count && std::memcmp(next - count, bytes, count) == 0) {
        next -= count;
        avail += count;
        return;
    }
    s.pending.assign(reinterpret_cast<const char*>(bytes), count);
    s.pending.append(reinterpret_cast<const char*>(next), avail);
    avail = 0;
}

// The bytes of a concatenated stream's next member: zeros between members
// (a tape's padding, which gzip skips too) are left out. False where the
// input ends.
[[maybe_unused]] bool skip_padding(shared& s, const unsigned char*& next, std::size_t& avail)
{
    for (;;) {
        while (avail != 0 && *next == 0) {
            ++next;
            --avail;
        }
        if (avail != 0) return true;
        if (!next_input(s, next, avail)) return false;
    }
}

// What the end of the input means for a stream that is `in_member`.
[[maybe_unused]] decompression_end input_end(const shared& s, bool in_member)
{
    if (s.input_failed) return decompression_end::read_failed;
    return in_member ? decompression_end::cut_off : decompression_end::whole;
}

// Each decoder reads its whole input, concatenated streams too, as the
// format's own tool does. After a call that filled the output, it calls
// again before it asks for more input: the decoder may hold text still.

#if defined(SPARSIFY_GZIP_ISAL)
decompression_end decompress_gzip(shared& s)
{
    inflate_state& state = *s.isal;
    isal_inflate_init(&state);
    state.crc_flag = ISAL_GZIP;
    const unsigned char* next = nullptr;
    std::size_t avail = 0;
    bool in_member = true;
    bool output_full = false;
    for (;;) {
        if (avail == 0 && !output_full && !next_input(s, next, avail)) return input_end(s, in_member);
        if (!in_member) {
            if (!skip_padding(s, next, avail)) return input_end(s, false);
            isal_inflate_reset(&state);
            state.crc_flag = ISAL_GZIP;
            in_member = true;
        }
        std::size_t room = 0;
        unsigned char* const out = output_room(s, room);
        if (out == nullptr) return decompression_end::stopped;
        state.next_in = const_cast<unsigned char*>(next);
        state.avail_in = static_cast<std::uint32_t>(std::min<std::size_t>(avail, UINT32_MAX));
        state.next_out = out;
        state.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(room, UINT32_MAX));
        const int status = isal_inflate(&state);
        const auto used = static_cast<std::size_t>(state.next_in - next);
        next += used;
        avail -= used;
        const std::size_t written = room - state.avail_out;
        output_full = state.avail_out == 0;
        produced(s, written);
        if (status != ISAL_DECOMP_OK && status != ISAL_END_INPUT && status != ISAL_OUT_OVERFLOW) return decompression_end::damaged;
        if (state.block_state == ISAL_BLOCK_FINISH) {
            // Bytes past the member's end that the decoder holds in its bit
            // buffer are the next member's. (ISA-L 2.30 puts them back
            // itself and holds none; a version that did not would lose
            // them.)
            unsigned char ahead[8];
            const auto count = static_cast<std::size_t>(std::clamp(state.read_in_length / 8, 0, 8));
            for (std::size_t i = 0; i < count; ++i) ahead[i] = static_cast<unsigned char>(state.read_in >> (8 * i));
            state.read_in_length = 0;
            give_back(s, next, avail, ahead, count);
            in_member = false;
            output_full = false;
        } else if (used == 0 && written == 0 && avail != 0) {
            return decompression_end::damaged;
        }
    }
}
#elif defined(SPARSIFY_GZIP_ZLIB)
decompression_end decompress_gzip(shared& s)
{
    z_stream& z = *s.zlib;
    const unsigned char* next = nullptr;
    std::size_t avail = 0;
    bool in_member = true;
    bool output_full = false;
    for (;;) {
        if (avail == 0 && !output_full && !next_input(s, next, avail)) return input_end(s, in_member);
        if (!in_member) {
            if (!skip_padding(s, next, avail)) return input_end(s, false);
            if (inflateReset(&z) != Z_OK) return decompression_end::damaged;
            in_member = true;
        }
        std::size_t room = 0;
        unsigned char* const out = output_room(s, room);
        if (out == nullptr) return decompression_end::stopped;
        z.next_in = const_cast<unsigned char*>(next);
        z.avail_in = static_cast<uInt>(std::min<std::size_t>(avail, UINT_MAX));
        z.next_out = out;
        z.avail_out = static_cast<uInt>(std::min<std::size_t>(room, UINT_MAX));
        const int status = inflate(&z, Z_NO_FLUSH);
        const auto used = static_cast<std::size_t>(z.next_in - next);
        next += used;
        avail -= used;
        const std::size_t written = room - z.avail_out;
        output_full = z.avail_out == 0;
        produced(s, written);
        if (status == Z_STREAM_END) {
            in_member = false;
            output_full = false;
        } else if (status == Z_BUF_ERROR) {
            if (avail != 0 && room != 0) return decompression_end::damaged;
        } else if (status != Z_OK) {
            return decompression_end::damaged;
        }
    }
}
#endif

#ifdef SPARSIFY_ZSTD
decompression_end decompress_zstd(shared& s)
{
    const unsigned char* next = nullptr;
    std::size_t avail = 0;
    std::size_t hint = 1;  // 0 where the last frame is complete and all its text out
    bool output_full = false;
    for (;;) {
        if (avail == 0 && !output_full && !next_input(s, next, avail)) return input_end(s, hint != 0);
        std::size_t room = 0;
        unsigned char* const out = output_room(s, room);
        if (out == nullptr) return decompression_end::stopped;
        ZSTD_inBuffer in{next, avail, 0};
        ZSTD_outBuffer to{out, room, 0};
        hint = ZSTD_decompressStream(s.zstd, &to, &in);
        next += in.pos;
        avail -= in.pos;
        output_full = to.pos == to.size;
        produced(s, to.pos);
        if (ZSTD_isError(hint)) return decompression_end::damaged;
    }
}
#endif

#ifdef SPARSIFY_BZIP2
decompression_end decompress_bzip2(shared& s)
{
    bz_stream& z = *s.bzip2;
    const unsigned char* next = nullptr;
    std::size_t avail = 0;
    bool in_member = true;
    bool output_full = false;
    for (;;) {
        if (avail == 0 && !output_full && !next_input(s, next, avail)) return input_end(s, in_member);
        if (!in_member) {
            if (!skip_padding(s, next, avail)) return input_end(s, false);
            BZ2_bzDecompressEnd(&z);
            s.bzip2_open = false;
            if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) return decompression_end::damaged;
            s.bzip2_open = true;
            in_member = true;
        }
        std::size_t room = 0;
        unsigned char* const out = output_room(s, room);
        if (out == nullptr) return decompression_end::stopped;
        z.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(next));
        z.avail_in = static_cast<unsigned>(std::min<std::size_t>(avail, UINT_MAX));
        z.next_out = reinterpret_cast<char*>(out);
        z.avail_out = static_cast<unsigned>(std::min<std::size_t>(room, UINT_MAX));
        const int status = BZ2_bzDecompress(&z);
        const auto used = static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(z.next_in) - next);
        next += used;
        avail -= used;
        const std::size_t written = room - z.avail_out;
        output_full = z.avail_out == 0;
        produced(s, written);
        if (status == BZ_STREAM_END) {
            in_member = false;
            output_full = false;
        } else if (status != BZ_OK) {
            return decompression_end::damaged;
        }
    }
}
#endif

#ifdef SPARSIFY_XZ
decompression_end decompress_xz(shared& s)
{
    lzma_stream& z = *s.xz;
    const unsigned char* next = nullptr;
    std::size_t avail = 0;
    bool output_full = false;
    bool input_over = false;
    for (;;) {
        if (avail == 0 && !output_full && !input_over && !next_input(s, next, avail)) {
            if (s.input_failed) return decompression_end::read_failed;
            input_over = true;
        }
        std::size_t room = 0;
        unsigned char* const out = output_room(s, room);
        if (out == nullptr) return decompression_end::stopped;
        z.next_in = next;
        z.avail_in = avail;
        z.next_out = out;
        z.avail_out = room;
        // The concatenated decoder tells the end only once it knows that no
        // stream follows.
        const lzma_ret status = lzma_code(&z, input_over ? LZMA_FINISH : LZMA_RUN);
        const auto used = static_cast<std::size_t>(z.next_in - next);
        next += used;
        avail -= used;
        output_full = z.avail_out == 0;
        produced(s, room - z.avail_out);
        if (status == LZMA_STREAM_END) return decompression_end::whole;
        if (status == LZMA_BUF_ERROR && input_over) return decompression_end::cut_off;
        if (status != LZMA_OK) return decompression_end::damaged;
    }
}
#endif

decompression_end decompress(shared& s)
{
    switch (s.format) {
#if defined(SPARSIFY_GZIP_ISAL) || defined(SPARSIFY_GZIP_ZLIB)
    case compression::gzip:
        return decompress_gzip(s);
#endif
#ifdef SPARSIFY_ZSTD
    case compression::zstd:
        return decompress_zstd(s);
#endif
#ifdef SPARSIFY_BZIP2
    case compression::bzip2:
        return decompress_bzip2(s);
#endif
#ifdef SPARSIFY_XZ
    case compression::xz:
        return decompress_xz(s);
#endif
    default:
        return decompression_end::damaged;
    }
}

// The thread: decompresses to the end, hands over the last text, then
// tells how it ended.
void run_decompression(shared& s)
{
    const decompression_end end = decompress(s);
    if (end != decompression_end::stopped) hand_over_block(s);
    const std::lock_guard<std::mutex> held(s.lock);
    s.end = end;
    s.done = true;
    s.changed.notify_all();
}

// The thread's entry, its ring given as a plain pointer: a thread started
// with a type of this library would instantiate the standard library's
// thread state with it, and its type information would be exported by the
// shared library beside the public API.
void run_decompression_thread(void* ring) { run_decompression(*static_cast<shared*>(ring)); }

// The decoder of `format`, made before the thread starts, so that an
// allocation failure is the caller's.
void make_decoder(shared& s, compression format)
{
    switch (format) {
    case compression::gzip:
#if defined(SPARSIFY_GZIP_ISAL)
        s.isal = std::make_unique<inflate_state>();
#elif defined(SPARSIFY_GZIP_ZLIB)
        s.zlib = std::make_unique<z_stream>();
        // Gzip's wrapper alone (16 + the largest window).
        if (inflateInit2(s.zlib.get(), 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
        s.zlib_open = true;
#endif
        break;
    case compression::zstd:
#ifdef SPARSIFY_ZSTD
        s.zstd = ZSTD_createDStream();
        if (s.zstd == nullptr || ZSTD_isError(ZSTD_initDStream(s.zstd))) throw std::bad_alloc();
#endif
        break;
    case compression::bzip2:
#ifdef SPARSIFY_BZIP2
        s.bzip2 = std::make_unique<bz_stream>();
        if (BZ2_bzDecompressInit(s.bzip2.get(), 0, 0) != BZ_OK) throw std::bad_alloc();
        s.bzip2_open = true;
#endif
        break;
    case compression::xz:
#ifdef SPARSIFY_XZ
        s.xz = std::make_unique<lzma_stream>();
        *s.xz = LZMA_STREAM_INIT;
        if (lzma_stream_decoder(s.xz.get(), UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK) throw std::bad_alloc();
        s.xz_open = true;
#endif
        break;
    case compression::none:
        break;
    }
}

#endif  // SPARSIFY_DECOMPRESSION

}  // namespace

decompressed_buffer::decompressed_buffer() = default;
decompressed_buffer::~decompressed_buffer() { finish(); }

bool decompressed_buffer::start(std::istream& source, compression format, std::string taken, std::istream& reader_stream, std::size_t block_size)
{
    SPARSIFY_ASSERT(!worker.joinable() && compression_readable(format) && format != compression::none && block_size != 0);
    auto made = std::make_unique<shared>();
    made->blocks.assign(ring_blocks, std::vector<char>(block_size));
    made->sizes.assign(ring_blocks, 0);
    made->input.resize(input_size + 1);
    made->source = &source;
    made->format = format;
    made->pending = std::move(taken);
#if SPARSIFY_DECOMPRESSION
    make_decoder(*made, format);
    // A stream tied to an output (std::cin to std::cout) flushes it before
    // each read: from the thread, that would write the output while the
    // conversion does. The conversion hands its output over itself.
    made->tie = source.tie(nullptr);
    ring = std::move(made);
    reader = &reader_stream;
    try {
        worker = std::thread(run_decompression_thread, static_cast<void*>(ring.get()));
    } catch (const std::system_error&) {
        source.tie(ring->tie);
        ring.reset();
        return false;
    }
    return true;
#else
    static_cast<void>(made);
    static_cast<void>(reader_stream);
    return false;
#endif
}

decompression_end decompressed_buffer::finish()
{
    if (!ring) return decompression_end::running;
    if (worker.joinable()) {
        {
            const std::lock_guard<std::mutex> held(ring->lock);
            ring->stopping = true;
            ring->changed.notify_all();
        }
        worker.join();
        ring->source->tie(ring->tie);
    }
    return ring->end;
}

decompression_end decompressed_buffer::drain()
{
    for (;;) {
        setg(eback(), egptr(), egptr());
        if (underflow() == traits_type::eof()) break;
    }
    return finish();
}

decompressed_buffer::int_type decompressed_buffer::underflow()
{
    if (!ring) return traits_type::eof();
    shared& s = *ring;
    std::unique_lock<std::mutex> held(s.lock);
    if (holding) {
        // The block read through goes back to the thread.
        s.first = (s.first + 1) % s.blocks.size();
        --s.ready;
        holding = false;
        setg(nullptr, nullptr, nullptr);
        s.changed.notify_all();
    }
    s.changed.wait(held, [&] { return s.ready != 0 || s.done; });
    if (s.ready == 0) {
        const bool failed = s.end != decompression_end::whole;
        held.unlock();
        if (failed && reader != nullptr) reader->setstate(std::ios::badbit);
        return traits_type::eof();
    }
    holding = true;
    char* const block = s.blocks[s.first].data();
    setg(block, block, block + s.sizes[s.first]);
    return traits_type::to_int_type(*block);
}

std::streamsize decompressed_buffer::showmanyc()
{
    if (!ring) return -1;
    shared& s = *ring;
    const std::lock_guard<std::mutex> held(s.lock);
    // The next block, where the thread has handed it over: underflow then
    // takes it without waiting.
    const std::size_t next = holding ? 1 : 0;
    if (s.ready > next) return static_cast<std::streamsize>(s.sizes[(s.first + next) % s.blocks.size()]);
    return s.done ? -1 : 0;
}

prefixed_buffer::prefixed_buffer(std::string taken_bytes, std::istream& rest_stream, std::istream& reader_stream)
    : taken(std::move(taken_bytes)), rest(rest_stream), reader(reader_stream)
{
}

prefixed_buffer::int_type prefixed_buffer::underflow()
{
    if (!taken_read && !taken.empty()) {
        taken_read = true;
        setg(taken.data(), taken.data(), taken.data() + taken.size());
        return traits_type::to_int_type(taken[0]);
    }
    taken_read = true;
    if (rest.peek() == traits_type::eof()) {
        if (rest.bad()) reader.setstate(std::ios::badbit);
        return traits_type::eof();
    }
    if (block.empty()) block.resize(input_size + 1);
    const std::size_t got = read_some(rest, block.data(), input_size);
    if (got == 0) {
        if (rest.bad()) reader.setstate(std::ios::badbit);
        return traits_type::eof();
    }
    setg(block.data(), block.data(), block.data() + got);
    return traits_type::to_int_type(block[0]);
}

std::streamsize prefixed_buffer::showmanyc()
{
    if (!taken_read && !taken.empty()) return static_cast<std::streamsize>(taken.size());
    return rest.rdbuf()->in_avail();
}

}  // namespace sparsify
