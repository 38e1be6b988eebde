#pragma once
// The four error classes of the library. Each carries one message formed from
// a fixed format ending in "in %s method." and the raising method's qualified
// name; copies share the message buffer.

#include <cstdint>
#include <exception>
#include <memory>

#include <tessary/Export.h>

namespace tessary {

/// An exception's text, shared (not copied) between an exception and its copies.
using MessageBuffer = std::shared_ptr<const char[]>;

/// printf-style formatting into a new buffer of exactly the text's length plus
/// its terminator. Texts up to 2047 characters are formatted in one pass in a
/// fixed local buffer; longer ones are formatted whole, never truncated.
/// Throws std::bad_alloc when memory runs out. Any thread may call it.
TESSARY_API MessageBuffer formatMessage(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

/// The base of the library's errors; thrown as is for running out of memory
/// in a decoder ("Out of memory in %s method."). Its message is one fixed
/// format ending in "in %s method.", filled with the qualified name of the
/// raising method, e.g. "Invalid file format in
/// tessary::PngLoader::PngLoader method.". Copying never fails.
class TESSARY_API Exception : public std::exception {
public:
    /// Takes the text made by formatMessage().
    explicit Exception(MessageBuffer message) noexcept;
    /// The message; valid as long as this exception or a copy of it lives.
    const char* what() const noexcept override;

    /// The shared text, for callers that want to see that copies share it.
    const MessageBuffer& getMessage() const noexcept { return message_; }

private:
    MessageBuffer message_;
};

/// A thread was interrupted in ThreadNotifier::sleep() or wait(); thread
/// bodies let it end them.
class TESSARY_API InterruptedException : public Exception {
public:
    using Exception::Exception;
};

/// Bad input: a damaged or unsupported file, an invalid image to save, a
/// position out of range.
class TESSARY_API IoException : public Exception {
public:
    using Exception::Exception;
};

/// A failed operating-system call ("<call> API failed in %s method.").
class TESSARY_API Win32Exception : public Exception {
public:
    /// errorCode: the errno value the failed call left.
    Win32Exception(uint32_t errorCode, MessageBuffer message) noexcept;
    /// The errno value of the failed call.
    uint32_t getErrorCode() const noexcept { return errorCode_; }

private:
    uint32_t errorCode_;
};

}  // namespace tessary
