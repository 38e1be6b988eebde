#pragma once
// The kernel paths this processor runs, as the parameters of the tests that
// run on each, and a guard that puts the active path back.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <tessary/pixel/KernelPath.h>

namespace tessary::test {

inline std::vector<KernelPath> supportedPaths() {
    std::vector<KernelPath> paths;
    for (int32_t p = 0; p < kKernelPathCount; ++p)
        if (isKernelPathSupported(static_cast<KernelPath>(p))) paths.push_back(static_cast<KernelPath>(p));
    return paths;
}

// Names the instances of a parameterised test after their paths.
inline std::string pathName(const ::testing::TestParamInfo<KernelPath>& info) { return getKernelPathName(info.param); }

// A test that selects paths leaves the one it found active, whatever the
// environment chose, for the tests after it.
class ActivePathGuard {
public:
    ActivePathGuard() = default;
    ~ActivePathGuard() { setActiveKernelPath(saved_); }
    ActivePathGuard(const ActivePathGuard&) = delete;
    ActivePathGuard& operator=(const ActivePathGuard&) = delete;

private:
    KernelPath saved_ = getActiveKernelPath();
};

}  // namespace tessary::test
