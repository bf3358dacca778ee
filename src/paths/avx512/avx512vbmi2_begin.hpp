// Opens the region of the avx512vbmi2 path's code (target_region.hpp),
// closed by avx512vbmi2_end.hpp: AVX-512 F, BW, CD, VL, VBMI and VBMI2, BMI2
// and the population count, all that avx512vbmi2::available() checks.
// Included after every other header, and after `available()`, which stands
// outside the region. No include guard: it opens a region each time.

#include "paths/target_region.hpp"

#if defined(SPARSIFY_IN_TARGET_REGION)
#error "a target region is already open"
#endif
#define SPARSIFY_IN_TARGET_REGION 1

SPARSIFY_TARGET_REGION("avx512f,avx512bw,avx512cd,avx512vl,avx512vbmi,avx512vbmi2,bmi2,popcnt")
