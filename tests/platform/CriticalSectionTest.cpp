// The re-entrant lock: re-entry on one thread, exclusion across threads and
// release on every path.

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include <tessary/platform/CriticalSection.h>

namespace tessary {
namespace {

// Tells whether the lock is free by trying it from a fresh thread. On the holding thread try_lock
// would succeed through re-entry, so only another thread can tell held from free. A successful try
// is released at once, so the probe leaves the lock as it found it.
bool tryFromAnotherThread(CriticalSection& lock) {
    bool taken = false;
    std::thread other([&] {
        taken = lock.try_lock();
        if (taken) lock.unlock();
    });
    // The join comes before taken is read, so the other thread's write is visible here.
    other.join();
    return taken;
}

TEST(CriticalSectionTest, TheHoldingThreadMayEnterAgain) {
    CriticalSection lock;
    {
        const CriticalSectionGuard outer(lock);
        {
            const CriticalSectionGuard inner(lock);
            EXPECT_FALSE(tryFromAnotherThread(lock));
        }
        // Leaving the inner scope must not release the outer hold.
        EXPECT_FALSE(tryFromAnotherThread(lock));
    }
    // The lock is free to other threads only once both guards are gone.
    EXPECT_TRUE(tryFromAnotherThread(lock));
}

TEST(CriticalSectionTest, GuardReleasesWhenAnErrorUnwinds) {
    CriticalSection lock;
    try {
        const CriticalSectionGuard guard(lock);
        throw std::runtime_error("unwinding");
    } catch (const std::runtime_error&) {}
    // The guard's destructor runs during unwinding, before the catch body, so the probe finds the
    // lock free.
    EXPECT_TRUE(tryFromAnotherThread(lock));
}

TEST(CriticalSectionTest, ExcludesOtherThreads) {
    CriticalSection lock;
    long counter = 0;  // guarded by lock only
    constexpr int kThreads = 4;
    constexpr int kIncrements = 20000;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < kIncrements; ++j) {
                const CriticalSectionGuard guard(lock);
                // The counter is read and then written, so overlapping threads would lose counts.
                // The total of 4 * 20000 = 80000 holds only if exclusion survives re-entry on
                // every iteration.
                const CriticalSectionGuard reentered(lock);
                counter = counter + 1;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(static_cast<long>(kThreads) * kIncrements, counter);
}

}  // namespace
}  // namespace tessary
