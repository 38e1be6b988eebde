#pragma once
// A naive model of blitTransformed, one destination pixel and one channel at a
// time: each pixel's sample position computed on its own from its index (the
// kernels step along a row; the test sizes keep the products within 64
// bits), the four bilinear neighbours read and clamped one
// by one, then mixed by the blit model's modelPixel.

#include <algorithm>
#include <cstdint>

#include <tessary/pixel/ChannelMath.h>
#include <tessary/pixel/TransformedBlit.h>
#include "PixelModel.h"
#include "TestImage.h"

namespace tessary::test {

inline BlitTransform transformOf(const Rect& sourceRect, Filter filter, Flip flip = Flip::None,
                                 Color tint = Color::gray(255)) {
    BlitTransform transform;
    transform.sourceRect = sourceRect;
    transform.filter = filter;
    transform.flip = flip;
    transform.tint = tint;
    return transform;
}

// A source pixel's four bytes as the kernels read them (byte 3: alpha, or
// for Gray8 the level again, for Bgr24 0).
struct SampleBytes {
    int byte[4];
};

// A sample tinted: alpha 255 for a source without alpha, then each byte
// times its tint component's weight, >> 8.
inline void modelTint(SampleBytes& s, const Color& tint, bool sourceAlpha) {
    const uint32_t packed = tint.pack();
    const int component[4] = {int(packed & 0xFF), int(packed >> 8 & 0xFF), int(packed >> 16 & 0xFF), tint.getAlpha()};
    if (!sourceAlpha) s.byte[3] = 255;
    for (int c = 0; c < 4; ++c) s.byte[c] = (s.byte[c] * toWeight(component[c])) >> 8;
}

inline SampleBytes readBytes(const TestImage& source, int64_t u, int64_t v) {
    const SourcePixel s = readSource(source, static_cast<int32_t>(u), static_cast<int32_t>(v));
    return {{s.channel[0], s.channel[1], s.channel[2], s.byte3}};
}

// The sample of destination index i along one axis: the nearest source index,
// or the bilinear pair's left index and the right one's 7-bit weight.
struct AxisSample {
    int64_t index;
    int weight;
};

inline AxisSample modelAxis(int64_t i, int64_t sourceSize, int64_t destinationSize, bool flipped, Filter filter) {
    const int64_t j = flipped ? destinationSize - 1 - i : i;
    const int64_t center = (2 * j + 1) * sourceSize * 65536 / (2 * destinationSize);
    if (filter == Filter::Nearest) return {center / 65536, 0};
    const int64_t position = center - 32768;
    if (position < 0) return {0, 0};
    const int64_t left = position / 65536;
    if (left >= sourceSize - 1) return {sourceSize - 1, 0};
    return {left, static_cast<int>(position % 65536 / 512)};
}

inline SampleBytes modelSample(const TestImage& source, const Rect& sourceRect, AxisSample x, AxisSample y) {
    const int64_t right = std::min<int64_t>(x.index + 1, sourceRect.right - sourceRect.left - 1);
    const int64_t lower = std::min<int64_t>(y.index + 1, sourceRect.bottom - sourceRect.top - 1);
    const SampleBytes c[2][2] = {
        {readBytes(source, sourceRect.left + x.index, sourceRect.top + y.index),
         readBytes(source, sourceRect.left + right, sourceRect.top + y.index)},
        {readBytes(source, sourceRect.left + x.index, sourceRect.top + lower),
         readBytes(source, sourceRect.left + right, sourceRect.top + lower)},
    };
    SampleBytes result{};
    for (int b = 0; b < 4; ++b) {
        const int sum = c[0][0].byte[b] * (128 - x.weight) * (128 - y.weight) +
                        c[0][1].byte[b] * x.weight * (128 - y.weight) + c[1][0].byte[b] * (128 - x.weight) * y.weight +
                        c[1][1].byte[b] * x.weight * y.weight;
        result.byte[b] = (sum + 8192) >> 14;
    }
    return result;
}

inline void modelTransformedBlit(const ClipContext* context, const TestImage& source, TestImage& target, BlendMode mode,
                                 const Rect& rect, const BlitTransform& transform, uint8_t opacity) {
    const Rect& sr = transform.sourceRect;
    const Color& tint = transform.tint;
    if (!coversPixels(rect) || !coversPixels(sr) || opacity == 0 || static_cast<uint32_t>(mode) > 4 ||
        static_cast<uint32_t>(source.getFormat()) > 4 || static_cast<uint32_t>(transform.filter) > 1 ||
        static_cast<uint32_t>(transform.flip) > 3 || tint.getAlpha() == 0)
        return;
    int64_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    if (context != nullptr) {
        l += context->offset.x;
        r += context->offset.x;
        t += context->offset.y;
        b += context->offset.y;
    }
    const int64_t placedLeft = l, placedTop = t;
    if (context != nullptr && !isEmpty(context->clip)) {
        l = std::max<int64_t>(l, context->clip.left);
        r = std::min<int64_t>(r, context->clip.right);
        t = std::max<int64_t>(t, context->clip.top);
        b = std::min<int64_t>(b, context->clip.bottom);
    }
    l = std::max<int64_t>(l, 0);
    t = std::max<int64_t>(t, 0);
    r = std::min<int64_t>(r, target.getWidth());
    b = std::min<int64_t>(b, target.getHeight());
    if (l >= r || t >= b) return;

    const int64_t sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    const int64_t dw = int64_t{rect.right} - rect.left, dh = int64_t{rect.bottom} - rect.top;
    const bool flipX = (static_cast<int>(transform.flip) & 1) != 0;
    const bool flipY = (static_cast<int>(transform.flip) & 2) != 0;
    const bool neutral = isNeutralTint(tint);
    const bool sourceAlpha = hasAlpha(source.getFormat());
    const bool sampleAlpha = sourceAlpha || tint.getAlpha() < 255;
    const int opacityWeight = opacity < 255 ? toWeight(opacity) : -1;
    for (int64_t y = t; y < b; ++y) {
        const AxisSample v = modelAxis(y - placedTop, sh, dh, flipY, transform.filter);
        const auto rowAddress = reinterpret_cast<std::uintptr_t>(target.pixel(0, int32_t(y)));
        for (int64_t x = l; x < r; ++x) {
            const AxisSample u = modelAxis(x - placedLeft, sw, dw, flipX, transform.filter);
            SampleBytes s = modelSample(source, sr, u, v);
            if (!neutral) modelTint(s, tint, sourceAlpha);
            modelPixel(target.pixel(int32_t(x), int32_t(y)), SourcePixel{{s.byte[0], s.byte[1], s.byte[2]}, s.byte[3]},
                       mode, isVectorColumn(rowAddress, int32_t(l), int32_t(r), int32_t(x)),
                       sampleAlpha ? s.byte[3] : -1, opacityWeight);
        }
    }
}

}  // namespace tessary::test
