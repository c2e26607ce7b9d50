/*
 * Answers occlusion calls without any visibility data: headers can be classified, but loading
 * always returns null and visibility tests return true. The queries check their workspace first
 * and then report the missing tome, leaving the caller's lists alone. The only state shared
 * between calls is the flag that limits the log notice to one.
 */
#include "External/Umbra/UmbraRuntime.h"

#include <atomic>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"

namespace Umbra
{
namespace
{
// Atomic, so that threads offering bytes at the same moment still agree on a single one that logs.
std::atomic<bool> s_TomeNoticeGiven{false};

// Assembles the value from single bytes, so the pointer needs no alignment and the host byte order
// does not matter. The bytes 54 4f 4d 45 (hex) give 0x454d4f54.
uint32_t ReadLittleEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}
} // namespace

TomeFormat ClassifyTomeData(const void* data, size_t size)
{
    // Both header fields are read below, so fewer than 8 bytes must be turned away first.
    if (data == nullptr || size < 8)
        return kTomeFormatUnknown;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (ReadLittleEndian32(bytes) != kTomeMagic)
        return kTomeFormatUnknown;
    return ReadLittleEndian32(bytes + 4) < kTomeCurrentVersion ? kTomeFormatDeprecated : kTomeFormatCurrent;
}

const Tome* LoadTome(const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;
    // exchange sets the flag and returns its old value in one step; only the caller that gets
    // false logs.
    if (!s_TomeNoticeGiven.exchange(true))
        LogString(
            "This player has no occlusion culling runtime: baked occlusion data is ignored and scenes render without occlusion culling.");
    return nullptr;
}

void UnloadTome(const Tome*) {}

void ResetTomeNoticeForTests() { s_TomeNoticeGiven = false; }

size_t GetTomeSize(const Tome*) { return 0; }
int GetObjectCount(const Tome*) { return 0; }
int GetClusterCount(const Tome*) { return 0; }
int GetPortalCount(const Tome*) { return 0; }
size_t GetGateStateSize(const Tome*) { return 0; }
// -1 and not 0, because 0 would be a valid index.
int GetObjectIndex(const Tome*, int) { return -1; }
int GetPortalObjectIndex(const Tome*, int) { return -1; }

bool OcclusionBuffer::IsAABBVisible(const Box&) const { return true; }

// Counts the other buffer and everything already folded into it: 0 combined with a buffer holding
// 2 gives 0 + 1 + 2 = 3.
void OcclusionBuffer::Combine(const OcclusionBuffer& other) { combinedCount += 1 + other.combinedCount; }

bool ShadowCasterContext::IsCasterVisible(const Box&) const { return true; }

Query::Query(void* workspace, size_t workspaceSize, const Tome* tome, const uint8_t* gateState, int flags)
    : m_Workspace(workspace), m_WorkspaceSize(workspaceSize), m_Tome(tome), m_GateState(gateState), m_Flags(flags)
{
}

ErrorCode Query::Check() const
{
    // Comes before the tome check, so a query lacking both reports out of memory, the code the
    // module treats as a failure.
    if (m_Workspace == nullptr || m_WorkspaceSize < kMinimumQueryWorkspace)
        return kErrorOutOfMemory;
    return m_Tome == nullptr ? kErrorNoTome : kErrorOk;
}

ErrorCode Query::QueryPortalVisibility(int, Visibility& out, const CameraTransform&, float, float, int jobIndex, int jobCount)
{
    // out.objects must be present although nothing is written to it. Job indices run from 0 to
    // jobCount - 1.
    if (jobCount <= 0 || jobIndex < 0 || jobIndex >= jobCount || out.objects == nullptr)
        return kErrorInvalidArgument;
    // No tome: no object lies behind anything, and none is listed either.
    return Check();
}

ErrorCode Query::QueryLocalLights(int*, int&, const Sphere*, const IndexList&)
{
    // Every light stays: nothing is known to hide it.
    return Check();
}

ErrorCode Query::QueryShadowCasters(ShadowCasterContext&, const Visibility&, const float*, const Box*, int) { return Check(); }

int Query::QueryStaticShadowCasters(const ShadowCasterContext&, int*, int) { return 0; }
} // namespace Umbra
