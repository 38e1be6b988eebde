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
//
// Bodies, one per kernel, made once per request before the first row:
//   FillBody<Mode, Weighting>          from (packed colour, exact weight, split weight)
//   BlitBody<Mode, Format, Weighting>  from (opacity weight)
//
// Their const members. p is the first target pixel drawn; a blit body takes,
// after each target address, the address of the source pixel shown there:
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

namespace tessary::kernels {

namespace contract {

template <class Path>
constexpr bool checkFlags() {
    static_assert(std::is_same_v<decltype(Path::kRuns), const bool>, "a path's kRuns is a constexpr bool");
    static_assert(std::is_same_v<decltype(Path::kNarrowRowMinPixels), const int32_t>,
                  "a path's kNarrowRowMinPixels is a constexpr int32_t");
    static_assert(Path::kNarrowRowMinPixels >= 0 && Path::kNarrowRowMinPixels <= kNarrowRowPixels,
                  "a path's narrow rows are 0 (none) to kNarrowRowPixels pixels wide at least");
    return true;
}

using Target = uint8_t*;
using Source = const uint8_t*;

// Whether a const body can be called as each member of the table above.
template <class Body, class = void>
struct FillGroup : std::false_type {};
template <class Body>
struct FillGroup<Body, std::void_t<decltype(std::declval<const Body&>()(Target{}))>> : std::true_type {};

template <class Body, class = void>
struct FillGroups : std::false_type {};
template <class Body>
struct FillGroups<Body, std::void_t<decltype(std::declval<const Body&>().groups(Target{}, int32_t{}))>>
    : std::true_type {};

template <class Body, Run Which, class = void>
struct FillExactRun : std::false_type {};
template <class Body, Run Which>
struct FillExactRun<Body, Which,
                    std::void_t<decltype(std::declval<const Body&>().template exactRun<Which>(Target{}, int32_t{}))>>
    : std::true_type {};

template <class Body, class = void>
struct FillExactEnds : std::false_type {};
template <class Body>
struct FillExactEnds<
    Body, std::void_t<decltype(std::declval<const Body&>().exactEnds(Target{}, int32_t{}, Target{}, int32_t{}))>>
    : std::true_type {};

template <class Body, class = void>
struct FillNarrowRow : std::false_type {};
template <class Body>
struct FillNarrowRow<
    Body, std::void_t<decltype(std::declval<const Body&>().narrowRow(Target{}, int32_t{}, int32_t{}, int32_t{}))>>
    : std::true_type {};

template <class Body, class = void>
struct BlitGroup : std::false_type {};
template <class Body>
struct BlitGroup<Body, std::void_t<decltype(std::declval<const Body&>()(Target{}, Source{}))>> : std::true_type {};

template <class Body, class = void>
struct BlitGroups : std::false_type {};
template <class Body>
struct BlitGroups<Body, std::void_t<decltype(std::declval<const Body&>().groups(Target{}, Source{}, int32_t{}))>>
    : std::true_type {};

template <class Body, Run Which, class = void>
struct BlitExactRun : std::false_type {};
template <class Body, Run Which>
struct BlitExactRun<
    Body, Which,
    std::void_t<decltype(std::declval<const Body&>().template exactRun<Which>(Target{}, Source{}, int32_t{}))>>
    : std::true_type {};

template <class Body, class = void>
struct BlitExactEnds : std::false_type {};
template <class Body>
struct BlitExactEnds<Body, std::void_t<decltype(std::declval<const Body&>().exactEnds(
                               Target{}, Source{}, int32_t{}, Target{}, Source{}, int32_t{}))>> : std::true_type {};

template <class Body, class = void>
struct BlitNarrowRow : std::false_type {};
template <class Body>
struct BlitNarrowRow<Body, std::void_t<decltype(std::declval<const Body&>().narrowRow(
                               Target{}, Source{}, int32_t{}, int32_t{}, int32_t{}))>> : std::true_type {};

}  // namespace contract

// True when Body, a FillBody of Path, provides what Path's flags promise;
// otherwise the build stops at the member that is missing.
template <class Path, class Body>
constexpr bool isFillBodyOf() {
    static_assert(contract::checkFlags<Path>());
    static_assert(std::is_constructible_v<Body, uint32_t, int, int>,
                  "a FillBody is made from the packed colour, the exact and the split weight");
    if constexpr (Path::kRuns) {
        static_assert(contract::FillGroups<Body>::value, "a path with kRuns draws a body: groups(p, groups)");
        static_assert(contract::FillExactRun<Body, Run::Head>::value && contract::FillExactRun<Body, Run::Tail>::value,
                      "a path with kRuns draws exact runs: exactRun<Run>(p, count)");
        static_assert(contract::FillExactEnds<Body>::value,
                      "a path with kRuns draws a row's two ends: exactEnds(head, headCount, tail, tailCount)");
    } else {
        static_assert(contract::FillGroup<Body>::value, "a path without kRuns draws a group of 8: operator()(p)");
    }
    if constexpr (Path::kNarrowRowMinPixels > 0)
        static_assert(contract::FillNarrowRow<Body>::value,
                      "a path with narrow rows draws them: narrowRow(p, count, bodyFirst, bodyPixels)");
    return true;
}

// The same for a BlitBody of Path.
template <class Path, class Body>
constexpr bool isBlitBodyOf() {
    static_assert(contract::checkFlags<Path>());
    static_assert(std::is_constructible_v<Body, int>, "a BlitBody is made from the opacity weight");
    if constexpr (Path::kRuns) {
        static_assert(contract::BlitGroups<Body>::value, "a path with kRuns draws a body: groups(p, source, groups)");
        static_assert(contract::BlitExactRun<Body, Run::Head>::value && contract::BlitExactRun<Body, Run::Tail>::value,
                      "a path with kRuns draws exact runs: exactRun<Run>(p, source, count)");
        static_assert(contract::BlitExactEnds<Body>::value,
                      "a path with kRuns draws a row's two ends: exactEnds(head, headSource, headCount, tail, "
                      "tailSource, tailCount)");
    } else {
        static_assert(contract::BlitGroup<Body>::value,
                      "a path without kRuns draws a group of 8: operator()(p, source)");
    }
    if constexpr (Path::kNarrowRowMinPixels > 0)
        static_assert(contract::BlitNarrowRow<Body>::value,
                      "a path with narrow rows draws them: narrowRow(p, source, count, bodyFirst, bodyPixels)");
    return true;
}

}  // namespace tessary::kernels
