#pragma once
// The pass records the forward and vertex-lit loops sort and draw, one per
// pass of an entry, and their sort orders. Orders compare keys of the
// record's RenderQueueEntry and end on the entry index, so they are total
// and the result does not depend on the sort's stability. The sorts order
// by a key per record that encodes those fields; the comparisons stay the
// definition of the orders.
// Threading: the sorts may run as a job; the records must not be
// read before the returned job group completed. The entry list is only read.
// Ownership: records point into the entry list and at passes owned by
// shaders; both must outlive the draw.
#include <cstdint>

#include "Runtime/Camera/RenderQueue/RenderQueueEntry.h"
#include "Runtime/Core/Jobs/JobTypes.h"

namespace Corvex
{
class Pass;
}

struct RenderPassRecord
{
    Corvex::Pass* pass = nullptr;
    int32_t entryIndex = 0;
    uint32_t passFlags = 0;
};

enum RenderPassFlagBits : uint32_t
{
    kPassFlagIndexMask = 0xFFu,
    kPassFlagLightModeShift = 8,
    kPassFlagLightModeMask = 0xFF00u,
    kPassFlagFirst = 1u << 24,
    kPassFlagMultiPass = 1u << 25,
    // The vertex-lit loop keeps no light mode and marks its passes lower.
    kVertexLitPassFlagFirst = 1u << 16,
    kVertexLitPassFlagMultiPass = 1u << 17,
};

inline uint32_t MakeForwardPassFlags(int passIndex, int lightMode, bool first, bool multiPass)
{
    return (uint32_t(passIndex) & kPassFlagIndexMask) | ((uint32_t(lightMode) << kPassFlagLightModeShift) & kPassFlagLightModeMask) |
           (first ? uint32_t(kPassFlagFirst) : 0u) | (multiPass ? uint32_t(kPassFlagMultiPass) : 0u);
}

inline uint32_t MakeVertexLitPassFlags(int passIndex, bool first, bool multiPass)
{
    return (uint32_t(passIndex) & kPassFlagIndexMask) | (first ? uint32_t(kVertexLitPassFlagFirst) : 0u) |
           (multiPass ? uint32_t(kVertexLitPassFlagMultiPass) : 0u);
}

inline int GetPassIndex(uint32_t passFlags) { return int(passFlags & kPassFlagIndexMask); }
inline int GetPassLightMode(uint32_t passFlags) { return int((passFlags & kPassFlagLightModeMask) >> kPassFlagLightModeShift); }

// What the orders read: the entry list the records index.
struct RenderPassSortContext
{
    const RenderQueueEntry* entries = nullptr;
};

// The coarse nearest-first bucket: sign and exponent of the sort distance.
uint32_t SortDistanceBucket(float sortDistance);

bool OpaquePassRecordLess(const RenderPassSortContext& context, bool useDepthSorting, const RenderPassRecord& a, const RenderPassRecord& b);
bool TransparentPassRecordLess(const RenderPassSortContext& context, bool useDepthSorting, const RenderPassRecord& a,
                               const RenderPassRecord& b);
bool VertexLitOpaquePassRecordLess(const RenderPassSortContext& context, bool useDepthSorting, const RenderPassRecord& a,
                                   const RenderPassRecord& b);
bool VertexLitTransparentPassRecordLess(const RenderPassSortContext& context, bool useDepthSorting, const RenderPassRecord& a,
                                        const RenderPassRecord& b);
// Whole entries, for the deferred loops; entries equal in every key are
// not ordered further.
bool RenderQueueEntryLess(const RenderQueueEntry& a, const RenderQueueEntry& b, bool useDepthSorting);

// Sorts [first, last) (count records) in the opaque or the transparent
// order. Large ranges sort on a job; `outJobGroup` is the group to wait on
// before reading the records (null when the calling thread sorted them,
// always below 64 records or without a job queue).
void SortRenderPassRecords(JobGroupID& outJobGroup, RenderPassRecord* first, RenderPassRecord* last, int count,
                           const RenderPassSortContext& context, bool useDepthSorting);
void SortTransparentPassRecords(JobGroupID& outJobGroup, RenderPassRecord* first, RenderPassRecord* last, int count,
                                const RenderPassSortContext& context, bool useDepthSorting);
// The vertex-lit loop's sort, on the calling thread.
void SortVertexLitPassRecords(RenderPassRecord* first, RenderPassRecord* last, const RenderPassSortContext& context, bool opaque,
                              bool useDepthSorting);

// floor(log2(count)) - 5 within 0 .. 4; a range whose cap is 0 is sorted
// on the calling thread.
int CalculateSortJobCap(int count);
