#pragma once
// What a kernel path provides, written once and checked at compile time: the
// fill and blit kernels and the row traversal take nothing else from a path.
// PortablePath, VectorPath<V> and Avx512Path differ only in their two flags
// and so in which body members they provide.
//
// Flags:
//   kRuns                (bool) the path draws a row's body, its exact runs
//                        and a wide row's two ends itself, whole
//   kNarrowRowMinPixels  (int32_t, 0 .. kNarrowRowPixels) rows of this many to
//                        kNarrowRowPixels pixels are drawn in one call; 0: never
//   kTintsAsItReads      (bool) its blit bodies read tinted views; a path
//                        without it leaves a tinted request to the sampling
//                        kernels and its viewed table holds no tinted member
//   kReadsEveryOther     (bool) the same for the every-other view
//
// Bodies, one per kernel, made once per request before the first row:
//   FillBody<Mode, Weighting>          from (packed colour, exact weight, split weight)
//   BlitBody<Mode, Format, Weighting, View>  from (opacity weight, tint); it
//                                      reads its source through the view
//                                      (SourceView.h)
//
// Their const members. p is the first target pixel drawn; a blit body takes,
// after each target address, the address of the source pixel shown there
// (in a reversed view, the pixels shown to its right lie to its left):
//
//   member                                  provided when     draws
//   operator()(p)                           not kRuns         one group of 8, p on a 16-byte boundary
//   groups(p, groups)                       kRuns             that many groups, from p on a 16-byte boundary
//   exactRun<Run>(p, count)                 kRuns             count pixels of a head or a tail, exact rounding
//   exactEnds(head, headCount,              kRuns             a wide row's head and tail, after its body
//             tail, tailCount)
//   narrowRow(p, count, bodyFirst,          kNarrowRowMin-    a row of count pixels whose body is pixels
//             bodyPixels)                   Pixels > 0        bodyFirst .. bodyFirst + bodyPixels - 1, each
//                                                             pixel in its segment's rounding
//
// Without kRuns, the kernel draws the head and the tail a pixel at a time with
// ExactOps.h and the body one group at a time.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "pixel/kernels/RowTraversal.h"
#include "pixel/kernels/SampleTables.h"

