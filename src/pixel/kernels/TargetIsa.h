#pragma once

// TESSARY_TARGET_BEGIN("isa") ... TESSARY_TARGET_END() compile the functions
// defined between them for that instruction set, whatever the build's own
// flags: each path's code carries its target, and which path may run is asked
// of the processor at run time.

#define TESSARY_PRAGMA(text) _Pragma(#text)

#if defined(__clang__)
#define TESSARY_TARGET_BEGIN(isa) \
    TESSARY_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define TESSARY_TARGET_END() TESSARY_PRAGMA(clang attribute pop)
#else
#define TESSARY_TARGET_BEGIN(isa) TESSARY_PRAGMA(GCC push_options) TESSARY_PRAGMA(GCC target(isa))
#define TESSARY_TARGET_END() TESSARY_PRAGMA(GCC pop_options)
#endif
