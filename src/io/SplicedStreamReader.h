#pragma once
// A stream of bytes in memory followed by another stream: the bytes already
// read from a stream to tell its kind are given again to its decoder, and a
// caller's buffer is read without a copy.

#include <cstddef>
#include <cstdint>
#include <memory>

#include <tessary/io/ISequentialStreamReader.h>

namespace tessary {

class SplicedStreamReader : public ISequentialStreamReader {
public:
    // head (borrowed: it must outlive the reader) comes first, then rest,
    // which may be null for a stream of head alone.
    SplicedStreamReader(const uint8_t* head, std::size_t headSize, std::shared_ptr<ISequentialStreamReader> rest);

protected:
    std::size_t readImpl(void* buffer, std::size_t size) override;
    std::size_t skipImpl(std::size_t count) override;
    bool isEofImpl() override;

private:
    const uint8_t* head_;
    std::size_t headLeft_;
    std::shared_ptr<ISequentialStreamReader> rest_;
};

}  // namespace tessary
