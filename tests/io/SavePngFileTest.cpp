// The PNG writer: every pixel format round trips through the loader, bad
// images are refused, and a save that fails leaves the directory as it was.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <tessary/io/LoadImageFile.h>
#include <tessary/io/SavePngFile.h>
#include <tessary/thread/Exception.h>
#include "tests/io/PngFixture.h"
#include "tests/io/SavedPictures.h"
#include "tests/pixel/TestImage.h"

namespace tessary {
namespace {

using test::TestImage;
using testing::expectedRows;
using testing::fillWithNoise;
using testing::imageRows;

// One round-trip row; loadedAs is the format the loader must report, which the table sets to Bgr24
// for every Bgrx32 case and to the saved format otherwise.
struct RoundTripCase {
    const char* name;
    PixelFormat format;
    int32_t width;
    int32_t height;
    int32_t padding;  // bytes after each row, up to the pitch
    PixelFormat loadedAs;
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

// Covers a one-pixel image, pitches wider than a row (bgr24Padded: 17 * 3 + 7 = 58 bytes per row)
// and a wide row of 800 * 4 = 3200 bytes.
const RoundTripCase kRoundTrips[] = {
    {"gray8", PixelFormat::Gray8, 13, 7, 0, PixelFormat::Gray8},
    {"gray8OnePixel", PixelFormat::Gray8, 1, 1, 0, PixelFormat::Gray8},
    {"gray8Padded", PixelFormat::Gray8, 5, 4, 3, PixelFormat::Gray8},
    {"bgr24", PixelFormat::Bgr24, 3, 2, 0, PixelFormat::Bgr24},
    {"bgr24Padded", PixelFormat::Bgr24, 17, 9, 7, PixelFormat::Bgr24},
    {"grayAlpha16", PixelFormat::GrayAlpha16, 11, 6, 0, PixelFormat::GrayAlpha16},
    {"grayAlpha16Padded", PixelFormat::GrayAlpha16, 4, 3, 2, PixelFormat::GrayAlpha16},
    {"bgra32", PixelFormat::Bgra32, 9, 5, 0, PixelFormat::Bgra32},
    {"bgra32Padded", PixelFormat::Bgra32, 7, 8, 12, PixelFormat::Bgra32},
    {"bgrx32", PixelFormat::Bgrx32, 10, 3, 0, PixelFormat::Bgr24},
    {"bgrx32Padded", PixelFormat::Bgrx32, 33, 17, 16, PixelFormat::Bgr24},
    {"bgrx32Wide", PixelFormat::Bgrx32, 800, 2, 0, PixelFormat::Bgr24},
};

class SavePngRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(SavePngRoundTrip, TheLoaderGivesTheSamePixelsBack) {
    const RoundTripCase& c = GetParam();
    // The pitch is the row's pixel bytes plus the case's padding, e.g. gray8Padded gives 5 * 1 + 3
    // = 8 bytes, of which only the first 5 are pixels.
    TestImage image(c.width, c.height, c.format, 0, c.width * bytesPerPixel(c.format) + c.padding);
    // The seed comes from the size, so each case gets its own repeatable noise, e.g. gray8 uses 13
    // * 31 + 7 = 410.
    fillWithNoise(image, static_cast<uint32_t>(c.width * 31 + c.height));
    testing::TemporaryDirectory dir;
    const std::string path = dir.file("saved.png");

    savePngFile(image, path);

    // The save must take at least one read lock, release every read lock it took, and never take a
    // write lock.
    EXPECT_GE(image.readLocks(), 1);
    EXPECT_EQ(image.readLocks(), image.readUnlocks());
    EXPECT_EQ(image.writeLocks(), 0);
    const std::shared_ptr<Image> loaded = loadImageFile(path.c_str());
    EXPECT_EQ(loaded->getWidth(), c.width);
    EXPECT_EQ(loaded->getHeight(), c.height);
    EXPECT_EQ(loaded->getFormat(), c.loadedAs);
    EXPECT_EQ(imageRows(*loaded), expectedRows(image));
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, SavePngRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTripCase>& c) { return c.param.name; });

// The old file holds three bytes that are not a PNG. Afterwards it must load as the new picture,
// and the directory must hold just one entry, so no temporary is left beside it.
TEST(SavePngFile, ReplacesAnExistingFile) {
    testing::TemporaryDirectory dir;
    const std::string path = dir.file("picture.png");
    testing::writeFile(path, {'o', 'l', 'd'});
    TestImage image(4, 4, PixelFormat::Gray8);
    fillWithNoise(image, 3);

    savePngFile(image, path);

    EXPECT_EQ(imageRows(*loadImageFile(path.c_str())), expectedRows(image));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.getPath()), {}), 1);
}

// The temporary file has a short name of its own, so a target whose name is
// as long as the file system allows is still saved.
TEST(SavePngFile, SavesUnderANameOfTheLongestLength) {
    testing::TemporaryDirectory dir;
    // 251 'n's plus ".png" make a 255-byte name, the usual per-name limit of Linux file systems.
    const std::string path = dir.file(std::string(255 - 4, 'n') + ".png");
    TestImage image(3, 2, PixelFormat::Bgr24);
    fillWithNoise(image, 4);

    savePngFile(image, path);

    EXPECT_EQ(imageRows(*loadImageFile(path.c_str())), expectedRows(image));
}

// --- Failures -----------------------------------------------------------------

