// What a save replaces and what it leaves: the temporaries of killed saves are
// cleared by the next save to the same target (and only those), the replaced
// file's permission bits are kept, and symbolic links are written through.

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <tessary/io/LoadImageFile.h>
#include <tessary/io/SavePngFile.h>
#include <tessary/thread/Exception.h>
#include "io/SaveTemporaries.h"
#include "tests/io/PngFixture.h"
#include "tests/io/SavedPictures.h"
#include "tests/pixel/TestImage.h"

namespace tessary {
namespace {

using test::TestImage;

// Lists only the top level of the directory, not its subdirectories.
std::set<std::string> namesIn(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

// Each picture is a square Bgra32 image filled with noise from the given seed.
TestImage noisePicture(int32_t size, uint32_t seed) {
    TestImage image(size, size, PixelFormat::Bgra32);
    testing::fillWithNoise(image, seed);
    return image;
}

void expectPicture(const std::string& path, const TestImage& image) {
    EXPECT_EQ(testing::imageRows(*loadImageFile(path.c_str())), testing::expectedRows(image)) << path;
}

// The 07777 mask keeps the setuid, setgid and sticky bits along with rwx and drops the file-type
// bits.
mode_t permissionBits(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// --- Killed saves ---------------------------------------------------------------

// A child saves over and over until it is killed at a random moment: before
// its temporary exists, while it is written, synced or renamed. Whatever the
// kills leave, the target holds a whole picture, and one more save clears the
// litter.
TEST(SaveAfterKilledSaves, TheNextSaveLeavesOnlyAWholePicture) {
    testing::TemporaryDirectory dir;
    const std::string path = dir.file("picture.png");
    const TestImage first = noisePicture(160, 1);
    // The last picture is a different size from first (96 against 160), so a leftover copy of
    // first cannot pass as last.
    const TestImage last = noisePicture(96, 2);
    std::mt19937 random(29);
    int litterSeen = 0;
    for (int round = 0; round < 36; ++round) {
        // Each round forks a fresh child that repeats the save forever. _Exit is reached only if a
        // save throws, and it skips the child's atexit handlers and gtest teardown; the parent
        // then sees a normal exit and fails.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                for (;;) savePngFile(first, path);
            } catch (...) {}
            std::_Exit(1);
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 25000)(random));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself in round " << round;
        // The target may be missing if the child was killed before its first rename. When present,
        // it must always hold the whole first picture.
        if (std::filesystem::exists(path)) expectPicture(path, first);
        // Counts every entry but the target after each kill, summed over rounds, so one leftover
        // seen in two rounds counts twice. The total is only recorded, not asserted.
        litterSeen += static_cast<int>(namesIn(dir.getPath()).size() - namesIn(dir.getPath()).count("picture.png"));
    }

    savePngFile(last, path);

