#pragma once
// What the PNG fuzz target does with one input, shared with the unit test that
// replays the inputs kept from earlier fuzzing.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessary::fuzzing {

// Decodes every row of data with the decoder its first bytes name. PNG data
// (and data of no known kind) goes to PngLoader over an in-memory stream:
// inputs of odd length whole with loadPicture, even ones row by row with
// load. JPEG and BMP data goes through loadImage: odd lengths from memory,
// even ones from a stream. So every path meets every kind of input. Returns
// true when all rows decoded, false when the loader refused the input with
// its IoException; any other error propagates (and is a fault).
bool decodeAllRows(const uint8_t* data, std::size_t size);

// True when data is for the PNG loader, whose chunks carry CRCs.
bool isForThePngLoader(const uint8_t* data, std::size_t size);

// A copy of data in which every complete chunk carries its correct CRC, so
// that mutated inputs reach the decoder instead of stopping at the checksum.
std::vector<uint8_t> withCorrectCrcs(const uint8_t* data, std::size_t size);

}  // namespace tessary::fuzzing
