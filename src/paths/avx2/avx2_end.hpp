// Closes the region that avx2_begin.hpp opens.
// No include guard: it closes a region each time.

SPARSIFY_END_TARGET_REGION
#undef SPARSIFY_IN_TARGET_REGION
