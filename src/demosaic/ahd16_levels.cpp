// 16-bit AHD demosaicing at the SSSE3, SSE4.2, AVX and AVX2 levels: the chain
// of ahd16_chain.h with the vector row steps of ahd16_vector.h, in 128-bit
// lanes up to AVX and 256-bit lanes with AVX2. These levels refuse an image
// below 5 pixels wide or high before the grid check and one of exactly 5
// columns or rows after it, so they demosaic the images the SSE2 level
// (ahd16_l0.cpp) demosaics.
#include "level.h"

#if QX_LEVEL >= 1

#include <stdint.h>

#include "demosaic/ahd16_chain.h"
#include "demosaic/ahd16_vector.h"
#if QX_LEVEL >= 4
#include "demosaic/ahd16_avx2.h"
#endif

QX_LEVEL_BEGIN
namespace {
// The vector steps of this level: 256-bit lanes with AVX2, 128-bit below.
#if QX_LEVEL >= 4
using LevelChain = ahd16k::Chain<ahd16k::Avx2Steps>;
#else
using LevelChain = ahd16k::Chain<ahd16k::VectorSteps<4>>;
#endif
constexpr int32_t levelSizeCheckedFirst = 5;
}  // namespace
QX_LEVEL_END

#include "demosaic/ahd16_level.h"

#endif
