// Which paths exist, which one a program starts on, and that drawing without
// a path goes to the tables of the path selected. That every path draws the
// model's bytes is shown by the fill and blit tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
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
        const char* value;  // null: the variable is not set
        std::optional<KernelPath> named;
    };
    const Case cases[] = {{nullptr, {}},
                          {"", {}},
                          {"portable", KernelPath::Portable},
                          {"sse2", KernelPath::Sse2},
                          {"avx2", KernelPath::Avx2},
                          {"avx512", KernelPath::Avx512},
                          {"AVX2", {}},
                          {" sse2", {}},
                          {"sse", {}},
                          {"unknown", {}}};
    for (const Case& c : cases) {
        const char* const shown = c.value != nullptr ? c.value : "(unset)";
        const kernels::StartingPath start = kernels::chooseStartingPath(c.value);
        ASSERT_NE(start.entry, nullptr) << shown;
        if (c.named && isKernelPathSupported(*c.named)) {
            EXPECT_EQ(start.entry->path, *c.named) << shown;
            EXPECT_TRUE(start.honoured) << shown;
        } else {
            // Unset or empty takes the best quietly; any other value is reported.
            EXPECT_EQ(start.entry->path, getBestKernelPath()) << shown;
            EXPECT_EQ(start.honoured, c.value == nullptr || *c.value == '\0') << shown;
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
