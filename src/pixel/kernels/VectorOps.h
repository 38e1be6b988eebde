#pragma once
// The vector twins of the per-pixel arithmetic, written once over a vector
// policy V that supplies the instructions. Only templates live here, so that
// each instruction set gets its own copy. Included only by kernel sources.
//
// What a vector policy V provides (Sse2Vector, Avx2Vector, and the two
// policies of the AVX-512 path):
//   Reg                      a register of V::kPixels 32-bit pixels; kPixels
//                            divides a group of 8 or is 16 (a double group)
//   load(p), store(p, r)     the target's pixels; p lies on a 16-byte boundary
//   loadUnaligned(p), storeUnaligned(p, r)   pixels at any address
//   laneIndices()            0, 1, 2, ... in the 32-bit lanes
//   greater32(a, b)          all ones in the 32-bit lanes where a > b (signed)
//   set32(v), set16(v)       v in every 32- or 16-bit lane
//   add16, sub16, mulhi16 (unsigned), mullo16, srli16<N>, slli16<N>,
//                            16-bit lane arithmetic
//   alphaLanes(r)            each pixel's byte 3 in both of its 16-bit lanes
//   addSaturate8, subtractSaturate8   unsigned saturating bytes
//   andBits, orBits, xorBits
//   reverse(r)               the pixels of r in the opposite order
// and, for each source format of 1-3 bytes per pixel, a specialisation of
// VectorReader<V, Format> (below) that reads 8 pixels as a Group<V> without
// touching more than 4 bytes past the last one. The path over a policy is
// VectorPath<V> (VectorPath.h); what a path provides is in PathContract.h.

#include <cstdint>

#include <tessary/pixel/PixelFormat.h>
#include "pixel/kernels/ExactOps.h"
#include "pixel/kernels/KernelArea.h"
#include "pixel/kernels/SampleTables.h"

