#pragma once
// Runs a clean-up when its scope ends, however it ends: for the one-off
// undo steps that do not deserve a class of their own.

#include <utility>

namespace tessary {

// The clean-up must not throw: it runs from a destructor, also while an
// exception unwinds.
template <typename Cleanup>
class ScopeExit {
public:
    explicit ScopeExit(Cleanup cleanup) : cleanup_(std::move(cleanup)) {}
    ~ScopeExit() { cleanup_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Cleanup cleanup_;
};

}  // namespace tessary