namespace tessary::kernels {

namespace contract {

template <class Path>
constexpr bool checkFlags() {
    static_assert(std::is_same_v<decltype(Path::kRuns), const bool>, "a path's kRuns is a constexpr bool");
    static_assert(std::is_same_v<decltype(Path::kNarrowRowMinPixels), const int32_t>,
                  "a path's kNarrowRowMinPixels is a constexpr int32_t");
    static_assert(Path::kNarrowRowMinPixels >= 0 && Path::kNarrowRowMinPixels <= kNarrowRowPixels,
                  "a path's kNarrowRowMinPixels lies in 0 (no narrow rows) .. kNarrowRowPixels");
    static_assert(std::is_same_v<decltype(Path::kTintsAsItReads), const bool>,
                  "a path's kTintsAsItReads is a constexpr bool");
    static_assert(std::is_same_v<decltype(Path::kReadsEveryOther), const bool>,
                  "a path's kReadsEveryOther is a constexpr bool");
    return true;
}

using Target = uint8_t*;
using Source = const uint8_t*;

// Whether Op<Body>, a call of one member of the table above on a const body,
// is well-formed.
template <class Void, template <class> class Op, class Body>
struct Detector : std::false_type {};
template <template <class> class Op, class Body>
struct Detector<std::void_t<Op<Body>>, Op, Body> : std::true_type {};
template <template <class> class Op, class Body>
constexpr bool kProvides = Detector<void, Op, Body>::value;

template <class Body>
using FillGroup = decltype(std::declval<const Body&>()(Target{}));
template <class Body>
using FillGroups = decltype(std::declval<const Body&>().groups(Target{}, int32_t{}));
template <class Body>
using FillHeadRun = decltype(std::declval<const Body&>().template exactRun<Run::Head>(Target{}, int32_t{}));
template <class Body>
using FillTailRun = decltype(std::declval<const Body&>().template exactRun<Run::Tail>(Target{}, int32_t{}));
template <class Body>
using FillExactEnds = decltype(std::declval<const Body&>().exactEnds(Target{}, int32_t{}, Target{}, int32_t{}));
template <class Body>
using FillNarrowRow = decltype(std::declval<const Body&>().narrowRow(Target{}, int32_t{}, int32_t{}, int32_t{}));

template <class Body>
using BlitGroup = decltype(std::declval<const Body&>()(Target{}, Source{}));
template <class Body>
using BlitGroups = decltype(std::declval<const Body&>().groups(Target{}, Source{}, int32_t{}));
template <class Body>
using BlitHeadRun = decltype(std::declval<const Body&>().template exactRun<Run::Head>(Target{}, Source{}, int32_t{}));
template <class Body>
using BlitTailRun = decltype(std::declval<const Body&>().template exactRun<Run::Tail>(Target{}, Source{}, int32_t{}));
template <class Body>
using BlitExactEnds =
    decltype(std::declval<const Body&>().exactEnds(Target{}, Source{}, int32_t{}, Target{}, Source{}, int32_t{}));
template <class Body>
using BlitNarrowRow =
    decltype(std::declval<const Body&>().narrowRow(Target{}, Source{}, int32_t{}, int32_t{}, int32_t{}));

}  // namespace contract

// True when Body, a FillBody of Path, provides what Path's flags promise;
// otherwise the build stops at the member that is missing.
template <class Path, class Body>
constexpr bool isFillBodyOf() {
    static_assert(contract::checkFlags<Path>());
    static_assert(std::is_constructible_v<Body, uint32_t, int, int>,
                  "a FillBody is made from the packed colour, the exact and the split weight");
    if constexpr (Path::kRuns) {
        static_assert(contract::kProvides<contract::FillGroups, Body>,
                      "a path with kRuns draws a body: groups(p, groups)");
        static_assert(
            contract::kProvides<contract::FillHeadRun, Body> && contract::kProvides<contract::FillTailRun, Body>,
            "a path with kRuns draws exact runs: exactRun<Run>(p, count)");
        static_assert(contract::kProvides<contract::FillExactEnds, Body>,
                      "a path with kRuns draws a row's two ends: exactEnds(head, headCount, tail, tailCount)");
    } else {
        static_assert(contract::kProvides<contract::FillGroup, Body>,
                      "a path without kRuns draws a group of 8: operator()(p)");
    }
    if constexpr (Path::kNarrowRowMinPixels > 0)
        static_assert(contract::kProvides<contract::FillNarrowRow, Body>,
                      "a path with narrow rows draws them: narrowRow(p, count, bodyFirst, bodyPixels)");
    return true;
}

// The same for a BlitBody of Path.
template <class Path, class Body>
constexpr bool isBlitBodyOf() {
    static_assert(contract::checkFlags<Path>());
    static_assert(std::is_constructible_v<Body, int, const TintWeights&>,
                  "a BlitBody is made from the opacity weight and the tint");
    if constexpr (Path::kRuns) {
        static_assert(contract::kProvides<contract::BlitGroups, Body>,
                      "a path with kRuns draws a body: groups(p, source, groups)");
        static_assert(
            contract::kProvides<contract::BlitHeadRun, Body> && contract::kProvides<contract::BlitTailRun, Body>,
            "a path with kRuns draws exact runs: exactRun<Run>(p, source, count)");
        static_assert(contract::kProvides<contract::BlitExactEnds, Body>,
                      "a path with kRuns draws a row's two ends: exactEnds(head, headSource, headCount, tail, "
                      "tailSource, tailCount)");
    } else {
        static_assert(contract::kProvides<contract::BlitGroup, Body>,
                      "a path without kRuns draws a group of 8: operator()(p, source)");
    }
    if constexpr (Path::kNarrowRowMinPixels > 0)
        static_assert(contract::kProvides<contract::BlitNarrowRow, Body>,
                      "a path with narrow rows draws them: narrowRow(p, source, count, bodyFirst, bodyPixels)");
    return true;
}

}  // namespace tessary::kernels