namespace tessary::kernels {

// A register of pixels with one channel per 16-bit lane, split by masks and
// shifts instead of byte shuffles (those compete for one execution port and
// were the bottleneck): `even` holds blue and red (bytes 0 and 2 of each
// pixel), `odd` green and byte 3. Both halves keep the pixel order, so one
// weight per pixel serves both: it only has to fill its pixel's 32-bit lane.
template <class V>
struct Channels {
    typename V::Reg even;
    typename V::Reg odd;
};

// Each channel c as c << 8 in its lane: the form mulhi wants, see mixHigh.
// Byte 3 becomes 0, so whatever is mixed from it stays 0.
template <class V>
inline Channels<V> widenHigh(typename V::Reg v) {
    return Channels<V>{V::template slli16<8>(v), V::andBits(v, V::set32(0x0000FF00u))};
}

// Each channel as it is, one per lane (byte 3's lane is left as it comes).
template <class V>
inline Channels<V> widen(typename V::Reg v) {
    return Channels<V>{V::andBits(v, V::set16(0x00FF)), V::template srli16<8>(v)};
}

// The pixels back from channels of at most 255 each.
template <class V>
inline typename V::Reg narrow(const Channels<V>& c) {
    return V::orBits(c.even, V::template slli16<8>(c.odd));
}

// mixSplit per lane. With b and d given as value << 8, mulhi(value << 8, w)
// is exactly (value × w) >> 8: each product is truncated on its own, as the
// split formula wants, in one instruction. The two add up to at most 255.
template <class V>
inline typename V::Reg mixHigh(typename V::Reg bHigh, typename V::Reg dHigh, typename V::Reg w) {
    const typename V::Reg inverse = V::sub16(V::set16(256), w);
    return V::add16(V::mulhi16(bHigh, w), V::mulhi16(dHigh, inverse));
}

// b × w + d × (256 − w) per lane, b and d as they are; the mix is the sum's
// high byte. Each product is at most 255 × 256 and so is their sum, so the
// 16-bit lane holds it. Kept whole, the products give mixExact, one
// truncation of the whole sum; with each cut to its high byte first they give
// mixSplit. kPerLane: `keep` says which, lane by lane (0xFFFF exact, 0xFF00
// split), so that one pass serves a register whose pixels take both roundings.
template <class V, bool kPerLane>
inline typename V::Reg mixSum(typename V::Reg b, typename V::Reg d, typename V::Reg w, typename V::Reg keep) {
    const typename V::Reg product = V::mullo16(b, w);
    const typename V::Reg inverseProduct = V::mullo16(d, V::sub16(V::set16(256), w));
    if constexpr (kPerLane) return V::add16(V::andBits(product, keep), V::andBits(inverseProduct, keep));
    return V::add16(product, inverseProduct);
}

// (toWeight(s) × d) >> 8 per lane, s plain and d given as d << 8;
// toWeight(v) = (v × 129) >> 7 = v + (v >> 7).
template <class V>
inline typename V::Reg multiplyLanes(typename V::Reg sPlain, typename V::Reg dHigh) {
    return V::mulhi16(dHigh, V::add16(sPlain, V::template srli16<7>(sPlain)));
}

// The blend of one mode. bytes: b for a register of pixels, bytes 0-2 exact
// (byte 3 any). high: b << 8 per channel lane, byte 3's lane 0, given d
// already widened by widenHigh.
template <class V, BlendMode Mode>
struct VectorBlend;

template <class V>
struct VectorBlend<V, BlendMode::Normal> {
    using Reg = typename V::Reg;
    static Reg bytes(Reg s, Reg) { return s; }
    static Channels<V> high(Reg s, Reg, const Channels<V>&) { return widenHigh<V>(s); }
};

template <class V>
struct VectorBlend<V, BlendMode::Add> {
    using Reg = typename V::Reg;
    static Reg bytes(Reg s, Reg d) { return V::addSaturate8(d, s); }
    static Channels<V> high(Reg s, Reg d, const Channels<V>&) { return widenHigh<V>(bytes(s, d)); }
};

template <class V>
struct VectorBlend<V, BlendMode::Subtract> {
    using Reg = typename V::Reg;
    static Reg bytes(Reg s, Reg d) { return V::subtractSaturate8(d, s); }
    static Channels<V> high(Reg s, Reg d, const Channels<V>&) { return widenHigh<V>(bytes(s, d)); }
};

template <class V>
struct VectorBlend<V, BlendMode::Multiply> {
    using Reg = typename V::Reg;
    static Channels<V> lanes(Reg s, const Channels<V>& dHigh) {
        const Channels<V> sPlain = widen<V>(s);
        return Channels<V>{multiplyLanes<V>(sPlain.even, dHigh.even), multiplyLanes<V>(sPlain.odd, dHigh.odd)};
    }
    static Reg bytes(Reg s, Reg d) { return narrow<V>(lanes(s, widenHigh<V>(d))); }
    static Channels<V> high(Reg s, Reg, const Channels<V>& dHigh) {
        const Channels<V> b = lanes(s, dHigh);
        return Channels<V>{V::template slli16<8>(b.even), V::template slli16<8>(b.odd)};
    }
};

// Multiply of the complements: 255 − v is v XOR 0xFF, and (255 − d) << 8 is
// (d << 8) XOR 0xFF00 (byte 3's lane stays 0).
template <class V>
struct VectorBlend<V, BlendMode::InverseMultiply> {
    using Reg = typename V::Reg;
    using Multiply = VectorBlend<V, BlendMode::Multiply>;
    static Reg bytes(Reg s, Reg d) {
        const Reg ones = V::set32(0xFFFFFFFFu);
        return Multiply::bytes(V::xorBits(s, ones), V::xorBits(d, ones));
    }
    static Channels<V> high(Reg s, Reg d, const Channels<V>& dHigh) {
        const Channels<V> complement{V::xorBits(dHigh.even, V::set16(0xFF00)),
                                     V::xorBits(dHigh.odd, V::set32(0x0000FF00u))};
        return Multiply::high(V::xorBits(s, V::set32(0xFFFFFFFFu)), d, complement);
    }
};

// A group of 8 pixels in registers.
template <class V>
struct Group {
    static constexpr int kRegisters = kGroupPixels / V::kPixels;
    typename V::Reg reg[kRegisters];
};

// toWeight(a) = (a × 129) >> 7 = a + (a >> 7), lane by lane.
template <class V>
struct AlphaWeight {
    typename V::Reg operator()(typename V::Reg a) const { return V::add16(a, V::template srli16<7>(a)); }
};

// weightSplit(a, o): a × o fits 16 bits (at most 65280); mulhi by 258 is the
// >> 16. weightExact(a, o) = toWeight((a × o) >> 8).
template <class V, Rounding R>
struct AlphaOpacityWeight {
    typename V::Reg opacity;
    typename V::Reg operator()(typename V::Reg a) const {
        const typename V::Reg product = V::mullo16(a, opacity);
        if constexpr (R == Rounding::Split) return V::mulhi16(product, V::set16(258));
        return AlphaWeight<V>{}(V::template srli16<8>(product));
    }
};

// The weight of each pixel of a register under one rounding, in every 16-bit
// lane of the pixel's 32-bit lane.
template <class V, Weighting W, Rounding R = Rounding::Split>
class VectorWeights;

template <class V, Rounding R>
class VectorWeights<V, Weighting::Constant, R> {
public:
    explicit VectorWeights(int weight) : weight_(V::set16(weight)) {}
    typename V::Reg of(typename V::Reg) const { return weight_; }

private:
    typename V::Reg weight_;
};

// From the alpha in byte 3, already in both 16-bit lanes of its pixel.
template <class V, class Weigh>
inline typename V::Reg weighAlphas(typename V::Reg s, const Weigh& weigh) {
    return weigh(V::alphaLanes(s));
}

template <class V, Rounding R>
class VectorWeights<V, Weighting::Alpha, R> {
public:
    explicit VectorWeights(int) {}
    typename V::Reg of(typename V::Reg s) const { return weighAlphas<V>(s, AlphaWeight<V>{}); }
};

template <class V, Rounding R>
class VectorWeights<V, Weighting::AlphaOpacity, R> {
public:
    explicit VectorWeights(int opacityWeight) : weigh_{V::set16(opacityWeight)} {}
    typename V::Reg of(typename V::Reg s) const { return weighAlphas<V>(s, weigh_); }

private:
    AlphaOpacityWeight<V, R> weigh_;
};

// Unweighted members keep a constant weight they never use.
template <Weighting W>
constexpr Weighting kStoredWeighting = W == Weighting::None ? Weighting::Constant : W;

// A weighted member's register from the two products per channel (mixSum):
// every pixel exact, or (kPerLane) each in the rounding `keep` gives its lanes,
// with w holding each pixel's weight in that rounding. The blue and red
// mixes come from the high bytes of the even sums; the green mixes already
// lie in byte 1 of the odd sums, and byte 3 is cleared as the scalar path does.
template <class V, BlendMode Mode, bool kPerLane = false>
inline typename V::Reg composeFromSums(typename V::Reg s, typename V::Reg d, typename V::Reg w,
                                       typename V::Reg keep = typename V::Reg{}) {
    const Channels<V> b = widen<V>(VectorBlend<V, Mode>::bytes(s, d));
    const Channels<V> dPlain = widen<V>(d);
    const typename V::Reg even = mixSum<V, kPerLane>(b.even, dPlain.even, w, keep);
    const typename V::Reg odd = mixSum<V, kPerLane>(b.odd, dPlain.odd, w, keep);
    return V::orBits(V::template srli16<8>(even), V::andBits(odd, V::set32(0x0000FF00u)));
}

// One register of pixels under one rounding: unweighted Normal stores s
// whole, every other member leaves byte 3 at 0, as the scalar path does.
template <class V, BlendMode Mode, Weighting W, Rounding R = Rounding::Split>
inline typename V::Reg compose(typename V::Reg s, typename V::Reg d, typename V::Reg w) {
    if constexpr (W == Weighting::None) {
        if constexpr (Mode == BlendMode::Normal)
            return s;
        else if constexpr (Mode == BlendMode::Add || Mode == BlendMode::Subtract)
            return V::andBits(VectorBlend<V, Mode>::bytes(s, d), V::set32(kColorMask));
        else
            return VectorBlend<V, Mode>::bytes(s, d);  // byte 3 multiplied by 0
    } else if constexpr (R == Rounding::Exact) {
        return composeFromSums<V, Mode>(s, d, w);
    } else {
        const Channels<V> dHigh = widenHigh<V>(d);
        const Channels<V> bHigh = VectorBlend<V, Mode>::high(s, d, dHigh);
        return narrow<V>(Channels<V>{mixHigh<V>(bHigh.even, dHigh.even, w), mixHigh<V>(bHigh.odd, dHigh.odd, w)});
    }
}

// tintPixel of every pixel of a register (SourceView.h): byte 3 ORed with
// the fill, then each byte times its weight, >> 8: with the byte given as
// c << 8, mulhi by the weight is exactly (c × w) >> 8.
template <class V, bool Tinted>
class VectorTint {
public:
    explicit VectorTint(const TintWeights& tint)
        : fill_(V::set32(tint.alphaFill)),
          evenWeights_(V::set32(uint32_t{tint.weight[0]} | uint32_t{tint.weight[2]} << 16)),
          oddWeights_(V::set32(uint32_t{tint.weight[1]} | uint32_t{tint.weight[3]} << 16)) {}
    typename V::Reg apply(typename V::Reg s) const {
        const typename V::Reg x = V::orBits(s, fill_);
        const typename V::Reg blueRed = V::mulhi16(V::template slli16<8>(x), evenWeights_);
        const typename V::Reg greenAlpha = V::mulhi16(V::andBits(x, V::set16(0xFF00)), oddWeights_);
        return V::orBits(blueRed, V::template slli16<8>(greenAlpha));
    }

private:
    typename V::Reg fill_;
    typename V::Reg evenWeights_;
    typename V::Reg oddWeights_;
};

template <class V>
class VectorTint<V, false> {
public:
    explicit VectorTint(const TintWeights&) {}
    typename V::Reg apply(typename V::Reg s) const { return s; }
};

// Reads 8 source pixels of one format as 32-bit pixels. The 32-bit formats
// are read as stored by every policy; each policy specialises the narrower ones.
template <class V, PixelFormat Format>
struct VectorReader {
    static_assert(bytesPerPixel(Format) == 4, "a vector policy reads its 1- to 3-byte formats itself");
    static Group<V> read(const uint8_t* p) {
        Group<V> group;
        for (int i = 0; i < Group<V>::kRegisters; ++i) group.reg[i] = V::loadUnaligned(p + i * V::kPixels * 4);
        return group;
    }
};

}  // namespace tessary::kernels
