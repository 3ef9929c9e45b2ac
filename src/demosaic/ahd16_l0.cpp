// 16-bit AHD demosaicing, SSE2 level: the chain in scalar 32-bit integer
// code. Images below 6 pixels wide or high are refused before the grid is
// looked at.
#include <stdint.h>

#include "demosaic/ahd16_chain.h"
#include "level.h"

QX_LEVEL_BEGIN
namespace {
using LevelChain = ahd16k::Chain<ahd16k::ScalarSteps>;
constexpr int32_t levelSizeCheckedFirst = 6;
}  // namespace
QX_LEVEL_END

#include "demosaic/ahd16_level.h"
