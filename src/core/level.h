// Selects the namespace of the processor level a translation unit is built
// for. Level code is compiled once per level with that level's instruction
// flags and QX_LEVEL set; everything it defines lives in qx::QX_NS so that no
// inline function or template instantiation of one level can be merged by the
// linker into another level's code.
#ifndef QX_CORE_LEVEL_H
#define QX_CORE_LEVEL_H

#ifndef QX_LEVEL
#error "level code must be compiled with QX_LEVEL defined (0 to 4)"
#endif

#if QX_LEVEL == 0
#define QX_NS sse2
#elif QX_LEVEL == 1
#define QX_NS ssse3
#elif QX_LEVEL == 2
#define QX_NS sse42
#elif QX_LEVEL == 3
#define QX_NS avx
#elif QX_LEVEL == 4
#define QX_NS avx2
#else
#error "QX_LEVEL must be 0 to 4"
#endif

#define QX_LEVEL_BEGIN namespace qx { namespace QX_NS {
#define QX_LEVEL_END } }

#endif
