// A user's plugin: a shared library built with -fvisibility=hidden that links
// the static libtessary.a. It exports its entry point, and nothing of
// Tessary's, whose objects must stay as hidden as the plugin's own.

#include <tessary/tessary.h>

extern "C" __attribute__((visibility("default"))) int tessary_plugin_run() {
    tessary::Image image(4, 4, tessary::PixelFormat::Bgrx32);
    tessary::fill(tessary::Color::rgb(1, 2, 3), nullptr, image, tessary::BlendMode::Normal, tessary::Rect{0, 0, 4, 4},
                  255);
    try {
        tessary::loadImageFile("no-such-file.png");
    } catch (const tessary::Exception&) {
        return tessary::getVersion().minor;
    }
    return -1;
}
