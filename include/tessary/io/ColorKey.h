#pragma once
// Turning one colour of a picture into transparency, as sprites from formats
// without alpha (BMP, JPEG) mark their background.

#include <memory>

#include <tessary/Export.h>
#include <tessary/pixel/Color.h>
#include <tessary/pixel/IImage.h>
#include <tessary/pixel/Image.h>

namespace tessary {

/// A new Bgra32 copy of image in which every pixel of the key colour is fully
/// transparent (all four bytes 0) and every other pixel keeps its colour and
/// its alpha (255 where the format has none). image itself is not changed; a
/// new image is made because the formats without alpha have no room for it.
///
/// Pixels and key are compared as red, green and blue: a grey pixel or key of
/// level v is (v, v, v), so a grey key matches the same grey in colour
/// pictures and a colour key matches grey pixels only when its three
/// components are equal. The key's own alpha and the pixels' alpha play no
/// part; the fourth byte of Bgrx32 is ignored.
///
/// image is read between one lock() and unlock() const. Throws IoException
/// "Invalid image in tessary::applyColorKey method." for an image with a
/// negative size, a pixel format outside the five or a pitch smaller than a
/// row's bytes, and std::bad_alloc when memory runs out.
TESSARY_API std::shared_ptr<Image> applyColorKey(const IImage& image, Color key);

}  // namespace tessary
