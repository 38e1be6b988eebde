// Cursor, length and end-of-file rules of the stream readers, on real
// temporary files and on the in-memory reader that must behave the same.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include <tessary/io/FileStreamReader.h>
#include <tessary/io/MemoryStreamReader.h>
#include <tessary/thread/Exception.h>
#include "tests/io/PngFixture.h"

namespace tessary {
namespace {

// Byte i holds i modulo 256, since the uint8_t count wraps, so any byte's value tells its offset
// within a 256-byte run.
std::vector<uint8_t> countingBytes(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

// One reader under test: a name for test output and a factory that builds the reader over given
// bytes.
struct ReaderKind {
    const char* name;
    std::function<std::unique_ptr<IStreamReader>(const testing::TemporaryDirectory&, const std::vector<uint8_t>&)> make;
};

// Googletest calls this to print a parameter, so failures show "File" or "Memory" rather than raw
// bytes.
void PrintTo(const ReaderKind& c, std::ostream* os) { *os << c.name; }

const ReaderKind kReaderKinds[] = {
    {"File",
     [](const testing::TemporaryDirectory& dir, const std::vector<uint8_t>& bytes) -> std::unique_ptr<IStreamReader> {
         // The file lives in the fixture's temporary directory, which each test gets anew as a
         // member of its fixture.
         const std::string path = dir.file("stream.bin");
         testing::writeFile(path, bytes);
         return std::make_unique<FileStreamReader>(path.c_str());
     }},
    {"Memory",
     [](const testing::TemporaryDirectory&, const std::vector<uint8_t>& bytes) -> std::unique_ptr<IStreamReader> {
         return std::make_unique<MemoryStreamReader>(bytes);
     }},
};

class StreamReaderTest : public ::testing::TestWithParam<ReaderKind> {
protected:
    // Every reader opens over counting bytes, so the tests can predict each byte read from its
    // offset.
    std::unique_ptr<IStreamReader> open(std::size_t size) { return GetParam().make(dir_, countingBytes(size)); }

    testing::TemporaryDirectory dir_;
};

TEST_P(StreamReaderTest, ReadingNothingReturnsZero) {
    auto reader = open(60);
    uint8_t byte = 0;
    EXPECT_EQ(reader->read(&byte, 0), 0u);
    EXPECT_EQ(reader->getCursor(), 0);
}

TEST_P(StreamReaderTest, ReadingPastTheEndDeliversTheRestThenNothing) {
    auto reader = open(60);
    // 0xEE marks bytes the reader must not touch; only the first 60 may change.
    std::vector<uint8_t> buffer(100, 0xEE);
    EXPECT_EQ(reader->read(buffer.data(), 100), 60u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 60, countingBytes(60).begin()));
    EXPECT_EQ(buffer[60], 0xEE);
    EXPECT_TRUE(reader->isEof());
    EXPECT_EQ(reader->getCursor(), 60);
    // Once at the end, reads of any size deliver nothing.
    EXPECT_EQ(reader->read(buffer.data(), 1), 0u);
    EXPECT_EQ(reader->read(buffer.data(), 100), 0u);
}

TEST_P(StreamReaderTest, EndIsReachedExactlyAtTheLength) {
    std::vector<uint8_t> buffer(60);
    auto whole = open(60);
    EXPECT_EQ(whole->read(buffer.data(), 60), 60u);
    EXPECT_TRUE(whole->isEof());
    // A reader that stops one byte short is not yet at its end: 59 of 60 bytes read.
    auto short_ = open(60);
    EXPECT_EQ(short_->read(buffer.data(), 59), 59u);
    EXPECT_FALSE(short_->isEof());
    EXPECT_EQ(short_->getLength(), 60);
}

TEST_P(StreamReaderTest, SeekMovesTheCursor) {
    auto reader = open(60);
    // Seeking 0 from the end puts the cursor at 60, the length, which is the end.
    reader->seek(0, SeekOrigin::End);
    EXPECT_TRUE(reader->isEof());
    reader->seek(10, SeekOrigin::Begin);
    EXPECT_EQ(reader->getCursor(), 10);
    // 10 minus 4 gives 6, and the byte at offset 6 holds 6.
    reader->seek(-4, SeekOrigin::Current);
    EXPECT_EQ(reader->getCursor(), 6);
    uint8_t byte = 0;
    EXPECT_EQ(reader->read(&byte, 1), 1u);
    EXPECT_EQ(byte, 6);
    // An origin code outside the three counts from the current position.
    reader->seek(3, static_cast<SeekOrigin>(7));
    // 7 is not a valid origin, so the cursor moves from 7 by 3 to 10.
    EXPECT_EQ(reader->getCursor(), 10);
}

TEST_P(StreamReaderTest, SkipMayPassTheEndAndThenReadsDeliverNothing) {
    auto reader = open(12);
    reader->seek(5, SeekOrigin::Begin);
    // Skip reports the full 10 even though only 7 bytes lay ahead, leaving the cursor at 15 in a
    // 12-byte stream.
    EXPECT_EQ(reader->skip(10), 10u);
    EXPECT_EQ(reader->getCursor(), 15);
    EXPECT_FALSE(reader->isEof());  // beyond the end is not the end
    uint8_t buffer[8] = {};
    // Reads past the end deliver nothing and leave the cursor where it is.
    EXPECT_EQ(reader->read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(reader->getCursor(), 15);
}

TEST_P(StreamReaderTest, EmptyStreamIsAtItsEnd) {
    auto reader = open(0);
    EXPECT_TRUE(reader->isEof());
    uint8_t byte = 0;
    EXPECT_EQ(reader->read(&byte, 1), 0u);
}

// The generator names each instance after its reader, such as
// BothReaders/StreamReaderTest.SeekMovesTheCursor/File.
INSTANTIATE_TEST_SUITE_P(BothReaders, StreamReaderTest, ::testing::ValuesIn(kReaderKinds),
                         [](const ::testing::TestParamInfo<ReaderKind>& c) { return c.param.name; });

// --- File reader buffering -------------------------------------------------------

// One step of a script run on the file reader and, as the model, on the
// memory reader over the same bytes; every result must agree.
struct StreamStep {
    // Only Read, Skip and Seek use amount; Seek alone uses origin.
    enum Kind { Read, Skip, Seek, Cursor, Eof } kind;
    int64_t amount;
    SeekOrigin origin;
};

constexpr std::size_t kBuffer = FileStreamReader::kBufferBytes;
// Three whole buffers and 123 more bytes, so reads cross buffer boundaries and the last buffer is
// partly filled.
constexpr std::size_t kScriptFileBytes = 3 * kBuffer + 123;

std::string describe(const StreamStep& step) {
    // Indexed by kind, so the order of names must match the order of the enum.
    const char* const names[] = {"read", "skip", "seek", "cursor", "eof"};
    return std::string(names[step.kind]) + "(" + std::to_string(step.amount) + ")";
}

// Turns one step's result into text so that both readers' results compare as strings; Seek yields
// an empty string and shows only through later steps.
std::string runStep(IStreamReader& reader, const StreamStep& step) {
    switch (step.kind) {
        case StreamStep::Read: {
            std::vector<uint8_t> bytes(static_cast<std::size_t>(step.amount));
            bytes.resize(reader.read(bytes.data(), bytes.size()));
            // The count and a rolling hash (a * 31 + b) of the bytes, which differs when bytes
            // arrive in another order or from another offset.
            return std::to_string(bytes.size()) + " bytes, sum " +
                   std::to_string(std::accumulate(bytes.begin(), bytes.end(), uint64_t{0},
                                                  [](uint64_t a, uint8_t b) { return a * 31 + b; }));
        }
        case StreamStep::Skip: return std::to_string(reader.skip(static_cast<std::size_t>(step.amount)));
        case StreamStep::Seek: reader.seek(step.amount, step.origin); return "";
        case StreamStep::Cursor: return std::to_string(reader.getCursor());
        case StreamStep::Eof: return reader.isEof() ? "end" : "not end";
    }
    return "";
}

TEST(FileStreamReaderBuffering, DeliversWhatTheUnbufferedModelDelivers) {
    using S = StreamStep;
    const auto k = static_cast<int64_t>(kBuffer);
    // Cursor after each read: 1, 8, k-1, then k+1 across the first boundary, 2k+1, 3k+6. Then the
    // seek -100 goes back into the previous buffer, the seek -1 from the end leaves one byte for a
    // read of 10, skip 500 goes past the end, and the final read of 4k wants more than the whole
    // file.
    const StreamStep script[] = {
        {S::Read, 1, {}},
        {S::Cursor, 0, {}},
        {S::Read, 7, {}},
        {S::Read, k - 9, {}},
        {S::Cursor, 0, {}},
        {S::Read, 2, {}},
        {S::Cursor, 0, {}},
        {S::Read, k, {}},
        {S::Read, k + 5, {}},
        {S::Cursor, 0, {}},
        {S::Eof, 0, {}},
        {S::Seek, -100, SeekOrigin::Current},
        {S::Cursor, 0, {}},
        {S::Read, 50, {}},
        {S::Skip, 10, {}},
        {S::Read, 50, {}},
        {S::Seek, 5, SeekOrigin::Begin},
        {S::Read, 3, {}},
        {S::Skip, k, {}},
        {S::Cursor, 0, {}},
        {S::Read, 1, {}},
        {S::Seek, -1, SeekOrigin::End},
        {S::Read, 10, {}},
        {S::Eof, 0, {}},
        {S::Read, 1, {}},
        {S::Seek, -200, SeekOrigin::End},
        {S::Read, 100, {}},
        {S::Skip, 500, {}},
        {S::Cursor, 0, {}},
        {S::Eof, 0, {}},
        {S::Read, 10, {}},
        {S::Cursor, 0, {}},
        {S::Seek, 0, SeekOrigin::Begin},
        {S::Read, 4 * k, {}},
        {S::Eof, 0, {}},
        {S::Read, 0, {}},
    };
    testing::TemporaryDirectory dir;
    std::vector<uint8_t> bytes(kScriptFileBytes);
    // The i / 251 term shifts values every 251 bytes, so bytes 256 apart differ and a read from a
    // wrong offset shows in the hash.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    testing::writeFile(dir.file("f"), bytes);
    FileStreamReader file(dir.file("f").c_str());
    MemoryStreamReader model(bytes);
    // ASSERT stops at the first disagreement, and the message names the step's index and
    // operation.
    for (std::size_t i = 0; i < std::size(script); ++i)
        ASSERT_EQ(runStep(file, script[i]), runStep(model, script[i])) << "step " << i << ": " << describe(script[i]);
}

// The kernel's count of read calls made by this process.
uint64_t readCallsSoFar() {
    // Each line of this file is a key such as "syscr:" followed by a number; the stream reads them
    // as pairs.
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "syscr:") return value;
    // Returns 0 when the file cannot be read or has no syscr entry, which the test below treats as
    // no count at all.
    return 0;
}

// libpng reads some chunks a byte at a time; that must not cost a system
// call per byte.
TEST(FileStreamReaderBuffering, ByteByByteReadingCostsOneCallPerBuffer) {
    testing::TemporaryDirectory dir;
    // 1 MiB, read one byte per call below.
    const std::vector<uint8_t> bytes = countingBytes(std::size_t{1} << 20);
    testing::writeFile(dir.file("f"), bytes);
    FileStreamReader reader(dir.file("f").c_str());
    // Checked after the reader is opened, so the count taken below leaves out the calls made while
    // opening.
    if (readCallsSoFar() == 0) GTEST_SKIP() << "no read call count in /proc/self/io";
    std::vector<uint8_t> read(bytes.size());
    const uint64_t before = readCallsSoFar();
    // ASSERT stops at the first short read rather than reporting a million failures.
    for (uint8_t& b : read) ASSERT_EQ(reader.read(&b, 1), 1u);
    const uint64_t calls = readCallsSoFar() - before;
    EXPECT_EQ(read, bytes);
    // 16 buffers, plus the reads of /proc/self/io itself and some room.
    EXPECT_LT(calls, 64u);
}

// --- File reader errors ---------------------------------------------------------

template <typename Operation>
void expectSystemError(Operation operation, const char* message, int error) {
    // Only Win32Exception is caught here; any other exception leaves the test, which googletest
    // reports as a failure.
    try {
        operation();
        ADD_FAILURE() << "no error; expected \"" << message << "\"";
    } catch (const Win32Exception& e) {
        EXPECT_STREQ(e.what(), message);
        // The stored code is the system's errno value, compared after conversion to uint32_t.
        EXPECT_EQ(e.getErrorCode(), static_cast<uint32_t>(error));
    }
}

// The exact text the reader's constructor gives when its file cannot be opened.
const char* const kOpenError = "CreateFileA API failed in tessary::FileStreamReader::FileStreamReader method.";

TEST(FileStreamReaderErrors, OpeningAMissingFileGivesTheSystemsCode) {
    testing::TemporaryDirectory dir;
    // The reader is built inside the operation so that the constructor's throw is caught by
    // expectSystemError.
    expectSystemError([&] { FileStreamReader reader(dir.file("absent").c_str()); }, kOpenError, ENOENT);
}

TEST(FileStreamReaderErrors, DirectoriesAndFifosAreNotOpened) {
    testing::TemporaryDirectory dir;
    expectSystemError([&] { FileStreamReader reader(dir.getPath().c_str()); }, kOpenError, EISDIR);
    // Opening a FIFO with no writer would block a plain open for ever.
    const std::string fifo = dir.file("fifo");
    // Mode 0600 makes a FIFO readable and writable by the owner alone; the test stops here if it
    // cannot be made.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    expectSystemError([&] { FileStreamReader reader(fifo.c_str()); }, kOpenError, EINVAL);
}

TEST(FileStreamReaderErrors, SeekingBeforeTheStartFailsInTheCall) {
    testing::TemporaryDirectory dir;
    testing::writeFile(dir.file("f"), countingBytes(12));
    FileStreamReader reader(dir.file("f").c_str());
    reader.seek(4, SeekOrigin::Begin);
    // The reader reports the error from the seek call itself with EINVAL.
    expectSystemError([&] { reader.seek(-1, SeekOrigin::Begin); },
                      "SetFilePointer API failed in tessary::FileStreamReader::seekImpl method.", EINVAL);
    EXPECT_EQ(reader.getCursor(), 4);  // the failed seek moved nothing
}

// The reader asks for the length through the virtual operation, so a derived
// reader that reports a shorter length moves the end.
class ShortenedFileReader : public FileStreamReader {
public:
    using FileStreamReader::FileStreamReader;

protected:
    // Always reports 20 bytes, whatever the file holds.
    int64_t getLengthImpl() override { return 20; }
};

TEST(FileStreamReaderErrors, EndTestGoesThroughTheVirtualLength) {
    testing::TemporaryDirectory dir;
    testing::writeFile(dir.file("f"), countingBytes(60));
    ShortenedFileReader reader(dir.file("f").c_str());
    // The cursor at 20 equals the reported length, so the reader is at its end although the file
    // holds 60 bytes.
    reader.seek(20, SeekOrigin::Begin);
    EXPECT_TRUE(reader.isEof());
}

TEST(MemoryStreamReaderErrors, SeekingBeforeTheStartIsRefused) {
    MemoryStreamReader reader(countingBytes(12));
    EXPECT_THROW(reader.seek(-1, SeekOrigin::Begin), IoException);
    // 13 back from the end of 12 bytes is offset -1, before the start.
    EXPECT_THROW(reader.seek(-13, SeekOrigin::End), IoException);
    // Neither refused seek moved the cursor.
    EXPECT_EQ(reader.getCursor(), 0);
}

}  // namespace
}  // namespace tessary
