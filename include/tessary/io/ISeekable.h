#pragma once
// Positioning inside a stream; positions and lengths are signed byte counts.

#include <cstdint>

#include <tessary/Export.h>
#include <tessary/io/SeekOrigin.h>

namespace tessary {

/// Positioning inside a stream. Each public operation forwards unchanged to
/// its protected ...Impl operation, which implementations override. Like the
/// reading side, it is used by one thread at a time.
class TESSARY_API ISeekable {
public:
    virtual ~ISeekable() = default;

    /// Moves the position by distance from origin. A position past the end is
    /// allowed; one before the start raises the implementation's error.
    void seek(int64_t distance, SeekOrigin origin) { seekImpl(distance, origin); }
    /// The position, in bytes from the start.
    int64_t getCursor() { return getCursorImpl(); }
    /// The stream's length in bytes.
    int64_t getLength() { return getLengthImpl(); }

protected:
    ISeekable() = default;
    ///@{
    /// Copying is for derived classes only.
    ISeekable(const ISeekable&) = default;
    ISeekable& operator=(const ISeekable&) = default;
    ///@}

    ///@{
    /// The implementations of seek(), getCursor() and getLength().
    virtual void seekImpl(int64_t distance, SeekOrigin origin) = 0;
    virtual int64_t getCursorImpl() = 0;
    virtual int64_t getLengthImpl() = 0;
    ///@}
};

}  // namespace tessary
