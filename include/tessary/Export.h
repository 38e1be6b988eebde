#pragma once
// TESSARY_API marks the declarations that make up the library's binary
// interface. The shared library is built with hidden visibility, so whatever
// lacks the mark (kernels, frame-loop internals) stays out of its symbol
// table and may change without breaking programs linked against it.
//
// A static build is seen with TESSARY_STATIC defined (the CMake target and
// tessary.pc define it); a shared build is compiled with
// TESSARY_BUILDING_LIBRARY. In a static build the mark is empty, so that the
// archive's objects keep the hidden visibility they were compiled with: a
// user's shared library that links libtessary.a with -fvisibility=hidden
// then exports nothing of Tessary's.

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(TESSARY_STATIC)
#define TESSARY_API
#elif defined(TESSARY_BUILDING_LIBRARY)
#define TESSARY_API __declspec(dllexport)
#else
#define TESSARY_API __declspec(dllimport)
#endif
#elif defined(TESSARY_STATIC)
#define TESSARY_API
#elif defined(__GNUC__) || defined(__clang__)
#define TESSARY_API __attribute__((visibility("default")))
#else
#define TESSARY_API
#endif
