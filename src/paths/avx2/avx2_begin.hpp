// Opens the region of the AVX2 path's code (target_region.hpp), closed by
// avx2_end.hpp: AVX2, FMA and the population count, all that
// avx2::available() checks. Included after every other header, and after
// `available()`, which stands outside the region. No include guard: it
// opens a region each time.

#include "paths/target_region.hpp"

#if defined(SPARSIFY_IN_TARGET_REGION)
#error "a target region is already open"
#endif
#define SPARSIFY_IN_TARGET_REGION 1

SPARSIFY_TARGET_REGION("avx2,fma,popcnt")
