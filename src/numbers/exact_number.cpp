#include "numbers/exact_number.hpp"

#include "base/assert.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

// std::from_chars for double came with libstdc++ 11 and MSVC 2019, and is
// what the feature macro announces. libc++ (macOS, FreeBSD, clang's
// -stdlib=libc++ on Linux) long had to_chars for double but not from_chars:
// there the C library's strtod_l reads the value instead, in the "C" locale
// so that a locale the embedding program sets cannot change the decimal
// point. Both round correctly, so both give the double the stream reads.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define SPARSIFY_FROM_CHARS_DOUBLE 1
#endif
// to_chars for double: wherever from_chars is, and in libc++ from version 14
// on, except Apple's, which offers it only to programs for recent macOS.
#if defined(SPARSIFY_FROM_CHARS_DOUBLE) || (defined(_LIBCPP_VERSION) && _LIBCPP_VERSION >= 14000 && !defined(__APPLE__))
#define SPARSIFY_TO_CHARS_DOUBLE 1
#endif

#if !defined(SPARSIFY_FROM_CHARS_DOUBLE) || !defined(SPARSIFY_TO_CHARS_DOUBLE)
#include <locale.h>
#include <stdlib.h>
#if defined(__APPLE__) || defined(__FreeBSD__)
#include <xlocale.h>  // strtod_l, uselocale
#endif
#endif

namespace sparsify {

#if defined(SPARSIFY_FROM_CHARS_DOUBLE)

// The double nearest to the number text [first, last); false on overflow.
bool read_double(const char* first, const char* last, std::int64_t leading, double& value)
{
    // from_chars takes a leading '-' but not a '+'.
    const auto parsed = std::from_chars(first + (*first == '+'), last, value);
    if (parsed.ec == std::errc::result_out_of_range) {
        // Out of range, the first digit lies some 300 places or more from
        // the point: its side tells overflow from underflow.
        if (leading >= 0) return false;
        // from_chars leaves the value alone on underflow; the stream yields
        // zero with the number's sign.
        value = *first == '-' ? -0.0 : 0.0;
    }
    return true;
}

#else

namespace {
#if defined(_WIN32)
_locale_t c_locale()
{
    static const _locale_t locale = _create_locale(LC_ALL, "C");
    return locale;
}
#else
locale_t c_locale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}
#endif
}  // namespace

// The double nearest to the number text [first, last); false on overflow.
// strtod_l needs the text closed by a NUL, and reads exactly as the stream
// does once the stream has picked the text out: libstdc++'s `>>` hands the
// same text to strtod_l in the "C" locale. On overflow it gives ±HUGE_VAL;
// on underflow the nearest zero or subnormal, with the number's sign.
bool read_double(const char* first, const char* last, std::int64_t, double& value)
{
    const std::string text(first, last);
#if defined(_WIN32)
    value = _strtod_l(text.c_str(), nullptr, c_locale());
#else
    value = strtod_l(text.c_str(), nullptr, c_locale());
#endif
    return !std::isinf(value);
}

#endif


char* write_double(double value, int precision, char* out)
{
    // The precisions whose text is sure to fit `max_number_chars`.
    SPARSIFY_ASSERT(precision >= 1 && precision <= 17);
#if defined(SPARSIFY_TO_CHARS_DOUBLE)
    const std::to_chars_result written = std::to_chars(out, out + max_number_chars, value, std::chars_format::general, precision);
    return written.ec == std::errc{} ? written.ptr : nullptr;
#elif defined(_WIN32)
#error "sparsify needs std::to_chars for double on Windows (MSVC 2019, libstdc++ 11, libc++ 14 and later have it)"
#else
    // printf in the "C" locale for this thread alone, whatever locale the
    // embedding program set: the point must stay a '.'.
    const locale_t previous = uselocale(c_locale());
    const int written = std::snprintf(out, max_number_chars, "%.*g", precision, value);
    uselocale(previous);
    return written >= 0 && static_cast<std::size_t>(written) < max_number_chars ? out + written : nullptr;
#endif
}

char* write_exact(const char* first, const char* last, std::int64_t leading, char* out)
{
    double value = 0;
    if (!read_double(first, last, leading, value)) return nullptr;
    return write_double(value, 6, out);
}

}  // namespace sparsify
