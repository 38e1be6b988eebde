/*
 * Hands out the borrowed head bytes first, then forwards to rest once they run out; read and skip
 * both take from the head before touching rest, and a null rest ends the stream with the head.
 */
#include "io/SplicedStreamReader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tessary {

SplicedStreamReader::SplicedStreamReader(const uint8_t* head, std::size_t headSize,
                                         std::shared_ptr<ISequentialStreamReader> rest)
    : head_(head), headLeft_(headSize), rest_(std::move(rest)) {}

std::size_t SplicedStreamReader::readImpl(void* buffer, std::size_t size) {
    const std::size_t fromHead = std::min(size, headLeft_);
    if (fromHead != 0) std::memcpy(buffer, head_, fromHead);
    head_ += fromHead;
    headLeft_ -= fromHead;
    // With 4 head bytes left, a read of 10 copies those 4 and asks rest for 6 at buffer+4.
    if (fromHead == size || !rest_) return fromHead;
    return fromHead + rest_->read(static_cast<uint8_t*>(buffer) + fromHead, size - fromHead);
}

std::size_t SplicedStreamReader::skipImpl(std::size_t count) {
    const std::size_t fromHead = std::min(count, headLeft_);
    head_ += fromHead;
    headLeft_ -= fromHead;
    if (fromHead == count || !rest_) return fromHead;
    return fromHead + rest_->skip(count - fromHead);
}

// The end comes only with the head drained and rest absent or at its own end.
bool SplicedStreamReader::isEofImpl() { return headLeft_ == 0 && (!rest_ || rest_->isEof()); }

}  // namespace tessary
