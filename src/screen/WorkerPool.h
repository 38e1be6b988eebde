#pragma once
// The render worker threads of one run of the frame thread. The frame thread
// draws bands beside them once its own work for the frame is done: n render
// workers are the frame thread and n - 1 worker threads, each with a band
// image of its own.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "screen/FrameGate.h"

namespace tessary {

class FrameJob;
class IImage;

class WorkerPool {
public:
    // Starts up to `count` worker threads over `job`, which must outlive the
    // pool. Threads that cannot be made are left out: the others, and the
    // frame thread, take their bands (getStartFailure() tells why). Throws
    // when the pool itself cannot be set up.
    WorkerPool(FrameJob& job, uint32_t count);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Hands the job's opened frame to the workers, runs `alongside` on the
    // calling thread while they draw, then draws bands into `bandImage` until
    // none is left, and returns once every worker that took part has left the
    // frame. Whatever `alongside` throws is thrown again once the frame is
    // complete; a drawing thread's failure is the job's (FrameJob::getFailure).
    // Without worker threads the calling thread draws the frame first and
    // then runs `alongside`.
    void runFrame(IImage& bandImage, const std::function<void()>& alongside);
    // From inside `alongside`: draws on the calling thread the bands nobody
    // has taken, and returns once every band of the frame is presented (or
    // lost to an error) and no worker is in the frame any more.
    void finishFrame() noexcept;
    // Interrupts every worker, and only then joins each, so they wind down side by side.
    void shutdown();

    // Threads the pool holds: started and not yet joined.
    std::size_t getThreadCount() const;
    // Why the first worker thread left out could not be started; none when
    // every one started.
    std::exception_ptr getStartFailure() const { return startFailure_; }

private:
    struct Worker;

    FrameJob& job_;
    FrameGate gate_;
    std::exception_ptr startFailure_;
    // The calling thread's band image while runFrame runs.
    IImage* frameThreadImage_ = nullptr;
    std::vector<Worker> workers_;
};

}  // namespace tessary
