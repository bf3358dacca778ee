#pragma once

// The whole public API: the row conversion, the table conversion and the
// library's version.

#include <sparsify/csv_conversion.hpp>
#include <sparsify/row_conversion.hpp>
#include <sparsify/version.hpp>
