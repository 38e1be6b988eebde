#pragma once
// Reading a byte stream front to back. The public operations forward unchanged
// to the protected ...Impl operations that implementations override.

#include <cstddef>

#include <tessary/Export.h>

namespace tessary {

/// Reading a byte stream front to back. A stream is used by one thread at a
/// time; the PNG loader holds it by shared pointer while it decodes.
class TESSARY_API ISequentialStreamReader {
public:
    virtual ~ISequentialStreamReader() = default;

    /// Copies up to size bytes into buffer; returns the count delivered, fewer
    /// than size only at the end of the stream. Errors are the implementation's.
    std::size_t read(void* buffer, std::size_t size) { return readImpl(buffer, size); }
    /// Passes over count bytes; returns how far the position moved.
    std::size_t skip(std::size_t count) { return skipImpl(count); }
    /// True exactly at the end of the stream.
    bool isEof() { return isEofImpl(); }

protected:
    ISequentialStreamReader() = default;
    ///@{
    /// Copying is for derived classes only.
    ISequentialStreamReader(const ISequentialStreamReader&) = default;
    ISequentialStreamReader& operator=(const ISequentialStreamReader&) = default;
    ///@}

    ///@{
    /// The implementations of read(), skip() and isEof().
    virtual std::size_t readImpl(void* buffer, std::size_t size) = 0;
    virtual std::size_t skipImpl(std::size_t count) = 0;
    virtual bool isEofImpl() = 0;
    ///@}
};

}  // namespace tessary
