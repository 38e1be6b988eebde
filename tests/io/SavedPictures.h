#pragma once
// Pictures for the writer's tests: noise that does not compress, and the rows
// a loader is expected to give back.

#include <cstdint>
#include <vector>

#include <tessary/pixel/IImage.h>
#include "tests/pixel/TestImage.h"

namespace tessary::testing {

// Fills every byte (padding included) with deterministic noise.
void fillWithNoise(test::TestImage& image, uint32_t seed);

// The rows a loader must give back: padding dropped, and of Bgrx32 only
// blue, green and red.
std::vector<uint8_t> expectedRows(const test::TestImage& image);

// The image's rows without their padding.
std::vector<uint8_t> imageRows(const IImage& image);

}  // namespace tessary::testing
