#pragma once
// The kernel families of one path, generated from their templates: every
// member of the fill, the blit and the viewed blit table, in the tables'
// index order.

#include "pixel/kernels/BlitKernel.h"
#include "pixel/kernels/FillKernel.h"
#include "pixel/kernels/KernelTables.h"

namespace tessary::kernels {

template <class Path>
constexpr KernelTables makeKernelTables() {
    return KernelTables{makeFillKernelTable<Path>(), makeBlitKernelTable<Path>(), makeViewedBlitKernelTable<Path>()};
}

}  // namespace tessary::kernels
