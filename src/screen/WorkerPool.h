#pragma once
// The render workers of one run of the frame thread: each has a thread, a
// band image of its own and a start and a done event.

#include <cstdint>
#include <vector>

namespace tessary {

class FrameJob;

class WorkerPool {
public:
    // Starts up to `count` workers over `job`, which must outlive the pool.
    // Workers that cannot be made are left out: bands that no worker takes,
    // the frame thread draws.
    WorkerPool(FrameJob& job, uint32_t count);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Wakes every worker that is still there and waits until each has run out of bands.
    void runFrame();
    // Interrupts every worker, and only then joins each, so they wind down side by side.
    void shutdown();

private:
    struct Worker;
    std::vector<Worker> workers_;
};

}  // namespace tessary
