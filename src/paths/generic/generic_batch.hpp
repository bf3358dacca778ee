// The batch driver of the vector paths, written once: a batch's words go
// through the path's conversion eight at a time, and the bits of the groups
// gather into `short_numbers` (vector_number.hpp).
//
// Each vector path includes this file inside its own namespace and its own
// target region, as it includes generic_number.hpp, after it has defined
// with its own instructions
//   convert_group(words, first, result): converts words[first, first + 8),
//   stores their texts and lengths in `result` at `first`, and returns their
//   bits (`group_bits`, generic_number.hpp).
// Not meant to be included anywhere else: no include guard, no includes.

// `convert_short_numbers` (vector_number.hpp). One call for several groups,
// so that the constants are loaded once.
SPARSIFY_KERNEL void convert_groups(const char* const* words, int count, short_numbers& result)
{
    std::uint32_t negative = 0;
    std::uint32_t settled = 0;
    std::uint32_t breaks = 0;
    for (int first = 0; first < count; first += 8) {
        const group_bits group = convert_group(words, first, result);
        negative |= group.negative << first;
        settled |= group.settled << first;
        breaks |= group.breaks << first;
    }
    // The words past `count` fill the last group, and count for nothing.
    const std::uint32_t counted = count < max_short_numbers ? (std::uint32_t{1} << count) - 1 : ~std::uint32_t{0};
    result.negative = negative & counted;
    result.settled = settled & counted;
    result.breaks = breaks & counted;
}
