#include <tessary/io/LoadImageFile.h>

#include <cstdint>
#include <utility>

#include <tessary/io/FileStreamReader.h>
#include <tessary/io/PngLoader.h>
#include <tessary/pixel/IImage.h>

namespace tessary {

std::shared_ptr<Image> loadImageFile(const char* path) { return loadImage(std::make_shared<FileStreamReader>(path)); }

std::shared_ptr<Image> loadImage(std::shared_ptr<ISequentialStreamReader> stream) {
    PngLoader loader(std::move(stream));
    // The loader's limits keep both sizes far inside int32.
    auto image = std::make_shared<Image>(static_cast<int32_t>(loader.getWidth()),
                                         static_cast<int32_t>(loader.getHeight()), loader.getFormat());
    ImageWriteLock pixels(*image);
    loader.loadPicture(pixels.pixels(), image->getPitch());
    return image;
}

}  // namespace tessary
