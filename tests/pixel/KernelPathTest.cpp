// Which paths exist, which one a program starts on, and that drawing without
// a path goes to the tables of the path selected. That every path draws the
// model's bytes is shown by the fill and blit tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <stdexcept>

#include <tessary/pixel/Blit.h>
#include <tessary/pixel/Fill.h>
#include <tessary/pixel/KernelPath.h>
#include "EveryPath.h"
#include "TestImage.h"
#include "pixel/kernels/KernelTables.h"

namespace tessary::test {
namespace {

TEST(KernelPaths, PortableIsAlwaysThereAndTheBestIsSupported) {
    EXPECT_TRUE(isKernelPathSupported(KernelPath::Portable));
    EXPECT_TRUE(isKernelPathSupported(getBestKernelPath()));
    for (int32_t p = 0; p < kKernelPathCount; ++p) {
        const auto path = static_cast<KernelPath>(p);
        if (isKernelPathSupported(path)) continue;
        TestImage target(4, 4, PixelFormat::Bgrx32);
        EXPECT_THROW(fill(path, Color::gray(1), nullptr, target, BlendMode::Normal, {0, 0, 4, 4}, 255),
                     std::invalid_argument);
        EXPECT_THROW(blit(path, {0, 0}, nullptr, target, target, BlendMode::Normal, {0, 0, 4, 4}, 255),
                     std::invalid_argument);
    }
    EXPECT_FALSE(isKernelPathSupported(static_cast<KernelPath>(7)));
}

// Also run by CTest with the variable set to each path (CMakeLists.txt).
TEST(KernelPaths, TheActivePathStartsAsTheEnvironmentSays) {
    const kernels::StartingPath start = kernels::chooseStartingPath(std::getenv(kernels::kKernelPathVariable));
    EXPECT_EQ(getActiveKernelPath(), start.entry->path) << getKernelPathName(getActiveKernelPath());
    EXPECT_EQ(&kernels::getActiveKernels(), start.entry->tables);
}

TEST(KernelPaths, TheEnvironmentNamesAPathByItsName) {
    struct Case {
        const char* value;
        bool named;  // names a path, when this processor runs it
    };
    const Case cases[] = {{nullptr, false}, {"", false},     {"portable", true}, {"sse2", true}, {"avx2", true},
                          {"avx512", true}, {"AVX2", false}, {" sse2", false},   {"sse", false}, {"unknown", false}};
    for (const Case& c : cases) {
        const kernels::StartingPath start = kernels::chooseStartingPath(c.value);
        const char* const shown = c.value != nullptr ? c.value : "(unset)";
        const bool unset = c.value == nullptr || *c.value == '\0';
        bool runs = false;
        for (const KernelPath path : supportedPaths())
            runs = runs || (c.named && getKernelPathName(path) == std::string(c.value));
        ASSERT_NE(start.entry, nullptr) << shown;
        if (runs) {
            EXPECT_STREQ(start.entry->name, c.value);
            EXPECT_TRUE(start.honoured) << shown;
        } else {
            // Unset or empty takes the best quietly; anything else is reported.
            EXPECT_EQ(start.entry->path, getBestKernelPath()) << shown;
            EXPECT_EQ(start.honoured, unset) << shown;
        }
    }
}

TEST(KernelPaths, DrawingWithoutAPathUsesTheSelectedPathsTables) {
    const ActivePathGuard restore;
    std::set<const kernels::KernelTables*> tables;
    for (const KernelPath path : supportedPaths()) {
        setActiveKernelPath(path);
        EXPECT_EQ(getActiveKernelPath(), path);
        EXPECT_EQ(&kernels::getActiveKernels(), kernels::getSupportedKernelPath(path).tables)
            << getKernelPathName(path);
        tables.insert(&kernels::getActiveKernels());
    }
    // Tables of their own per path, so that the comparison above tells paths apart.
    EXPECT_EQ(tables.size(), supportedPaths().size());
}

TEST(KernelPaths, AnUnsupportedPathIsNotSelected) {
    const ActivePathGuard restore;
    const KernelPath before = getActiveKernelPath();
    for (int32_t p = 0; p < kKernelPathCount; ++p) {
        const auto path = static_cast<KernelPath>(p);
        if (isKernelPathSupported(path)) continue;
        EXPECT_THROW(setActiveKernelPath(path), std::invalid_argument) << getKernelPathName(path);
    }
    EXPECT_THROW(setActiveKernelPath(static_cast<KernelPath>(7)), std::invalid_argument);
    EXPECT_EQ(getActiveKernelPath(), before);
}

TEST(KernelPaths, EveryPathHasItsName) {
    EXPECT_STREQ(getKernelPathName(KernelPath::Portable), "portable");
    EXPECT_STREQ(getKernelPathName(KernelPath::Sse2), "sse2");
    EXPECT_STREQ(getKernelPathName(KernelPath::Avx2), "avx2");
    EXPECT_STREQ(getKernelPathName(KernelPath::Avx512), "avx512");
    EXPECT_STREQ(getKernelPathName(static_cast<KernelPath>(7)), "unknown");
}

}  // namespace
}  // namespace tessary::test