// Every file under a directory with its bytes.
std::map<std::string, std::vector<uint8_t>> snapshot(const std::string& directory) {
    // Directories map to an empty vector, so their presence still counts. Comparing two snapshots
    // catches added, removed or changed entries anywhere below the directory.
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
        files[entry.path().string()] =
            entry.is_regular_file() ? testing::readFile(entry.path().string()) : std::vector<uint8_t>{};
    return files;
}

// Lowers the largest file this process may write, for a write that fails
// half-way; the signal the kernel sends then is ignored so that write
// reports EFBIG instead.
class FileSizeLimit {
public:
    // Records the current limit and SIGXFSZ handler before changing either, then lowers only the
    // soft limit (rlim_cur) and keeps the hard limit, so the destructor can raise it back. Return
    // values are not checked.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Puts back the limit, then the handler, in the reverse of the order the constructor changed
    // them.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedHandler_);
    }
    // Copying is deleted so that two destructors never restore the same saved state.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*savedHandler_)(int) = nullptr;
};

// prepare runs before the snapshot is taken. save runs inside the test's try block and must throw.
struct FailureCase {
    const char* name;
    // Prepares the directory and returns the path to save to.
    std::function<std::string(const testing::TemporaryDirectory&)> prepare;
    std::function<void(const std::string& path)> save;
    const char* message;
    int error;  // 0 for an IoException
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

const char* const kInvalidImage = "Invalid image in tessary::savePngFile method.";

// Leaves "keep" at the target, so the snapshot comparison proves a failing save did not touch the
// old contents.
std::string existingFile(const testing::TemporaryDirectory& dir) {
    testing::writeFile(dir.file("picture.png"), {'k', 'e', 'e', 'p'});
    return dir.file("picture.png");
}

// The lambda captures its arguments by value and builds an unfilled image at each call; only the
// image's shape matters for these cases. A pitch of 0 is passed on as is.
std::function<void(const std::string&)> saveOf(int32_t width, int32_t height, PixelFormat format, int32_t pitch = 0) {
    return [=](const std::string& path) {
        TestImage image(width, height, format, 0, pitch);
        savePngFile(image, path);
    };
}

// zeroWidth gives pitch 1, so only the width is wrong. pitchBelowRowBytes gives 11 where four
// Bgr24 pixels need 4 * 3 = 12 bytes.
const FailureCase kFailures[] = {
    {"zeroWidth", existingFile, saveOf(0, 4, PixelFormat::Gray8, 1), kInvalidImage, 0},
    {"zeroHeight", existingFile, saveOf(4, 0, PixelFormat::Bgra32), kInvalidImage, 0},
    {"unknownFormat", existingFile, saveOf(4, 4, static_cast<PixelFormat>(9)), kInvalidImage, 0},
    {"pitchBelowRowBytes", existingFile, saveOf(4, 4, PixelFormat::Bgr24, 11), kInvalidImage, 0},
    {"negativePitch", existingFile, saveOf(4, 4, PixelFormat::Gray8, -4), kInvalidImage, 0},
    {"missingDirectory", [](const auto& dir) { return dir.file("absent/picture.png"); },
     saveOf(4, 4, PixelFormat::Gray8), "open API failed in tessary::SaveTemporary::SaveTemporary method.", ENOENT},
    {"targetIsADirectory",
     [](const auto& dir) {
         // The directory holds a file, so the snapshot also checks that the directory's contents
         // survive the failed rename.
         std::filesystem::create_directory(dir.file("picture.png"));
         testing::writeFile(dir.file("picture.png/inside"), {'x'});
         return dir.file("picture.png");
     },
     saveOf(4, 4, PixelFormat::Gray8), "rename API failed in tessary::ReplacingFileWriter::commit method.", EISDIR},
    {"diskFullHalfWay", existingFile,
     [](const std::string& path) {
         TestImage image(256, 256, PixelFormat::Bgra32);
         fillWithNoise(image, 5);  // noise does not compress: the file needs about 256 KiB
         // A 20000-byte cap against roughly 256 KiB of data makes a write fail well before the
         // end. The limit lives only inside this lambda and is restored before the directory is
         // compared.
         FileSizeLimit limit(20000);
         savePngFile(image, path);
     },
     "write API failed in tessary::ReplacingFileWriter::flush method.", EFBIG},
};

class SavePngFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SavePngFailure, RaisesAndLeavesTheDirectoryAsItWas) {
    const FailureCase& c = GetParam();
    testing::TemporaryDirectory dir;
    const std::string path = c.prepare(dir);
    const auto before = snapshot(dir.getPath());
    // Reaching the next line means nothing was thrown. A Win32Exception must carry the case's
    // errno; a case whose error is 0 must end in an IoException instead.
    try {
        c.save(path);
        ADD_FAILURE() << "no error";
    } catch (const Win32Exception& e) {
        EXPECT_STREQ(e.what(), c.message);
        EXPECT_EQ(e.getErrorCode(), uint32_t(c.error));
    } catch (const IoException& e) {
        EXPECT_STREQ(e.what(), c.message);
        EXPECT_EQ(c.error, 0) << "expected a Win32Exception";
    }
    // Whichever exception was caught, the directory must match its earlier snapshot byte for byte.
    EXPECT_EQ(snapshot(dir.getPath()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, SavePngFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& c) { return c.param.name; });

}  // namespace
}  // namespace tessary
