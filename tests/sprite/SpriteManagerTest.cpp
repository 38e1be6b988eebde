// The registry: drawing order by z-order, lazy sorting and lookup by id.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include <tessary/sprite/FillRectSprite.h>
#include <tessary/sprite/SpriteManager.h>

namespace tessary {
namespace {

// Tests of SpriteManager as a registry of shared sprites. add appends an entry and marks the list
// unsorted. sortIfUnsorted reorders by ascending z-order only while marked, and keeps sprites of
// equal z-order in the order they were added. remove and find act on the first entry with a given
// id in the current order. makeSprite gives sprites empty links, so their setZOrder never reaches
// the manager, and the tests call markUnsorted themselves before a re-sort must happen. zOrders
// lists the entries' z-orders in the current order.
std::shared_ptr<FillRectSprite> makeSprite(int32_t id, int32_t zOrder) {
    return std::make_shared<FillRectSprite>(std::weak_ptr<SpriteManager>{}, std::weak_ptr<SpriteDrawer>{}, id,
                                            Rect{0, 0, 1, 1}, zOrder, Color::gray(0));
}

std::vector<int32_t> zOrders(const SpriteManager& manager) {
    std::vector<int32_t> result;
    for (const SpriteEntry& entry : manager.getEntries()) result.push_back(entry.sprite->getZOrder());
    return result;
}

TEST(SpriteManager, SortsAscendingBySignedZOrder) {
    struct Case {
        std::vector<int32_t> added;
        std::vector<int32_t> sorted;
    };
    // Each sprite's id equals its z-order, so the last case adds three sprites with id 2. The
    // int32 case shows the comparison is signed: INT32_MIN comes first and INT32_MAX last.
    const Case cases[] = {
        {{5, -1, 3}, {-1, 3, 5}},
        {{INT32_MAX, INT32_MIN, 0, -1}, {INT32_MIN, -1, 0, INT32_MAX}},
        {{}, {}},
        {{2, 2, 1, 2}, {1, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SpriteManager manager;
        for (int32_t z : c.added) manager.add(makeSprite(z, z));
        // add only appends, so getEntries shows the order of adding until a sort happens.
        EXPECT_EQ(zOrders(manager), c.added) << "insertion order until the next sort";
        manager.sortIfUnsorted();
        EXPECT_EQ(zOrders(manager), c.sorted);
        for (const SpriteEntry& entry : manager.getEntries()) {
            // Each entry keeps its own id field beside the sprite; sorting must move the two
            // together.
            EXPECT_EQ(entry.id, entry.sprite->getId()) << "ids move with their sprites";
        }
    }
}

TEST(SpriteManager, AddMarksUnsortedEvenWhenAlreadyInOrder) {
    SpriteManager manager;
    EXPECT_FALSE(manager.isUnsorted());
    manager.add(makeSprite(1, 1));
    manager.sortIfUnsorted();
    EXPECT_FALSE(manager.isUnsorted());
    // z-order 100 after 1 is already in order, yet add marks the list unsorted without comparing.
    manager.add(makeSprite(2, 100));
    EXPECT_TRUE(manager.isUnsorted());
}

TEST(SpriteManager, ZOrderChangesCountOnlyAfterMarkUnsorted) {
    SpriteManager manager;
    const auto low = makeSprite(1, 1);
    const auto high = makeSprite(2, 2);
    manager.add(low);
    manager.add(high);
    manager.sortIfUnsorted();
    // The sprite's link to the manager is empty, so this change sets no flag. The next
    // sortIfUnsorted finds the list marked sorted and leaves low in front, now at z 10 above
    // high's 2.
    low->setZOrder(10);
    manager.sortIfUnsorted();
    EXPECT_EQ(manager.getEntries().front().sprite, low) << "not re-sorted without markUnsorted";
    manager.markUnsorted();
    manager.sortIfUnsorted();
    EXPECT_EQ(manager.getEntries().front().sprite, high);
}

TEST(SpriteManager, EqualZOrdersKeepTheOrderOfAddingThroughEveryReSort) {
    SpriteManager manager;
    std::vector<std::shared_ptr<FillRectSprite>> level;
    // The 40 level sprites get ids 0 to 39 in the order added. Spawned sprites use ids from 1000,
    // so id < 40 picks out the level sprites later.
    for (int32_t id = 0; id < 40; ++id) {
        level.push_back(makeSprite(id, 0));
        manager.add(level.back());
    }
    // A fixed seed makes the 300 rounds the same on every run.
    std::mt19937 random(3);
    std::vector<std::shared_ptr<FillRectSprite>> spawned;
    for (int32_t round = 0; round < 300; ++round) {
        // Spawns, z-order changes and a trip of one of the 40 away and back.
        spawned.push_back(makeSprite(1000 + round, int32_t(random() % 7) - 3 + (round % 2 == 0 ? 10 : -10)));
        manager.add(spawned.back());
        // A spawned sprite may be set to 0 here, which is why the checks below also filter on id <
        // 40.
        spawned[random() % spawned.size()]->setZOrder(int32_t(random() % 41) - 20);
        // In every third round the chosen level sprite goes to 0, otherwise to 5. A sprite can
        // therefore leave level 0 and come back later, and the stable sort must still place it by
        // order of adding.
        level[random() % level.size()]->setZOrder(round % 3 == 0 ? 0 : 5);
        manager.markUnsorted();
        manager.sortIfUnsorted();
        std::vector<int32_t> atZero;
        for (const SpriteEntry& entry : manager.getEntries()) {
            if (entry.sprite->getZOrder() == 0 && entry.id < 40) atZero.push_back(entry.id);
        }
        // ASSERT stops the loop at the first round that breaks the order, and the stream names
        // that round.
        ASSERT_TRUE(std::is_sorted(atZero.begin(), atZero.end())) << "round " << round;
    }
    // Every level sprite is set back to 0 so the final sort must bring all 40 together in the
    // order they were added.
    for (const auto& sprite : level) sprite->setZOrder(0);
    manager.markUnsorted();
    manager.sortIfUnsorted();
    std::vector<int32_t> ids;
    for (const SpriteEntry& entry : manager.getEntries()) {
        if (entry.sprite->getZOrder() == 0 && entry.id < 40) ids.push_back(entry.id);
    }
    ASSERT_EQ(ids.size(), 40u);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(ids.back(), 39) << "the front sprite";
}

TEST(SpriteManager, RemoveTakesTheFirstMatchAndTheIdMayComeBack) {
    SpriteManager manager;
    const auto first = makeSprite(2, 1);
    // Ids 1, 2, 2 and 3 go in at z 0, 1, 5 and 9. After the sort, the id-2 sprite at z 1 comes
    // before its twin at z 5.
    manager.add(makeSprite(1, 0));
    manager.add(first);
    manager.add(makeSprite(2, 5));
    manager.add(makeSprite(3, 9));
    manager.sortIfUnsorted();
    const uint64_t version = manager.getOrderVersion();
    // remove hands back the sprite it took out, the first with id 2 in the sorted order.
    EXPECT_EQ(manager.remove(2), first);
    // Removing changes the order version even though the sort flag stays clear.
    EXPECT_NE(manager.getOrderVersion(), version);
    EXPECT_FALSE(manager.isUnsorted()) << "the others keep their order";
    EXPECT_EQ(zOrders(manager), (std::vector<int32_t>{0, 5, 9}));
    // An unknown id removes nothing and yields null.
    EXPECT_EQ(manager.remove(7), nullptr);
    // The second call takes the remaining id-2 sprite at z 5, so find then has none left.
    EXPECT_NE(manager.remove(2), nullptr);
    EXPECT_EQ(manager.find(2), nullptr);
    const auto again = makeSprite(2, 4);
    // A removed id can be added again.
    manager.add(again);
    EXPECT_EQ(manager.find(2), again);
    // use_count 1 means only the test's own pointer still holds the sprite.
    EXPECT_EQ(first.use_count(), 1) << "the manager let the removed sprite go";
}

TEST(SpriteManager, FindReturnsTheFirstMatchInTheCurrentOrder) {
    SpriteManager manager;
    EXPECT_EQ(manager.find(50), nullptr) << "empty manager";
    const auto first = makeSprite(50, 100);
    const auto second = makeSprite(50, 3);
    manager.add(makeSprite(40, 32));
    manager.add(first);
    manager.add(second);
    // Before any sort, the id-50 sprite added first (z 100) is found first. After sorting, the one
    // at z 3 comes ahead.
    EXPECT_EQ(manager.find(50), first) << "insertion order before the first sort";
    manager.sortIfUnsorted();
    EXPECT_EQ(manager.find(50), second) << "z-order after it";
    EXPECT_EQ(manager.find(40)->getZOrder(), 32);
    EXPECT_EQ(manager.find(41), nullptr);
}

TEST(SpriteManager, RejectsAnEmptySprite) {
    SpriteManager manager;
    // A null sprite throws invalid_argument and leaves the entries empty.
    EXPECT_THROW(manager.add(nullptr), std::invalid_argument);
    EXPECT_TRUE(manager.getEntries().empty());
}

TEST(SpriteManager, DestructionReleasesSpritesNoOneElseHolds) {
    // The manager is held by unique_ptr so the test can destroy it partway through.
    auto manager = std::make_unique<SpriteManager>();
    const auto kept = makeSprite(1, 0);
    std::weak_ptr<FillRectSprite> dropped;
    {
        const auto sprite = makeSprite(2, 0);
        dropped = sprite;
        manager->add(sprite);
        manager->add(kept);
    }
    // The inner pointer is gone, so the manager alone keeps sprite 2 alive.
    EXPECT_FALSE(dropped.expired());
    manager.reset();
    EXPECT_TRUE(dropped.expired());
    // The manager held kept too; after its destruction the test's pointer is the only one left.
    EXPECT_EQ(kept.use_count(), 1);
}

}  // namespace
}  // namespace tessary