    RecordProperty("temporariesLeftByKills", litterSeen);
    EXPECT_EQ(namesIn(dir.getPath()), std::set<std::string>{"picture.png"});
    expectPicture(path, last);
}

// A temporary another save still holds (its lock taken) is not litter, and
// neither is a file of another target or a name outside the pattern.
TEST(SaveAfterKilledSaves, RemovesOnlyUnlockedTemporariesOfTheSameTarget) {
    testing::TemporaryDirectory dir;
    const std::string prefix = saveTemporaryPrefix("picture.png");
    // dead has no lock and must be removed. live is locked below and must stay. otherTarget has
    // another target's prefix, and notOurs has a non-digit where digits belong; both must stay.
    const std::string dead = prefix + "4000001-0.tmp";
    const std::string live = prefix + "4000002-7.tmp";
    const std::string otherTarget = saveTemporaryPrefix("other.png") + "4000003-0.tmp";
    const std::string notOurs = prefix + "x-0.tmp";
    for (const std::string& name : {dead, live, otherTarget, notOurs}) testing::writeFile(dir.file(name), {'t'});
    // A temporary keeps its target's bits, here ones that deny reading.
    ASSERT_EQ(::chmod(dir.file(dead).c_str(), 0200), 0);
    // The exclusive flock is taken on its own descriptor and held until after the save, so the
    // save finds live locked.
    const int held = ::open(dir.file(live).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    savePngFile(noisePicture(8, 3), dir.file("picture.png"));
    ::close(held);

    EXPECT_EQ(namesIn(dir.getPath()), (std::set<std::string>{"picture.png", live, otherTarget, notOurs}));
}

TEST(SaveAfterKilledSaves, TemporaryNamesAreTiedToTheirTarget) {
    const std::string prefix = saveTemporaryPrefix("picture.png");
    // Accepted names are the prefix, digits, '-', digits and ".tmp", with nothing after. Each
    // EXPECT_FALSE below breaks one of these parts.
    EXPECT_TRUE(isSaveTemporaryName(prefix, prefix + "12-0.tmp"));
    EXPECT_FALSE(isSaveTemporaryName(prefix, prefix + "12-.tmp"));
    EXPECT_FALSE(isSaveTemporaryName(prefix, prefix + "-0.tmp"));
    EXPECT_FALSE(isSaveTemporaryName(prefix, prefix + "12-0.tmpx"));
    EXPECT_FALSE(isSaveTemporaryName(prefix, prefix + "12-0-1.tmp"));
    EXPECT_FALSE(isSaveTemporaryName(prefix, "picture.png"));
    // Names that share their first 32 bytes still differ by the hash.
    const std::string longName(40, 'n');
    // The two 41-byte names differ only in their last byte, yet their prefixes must differ.
    EXPECT_NE(saveTemporaryPrefix(longName + "a"), saveTemporaryPrefix(longName + "b"));
    // Even for a 255-byte target name, the prefix leaves at least 25 bytes for the rest of the
    // temporary's name within the 255-byte limit.
    EXPECT_LE(saveTemporaryPrefix(std::string(255, 'n')).size() + 25, 255u);
}

// --- Permissions ----------------------------------------------------------------

class UmaskScope {
public:
    // umask returns the previous mask, which is kept and restored by the destructor.
    explicit UmaskScope(mode_t mask) : saved_(::umask(mask)) {}
    ~UmaskScope() { ::umask(saved_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t saved_;
};

class SaveKeepsPermissions : public ::testing::TestWithParam<mode_t> {};

TEST_P(SaveKeepsPermissions, OfTheReplacedFile) {
    // A umask of 022 would strip group and other write from a freshly created file, so mode0666
    // passes only if the saved file takes the old file's bits.
    const UmaskScope mask(022);
    testing::TemporaryDirectory dir;
    const std::string path = dir.file("picture.png");
    testing::writeFile(path, {'o', 'l', 'd'});
    ASSERT_EQ(::chmod(path.c_str(), GetParam()), 0);

    savePngFile(noisePicture(8, 4), path);

    // The expectation masks with 0777, so for 04755 only 0755 is required and the setuid bit is
    // not checked.
    EXPECT_EQ(permissionBits(path), GetParam() & 0777);
    EXPECT_EQ(namesIn(dir.getPath()), std::set<std::string>{"picture.png"});
}

INSTANTIATE_TEST_SUITE_P(Modes, SaveKeepsPermissions,
                         ::testing::Values(mode_t{0600}, mode_t{0640}, mode_t{0755}, mode_t{0444}, mode_t{0666},
                                           mode_t{04755}),
                         [](const ::testing::TestParamInfo<mode_t>& m) {
                             // Names each case by its four octal digits, e.g. 04755 gives
                             // "mode4755" and 0600 gives "mode0600".
                             return "mode" + std::to_string(m.param >> 9 & 7) + std::to_string(m.param >> 6 & 7) +
                                    std::to_string(m.param >> 3 & 7) + std::to_string(m.param & 7);
                         });

TEST(SaveKeepsPermissions, ANewFileGetsTheUmasksMode) {
    // A new file's mode must come out as 0640 under this umask, which strips group write and every
    // bit for others.
    const UmaskScope mask(027);
    testing::TemporaryDirectory dir;
    savePngFile(noisePicture(8, 5), dir.file("picture.png"));
    EXPECT_EQ(permissionBits(dir.file("picture.png")), mode_t{0640});
}

// --- Symbolic links -------------------------------------------------------------

struct LinkCase {
    // A contents string starting with '@' stands for the temporary directory's absolute path
    // followed by the rest of the string.
    const char* name;
    // link name → contents, made in this order
    std::vector<std::pair<std::string, std::string>> links;
    const char* savedTo;   // the name given to the save
    const char* replaced;  // the regular file that must hold the picture
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

const LinkCase kLinkCases[] = {
    {"relative", {{"link.png", "real.png"}}, "link.png", "real.png"},
    {"absoluteInAnotherDirectory", {{"sub/link.png", "@/real.png"}}, "sub/link.png", "real.png"},
    {"relativeFromAnotherDirectory", {{"sub/link.png", "../real.png"}}, "sub/link.png", "real.png"},
    {"chain", {{"first.png", "sub/second.png"}, {"sub/second.png", "../real.png"}}, "first.png", "real.png"},
    {"toAFileNotYetWritten", {{"link.png", "new.png"}}, "link.png", "new.png"},
};

class SaveThroughLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(SaveThroughLinks, ReplacesTheFileTheLinkEndsAtAndKeepsTheLink) {
    const LinkCase& c = GetParam();
    testing::TemporaryDirectory dir;
    std::filesystem::create_directory(dir.file("sub"));
    testing::writeFile(dir.file("real.png"), {'o', 'l', 'd'});
    ASSERT_EQ(::chmod(dir.file("real.png").c_str(), 0600), 0);
    for (const auto& [name, contents] : c.links) {
        const std::string target = contents[0] == '@' ? dir.getPath() + contents.substr(1) : contents;
        ASSERT_EQ(::symlink(target.c_str(), dir.file(name).c_str()), 0) << name;
    }
    const TestImage image = noisePicture(12, 6);

    savePngFile(image, dir.file(c.savedTo));

    // After the save every link must still be a link, with the same contents it was made with.
    for (const auto& [name, contents] : c.links) {
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file(name))) << name;
        const std::string target = contents[0] == '@' ? dir.getPath() + contents.substr(1) : contents;
        EXPECT_EQ(std::filesystem::read_symlink(dir.file(name)).string(), target) << name;
    }
    // symlink_status does not follow links, so c.replaced must itself be a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.file(c.replaced))));
    expectPicture(dir.file(c.replaced), image);
    // Only real.png was set to 0600 beforehand; new.png is created by the save itself.
    if (std::string(c.replaced) == "real.png") {
        EXPECT_EQ(permissionBits(dir.file("real.png")), mode_t{0600});
    }
    // The set absorbs the duplicate when c.replaced is real.png. For toAFileNotYetWritten it holds
    // both real.png and new.png.
    std::set<std::string> expected{"sub", "real.png", c.replaced};
    std::set<std::string> expectedInSub;
    for (const auto& link : c.links) {
        // rfind with position 0 works as a prefix test for "sub/".
        if (link.first.rfind("sub/", 0) == 0) {
            expectedInSub.insert(link.first.substr(4));
        } else {
            expected.insert(link.first);
        }
    }
    EXPECT_EQ(namesIn(dir.getPath()), expected);
    EXPECT_EQ(namesIn(dir.file("sub")), expectedInSub);
}

INSTANTIATE_TEST_SUITE_P(Links, SaveThroughLinks, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& c) { return c.param.name; });

// a.png and b.png point at each other, so following the links must fail with ELOOP, and no file
// may be added beside the two links.
TEST(SaveThroughLinks, ALoopOfLinksIsRefused) {
    testing::TemporaryDirectory dir;
    ASSERT_EQ(::symlink("b.png", dir.file("a.png").c_str()), 0);
    ASSERT_EQ(::symlink("a.png", dir.file("b.png").c_str()), 0);
    try {
        savePngFile(noisePicture(4, 7), dir.file("a.png"));
        ADD_FAILURE() << "no error";
    } catch (const Win32Exception& e) {
        EXPECT_STREQ(e.what(), "readlink API failed in tessary::followSymbolicLinks method.");
        EXPECT_EQ(e.getErrorCode(), uint32_t{ELOOP});
    }
    EXPECT_EQ(namesIn(dir.getPath()), (std::set<std::string>{"a.png", "b.png"}));
}

}  // namespace
}  // namespace tessary
