#pragma once
// How many render workers a Screen's frame thread runs: the one thing in
// which the two programs differ. `tessary` runs one per online processor,
// `tessary-single` exactly one and never asks how many processors there are.

#include <cstdint>
#include <functional>

#include <tessary/Export.h>

namespace tessary {

/// How many render workers a Screen's frame thread runs: asked on the frame
/// thread each time it starts, before any worker exists. The frame thread is
/// one of the render workers: n workers are the frame thread and n - 1
/// threads that draw bands beside it.
using WorkerCount = std::function<uint32_t()>;

/// More is clamped to this many; a thread per processor stays far below it.
constexpr uint32_t kMaxRenderWorkers = 256;

/// One worker per online processor (the processor query happens on each call).
TESSARY_API WorkerCount onePerProcessor();

/// Exactly `count` workers, with no processor query. With 0, as with 1, the
/// frame thread composes every band itself.
TESSARY_API WorkerCount fixedWorkers(uint32_t count);

/// fixedWorkers(1): the count of `tessary-single`.
TESSARY_API WorkerCount singleWorker();

}  // namespace tessary
