#pragma once

// SPARSIFY_API marks what the library exports: its public API and nothing
// else.
#define SPARSIFY_API
