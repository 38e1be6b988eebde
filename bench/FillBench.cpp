// Fill throughput of every member of the family on every kernel path, beside
// memset of the same bytes and pixman's nearest operation on the same pixels.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <tessary/pixel/Color.h>
#include <tessary/pixel/Fill.h>
#include "PixelBenchSupport.h"

namespace {

using namespace tessary;
using namespace tessary::bench;

// kModes and kModeNames are parallel arrays read by the same index in members(), so both must keep
// the same order and the same five entries.
constexpr BlendMode kModes[] = {BlendMode::Normal, BlendMode::Add, BlendMode::Subtract, BlendMode::Multiply,
                                BlendMode::InverseMultiply};
const char* const kModeNames[] = {"Normal", "Add", "Subtract", "Multiply", "InverseMultiply"};

// One benchmark case: a blend mode, whether the fill gets opacity 128 rather than 255, whether its
// colour has alpha 128, and the name used in benchmark and ratio labels.
struct Member {
    BlendMode mode;
    bool withOpacity;
    bool translucent;
    std::string name;
};

// Builds 5 × 2 × 2 = 20 members; the name appends "+alpha" before "+opacity", so Add translucent
// with opacity is "Add+alpha+opacity", and the plain case is just the mode name.
std::vector<Member> members() {
    std::vector<Member> result;
    for (int m = 0; m < 5; ++m)
        for (const bool withOpacity : {false, true})
            for (const bool translucent : {false, true})
                result.push_back(Member{
                    kModes[m], withOpacity, translucent,
                    std::string(kModeNames[m]) + (translucent ? "+alpha" : "") + (withOpacity ? "+opacity" : "")});
    return result;
}

// pixman's nearest operation for a member: a solid source under the matching
// operator, with a solid mask standing for the opacity. pixman has no
// subtract; ADD, the same saturating per-byte work, stands in. MULTIPLY and
// SCREEN run on pixman's general path, so those members are also set against
// OVER, pixman's fastest blending path.
struct PixmanEquivalent {
    // name carries no size suffix; fill selects pixman_fill instead of pixman_image_composite32,
    // and op is then unused.
    std::string name;
    pixman_op_t op;
    bool fill;
};

// Only the opaque Normal member without opacity maps to a plain fill. Add and Subtract produce
// identical names, so registerAll registers that baseline once and both members' ratios point at
// it.
PixmanEquivalent pixmanEquivalent(const Member& member) {
    const std::string mask = member.withOpacity ? "+mask" : "";
    const std::string alpha = member.translucent ? "+alpha" : "";
    switch (member.mode) {
        case BlendMode::Normal:
            if (!member.withOpacity && !member.translucent) return {"pixman_fill", PIXMAN_OP_SRC, true};
            return {"pixman_over" + alpha + mask, PIXMAN_OP_OVER, false};
        case BlendMode::Add: return {"pixman_add" + alpha + mask, PIXMAN_OP_ADD, false};
        case BlendMode::Subtract: return {"pixman_add" + alpha + mask, PIXMAN_OP_ADD, false};
        case BlendMode::Multiply: return {"pixman_multiply" + alpha + mask, PIXMAN_OP_MULTIPLY, false};
        case BlendMode::InverseMultiply: return {"pixman_screen" + alpha + mask, PIXMAN_OP_SCREEN, false};
    }
    // Reached only for a mode value outside the switch's cases.
    return {"pixman_over", PIXMAN_OP_OVER, false};
}

// Every benchmark of one size reports the same counts, 4 bytes a pixel: a band of 800 × 10 gives
// 8,000 items and 32,000 bytes per iteration. This is what makes RatioReporter's ratios of times
// ratios of speeds.
void setPixels(benchmark::State& state, const TargetSize& size) {
    state.SetItemsProcessed(state.iterations() * int64_t{size.width} * size.height);
    state.SetBytesProcessed(state.iterations() * int64_t{size.width} * size.height * 4);
}

// For each size, one target image is captured by every lambda, so memset, pixman and every kernel
// write the same memory. The memset and pixman baselines are registered first, then each path ×
// member, and ratios refer to them by full name.
void registerAll(RatioReporter& reporter) {
    const std::vector<Member> all = members();
    for (const TargetSize& size : kSizes) {
        const std::string suffix = std::string("/") + size.name;
        auto target = makeBandImage(size);
        const Rect rect{0, 0, size.width, size.height};

        benchmark::RegisterBenchmark(("memset" + suffix).c_str(), [target, size](benchmark::State& state) {
            // This byte count covers the whole image only because makeBandImage sets the pitch to
            // width × 4.
            const std::size_t bytes = std::size_t(size.width) * 4 * std::size_t(size.height);
            for (auto _ : state) {
                std::memset(target->lock(), 0x5A, bytes);
                benchmark::ClobberMemory();
            }
            setPixels(state, size);
        });

        // Names of pixman baselines already registered for this size; the linear scan below skips
        // duplicates such as Subtract's reuse of ADD.
        std::vector<std::string> pixmanDone;
        for (const Member& member : all) {
            const PixmanEquivalent equivalent = pixmanEquivalent(member);
            bool registered = false;
            for (const std::string& name : pixmanDone) registered = registered || name == equivalent.name;
            if (registered) continue;
            pixmanDone.push_back(equivalent.name);
            benchmark::RegisterBenchmark(
                (equivalent.name + suffix).c_str(), [target, size, member, equivalent](benchmark::State& state) {
                    // The pixman view and both solid images are made once per run, outside the
                    // timed loop; the view shares the target's pixels. Source alpha 128 and mask
                    // alpha 128 match the kernel's translucent colour and opacity 128.
                    auto destination = wrapForPixman(*target, PIXMAN_x8r8g8b8);
                    auto source = pixmanSolid(200, 100, 50, member.translucent ? 128 : 255);
                    auto mask = pixmanSolid(0, 0, 0, 128);
                    for (auto _ : state) {
                        if (equivalent.fill) {
                            // pixman_fill takes its stride in 32-bit words, hence the pitch
                            // divided by 4.
                            pixman_fill(reinterpret_cast<uint32_t*>(target->lock()), target->getPitch() / 4, 32, 0, 0,
                                        size.width, size.height, 0x00C86432);
                        } else {
                            pixman_image_composite32(equivalent.op, source->image,
                                                     member.withOpacity ? mask->image : nullptr, destination->image, 0,
                                                     0, 0, 0, 0, 0, size.width, size.height);
                        }
                        benchmark::ClobberMemory();
                    }
                    setPixels(state, size);
                });
        }

        for (const KernelPath path : supportedPaths()) {
            for (const Member& member : all) {
                const std::string name = "fill/" + std::string(getKernelPathName(path)) + "/" + member.name + suffix;
                benchmark::RegisterBenchmark(name.c_str(), [target, size, member, path, rect](benchmark::State& state) {
                    const Color color = member.translucent ? Color::rgba(200, 100, 50, 128) : Color::rgb(200, 100, 50);
                    const uint8_t opacity = member.withOpacity ? 128 : 255;
                    for (auto _ : state) {
                        fill(path, color, nullptr, *target, member.mode, rect, opacity);
                        benchmark::ClobberMemory();
                    }
                    setPixels(state, size);
                });
                // Ratios are recorded only for the best path, so each label appears once per size.
                if (path != getBestKernelPath()) continue;
                const std::string label = member.name + " " + size.name;
                // The memset ratio is kept to the one member whose work is a plain opaque store.
                if (member.mode == BlendMode::Normal && !member.withOpacity && !member.translucent)
                    reporter.addRatio(label + " vs memset", name, "memset" + suffix);
                reporter.addRatio(label + " vs " + pixmanEquivalent(member).name, name,
                                  pixmanEquivalent(member).name + suffix);
                // Multiply and InverseMultiply members with opacity or alpha are also set against
                // OVER with the same flags; the unnamed Member exists only to look up that
                // equivalent's name.
                const bool generalPath =
                    member.mode == BlendMode::Multiply || member.mode == BlendMode::InverseMultiply;
                if (generalPath && (member.withOpacity || member.translucent)) {
                    const Member normal{BlendMode::Normal, member.withOpacity, member.translucent, ""};
                    reporter.addRatio(label + " vs " + pixmanEquivalent(normal).name, name,
                                      pixmanEquivalent(normal).name + suffix);
                }
            }
        }
        // What each wider path gains over SSE2, member by member.
        if (isKernelPathSupported(KernelPath::Avx2)) {
            // If a named benchmark never ran, RatioReporter::Finalize skips the ratio instead of
            // printing it.
            for (const Member& member : all)
                reporter.addRatio(member.name + " " + size.name + " avx2 vs sse2", "fill/avx2/" + member.name + suffix,
                                  "fill/sse2/" + member.name + suffix);
        }
    }
}

}  // namespace

// Registration must precede runWithRatios, which adds default flags the command line omits, runs
// everything, and prints the ratios after the table.
int main(int argc, char** argv) {
    RatioReporter reporter;
    registerAll(reporter);
    return runWithRatios(argc, argv, reporter);
}
