#pragma once

#include <tessary/Export.h>
#include <tessary/io/ISeekable.h>
#include <tessary/io/ISequentialStreamReader.h>

namespace tessary {

/// A stream that can be both read and positioned.
class TESSARY_API IStreamReader : public ISequentialStreamReader, public virtual ISeekable {
public:
    ~IStreamReader() override = default;

protected:
    IStreamReader() = default;
    ///@{
    /// Copying is for derived classes only.
    IStreamReader(const IStreamReader&) = default;
    IStreamReader& operator=(const IStreamReader&) = default;
    ///@}
};

}  // namespace tessary
