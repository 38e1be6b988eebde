// The entry of `tessary`, which runs one render worker per processor, and of
// `tessary-single`, built from the same sources with
// TESSARY_SINGLE_RENDER_WORKER defined, which runs exactly one.
//
// Environment:
//   TESSARY_SHOW_DAMAGE=1  outlines in magenta, for a fifth of a second, every
//                          rectangle the window is sent, so that a part that is
//                          redrawn too little (a trail left behind) or too much
//                          stands out. The outlines are drawn over what the
//                          window shows, never into the composed picture,
//                          which shows again where they were once they go.
//                          The window then updates 25 times a second.

#include <string>

#include <tessary/screen/WorkerCount.h>
#include "app/Application.h"

namespace {

std::string baseName(const char* path) {
    const std::string full = path != nullptr && path[0] != '\0' ? path : "tessary";
    const std::size_t slash = full.find_last_of('/');
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

tessary::WorkerCount workerCountOfThisProgram() {
#if defined(TESSARY_SINGLE_RENDER_WORKER)
    return tessary::singleWorker();
#else
    return tessary::onePerProcessor();
#endif
}

}  // namespace

int main(int argc, char** argv) {
    return runApplication(baseName(argc > 0 ? argv[0] : nullptr), workerCountOfThisProgram());
}
