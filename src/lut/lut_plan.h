// The lookup-table plan: header fields, tags and where the tables live. Every
// builder writes this layout and every lookup reads it. Level-independent.
//
// A plan begins at the caller's pointer. Its header region is 120 bytes; the
// tables region begins at the first 64-byte aligned address at or after
// plan + 120. 8-bit plans hold one 256-byte table per used channel there,
// 16-bit plans one 65536-entry table (131072 bytes) per used channel. 16-bit
// step plans of layout C1 keep the caller's values and then levels directly
// after the table; those of layout C3 keep the three channels' values and
// levels at the start of the region, and their tables follow at the next
// multiple of 64.
#ifndef QX_LUT_LUT_PLAN_H
#define QX_LUT_LUT_PLAN_H

#include <stddef.h>
#include <stdint.h>

#include "qxImageProcessing.h"

struct LutPlan {
    int32_t tag;
    uint8_t* tables;
    int32_t* savedValues[4];
    int32_t* savedLevels[4];
    int32_t savedCounts[4];
};

namespace qx {

static_assert(sizeof(void*) != 4 || offsetof(LutPlan, savedValues) == 8, "plan layout");
static_assert(sizeof(void*) != 4 || offsetof(LutPlan, savedLevels) == 24, "plan layout");
static_assert(sizeof(void*) != 4 || offsetof(LutPlan, savedCounts) == 40, "plan layout");

constexpr int32_t lutHeaderBytes = 120;
constexpr int32_t lutPlanFixedBytes = 184;  // header region plus the largest gap before the tables
constexpr int32_t lutTable8Bytes = 256;
constexpr int32_t lutTable16Bytes = 131072;
constexpr int32_t lutTable16Entries = 65536;

// Tags: base + 0x10 x mode index + 4 for 16-bit plans + layout index.
constexpr int32_t lutTagBase = 0x1234567;
// Written over the tag when a build that may still fail changes what the
// plan holds, so that a failed build leaves either the earlier plan, byte
// for byte and still usable, or a plan no lookup accepts. No tag equals it.
constexpr int32_t lutTagUnbuilt = 0;

}  // namespace qx

#endif
