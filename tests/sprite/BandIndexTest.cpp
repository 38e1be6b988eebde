// The band index alone: its search agrees with std::lower_bound wherever the
// slots lie, and an index kept up to date one move at a time lists exactly
// what an index built afresh lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "sprite/BandIndex.h"

namespace tessary {
namespace {

struct SearchCase {
    const char* name;
    std::size_t size;
    std::size_t slotCount;
    // Where the list's slots lie within 0 .. slotCount: a share at the start,
    // all over, or a share at the end, so that the first guess falls short,
    // right or beyond.
    double from, to;
};

TEST(BandIndexSearch, FindsWhatLowerBoundFinds) {
    const SearchCase cases[] = {
        {"empty", 0, 100, 0.0, 1.0},
        {"one", 1, 100, 0.0, 1.0},
        {"two", 2, 3, 0.0, 1.0},
        {"every slot", 64, 64, 0.0, 1.0},
        {"spread", 300, 5000, 0.0, 1.0},
        {"crowded at the start", 300, 5000, 0.0, 0.05},
        {"crowded at the end", 300, 5000, 0.95, 1.0},
        {"in the middle", 1000, 100000, 0.45, 0.55},
        {"no slots counted", 10, 0, 0.0, 1.0},
    };
    std::mt19937 random(7);
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto low = static_cast<uint32_t>(c.from * double(c.slotCount));
        const auto high = std::max(low + uint32_t(c.size), static_cast<uint32_t>(c.to * double(c.slotCount)));
        std::vector<uint32_t> slots(high - low);
        for (uint32_t i = 0; i < slots.size(); ++i) slots[i] = low + i;
        std::shuffle(slots.begin(), slots.end(), random);
        slots.resize(c.size);
        std::sort(slots.begin(), slots.end());
        EntryList entries;
        for (const uint32_t slot : slots) entries.push_back(BandEntry{slot, 0, 1});
        // Every slot of the list, its neighbours, and keys beyond either end.
        std::vector<uint32_t> keys{0, uint32_t(c.slotCount), uint32_t(c.slotCount) + 5, high + 1};
        for (const uint32_t slot : slots) {
            keys.push_back(slot);
            keys.push_back(slot + 1);
            if (slot > 0) keys.push_back(slot - 1);
        }
        for (const uint32_t key : keys) {
            const auto expected = std::lower_bound(entries.begin(), entries.end(), key,
                                                   [](const BandEntry& e, uint32_t k) { return e.slot < k; });
            EXPECT_EQ(findSlot(entries, key, c.slotCount) - entries.begin(), expected - entries.begin())
                << "slot " << key;
        }
    }
}

bool sameLists(const EntryList& a, const EntryList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const BandEntry& x, const BandEntry& y) {
        return x.slot == y.slot && x.left == y.left && x.right == y.right;
    });
}

TEST(BandIndexMove, KeepsWhatABuildWouldList) {
    // 700 pixels are 11 tiles of 64 columns; bands of 4 rows.
    const BandLayout layout(700, 40, 4);
    constexpr uint32_t kSlots = 200;
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> x(-40, 720);
    std::uniform_int_distribution<int32_t> y(-20, 50);
    std::uniform_int_distribution<int32_t> size(0, 90);
    const auto randomRect = [&] {
        const int32_t left = x(random);
        const int32_t top = y(random);
        return Rect{left, top, left + size(random), top + size(random) / 4};
    };
    std::vector<Rect> rects(kSlots);
    std::vector<bool> listed(kSlots);
    for (uint32_t slot = 0; slot < kSlots; ++slot) {
        rects[slot] = randomRect();
        listed[slot] = random() % 4 != 0;
    }
    const auto listedRect = [&](uint32_t slot) { return listed[slot] ? &rects[slot] : nullptr; };
    BandIndex index(layout);
    index.build(kSlots, listedRect);
    ASSERT_TRUE(index.isUsable());
    for (int move = 0; move < 2000; ++move) {
        const uint32_t slot = random() % kSlots;
        const Rect oldRect = rects[slot];
        const bool wasListed = listed[slot];
        rects[slot] = randomRect();
        listed[slot] = random() % 4 != 0;
        index.move(slot, kSlots, wasListed ? &oldRect : nullptr, listedRect(slot));
    }
    BandIndex built(layout);
    built.build(kSlots, listedRect);
    ASSERT_TRUE(index.isUsable());
    EXPECT_EQ(index.getEntryCount(), built.getEntryCount());
    for (uint32_t band = 0; band < layout.getBandCount(); ++band) {
        EXPECT_TRUE(sameLists(index.getBandEntries(band), built.getBandEntries(band))) << "band " << band;
        for (uint32_t tile = 0; tile < layout.getTilesPerBand(); ++tile) {
            EXPECT_TRUE(sameLists(index.getTileEntries(band, tile), built.getTileEntries(band, tile)))
                << "band " << band << ", tile " << tile;
        }
    }
}

TEST(BandIndexBudget, TallCommandsOverManyBandsLeaveTheIndexUnused) {
    // One row per band: a full-height command takes 1000 band entries and
    // as many tile entries, beyond 16 per command and 2 per list.
    const BandLayout layout(64, 1000, 1);
    const std::vector<Rect> rects(4, Rect{0, 0, 64, 1000});
    BandIndex index(layout);
    index.build(rects.size(), [&](uint32_t slot) { return &rects[slot]; });
    EXPECT_FALSE(index.isUsable());

    const Rect small{0, 0, 8, 8};
    index.build(rects.size(), [&](uint32_t) { return &small; });
    ASSERT_TRUE(index.isUsable());
    for (uint32_t slot = 0; slot < rects.size(); ++slot) index.move(slot, rects.size(), &small, &rects[slot]);
    EXPECT_FALSE(index.isUsable()) << "grown past its budget by moves";
}

}  // namespace
}  // namespace tessary
