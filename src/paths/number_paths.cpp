/*
 * Lists the conversion paths built in and picks one by asking each, from the last entry back,
 * whether the processor can run it; the pick is then kept for the whole run.
 */
#include "paths/number_paths.hpp"

// Each path's operations, from its folder.
#include "paths/portable/portable_path.hpp"
#if defined(SPARSIFY_AVX2)
#include "paths/avx2/avx2_path.hpp"
#endif
#if defined(SPARSIFY_AVX512)
#include "paths/avx512/avx512_path.hpp"
#endif

#include <iterator>

namespace sparsify {
namespace {

// avx512vbmi2 borrows avx512's conversion, so its `available` must cover what that code needs too.
constexpr number_path paths[] = {
    {"portable", portable::available, portable::find_words, portable::convert_short_numbers, nullptr, nullptr, portable::find_fields},
#if defined(SPARSIFY_AVX2)
    {"avx2", avx2::available, avx2::find_words, avx2::convert_short_numbers, nullptr, nullptr, avx2::find_fields},
#endif
#if defined(SPARSIFY_AVX512)
    {"avx512", avx512::available, avx512::find_words, avx512::convert_short_numbers, nullptr, nullptr, avx512::find_fields},
    {"avx512vbmi2", avx512vbmi2::available, avx512vbmi2::find_words, avx512::convert_short_numbers, avx512vbmi2::write_settled, avx512vbmi2::write_nonzero,
     avx512vbmi2::find_fields},
#endif
};

const number_path& choose_best()
{
    // Backwards, so where avx2 and avx512 can both run, avx512 wins.
    for (auto path = std::rbegin(paths); path != std::rend(paths); ++path)
        if (path->available()) return *path;
    // Not reached while portable's `available` returns true.
    return paths[0];
}

}  // namespace

// The span views the static table itself, so it never dangles.
std::span<const number_path> number_paths() { return paths; }

const number_path& best_number_path()
{
    // Initialised once, safely even when threads convert at the same time.
    static const number_path& best = choose_best();
    return best;
}

}  // namespace sparsify
