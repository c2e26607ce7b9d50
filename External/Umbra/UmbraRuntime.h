#pragma once
// The occlusion runtime layer: the operations the occlusion module calls on
// baked visibility data (tomes), per-camera portal queries, their visibility
// lists and occlusion buffers, portal gates and the light and shadow-caster
// queries.
// Real: the bounded header check of tome bytes (current, deprecated or
// unknown), the index lists the caller hands in, the workspace size check of
// every query, and the one log line the first time tome bytes are offered.
// Fake: there is no visibility runtime in this player. No tome ever loads, so
// every tome answer is 0; queries report success ("visible") and leave the
// lists as they are; every box the buffers are asked about is visible.
// Threading: LoadTome and UnloadTome on the main thread; queries and buffer
// tests from any thread, each on its own workspace and visibility.
// Ownership: the caller owns every list, buffer, workspace and visibility.
#include <cstddef>
#include <cstdint>

namespace Umbra
{
class Tome;

// Result codes of the queries. kErrorOutOfMemory is the one the module takes
// as a failed query.
enum ErrorCode
{
    kErrorOk = 0,
    kErrorNoTome = 1,
    kErrorInvalidArgument = 2,
    kErrorOutOfMemory = 5,
};

// What a query needs at least of the workspace it is given.
inline constexpr size_t kMinimumQueryWorkspace = 4096;

// The header baked data starts with: magic, then the format version.
inline constexpr uint32_t kTomeMagic = 0x454d4f54u; // "TOME" read little-endian
inline constexpr uint32_t kTomeCurrentVersion = 2;
enum TomeFormat
{
    kTomeFormatUnknown = 0,
    kTomeFormatDeprecated = 1, // the magic with a version below the current one
    kTomeFormatCurrent = 2,
};
// Reads at most the 8 header bytes.
TomeFormat ClassifyTomeData(const void* data, size_t size);

// Always null here. The first call with bytes logs "This player has no
// occlusion culling runtime: baked occlusion data is ignored and scenes render
// without occlusion culling." once per process.
const Tome* LoadTome(const void* data, size_t size);
void UnloadTome(const Tome* tome);
// Tests only: the next offer of bytes logs again.
void ResetTomeNoticeForTests();

// 0 for a null tome, which is the only kind there is.
size_t GetTomeSize(const Tome* tome);
int GetObjectCount(const Tome* tome);
int GetClusterCount(const Tome* tome);
int GetPortalCount(const Tome* tome);
// Bytes of the gate bit array: one bit per portal.
size_t GetGateStateSize(const Tome* tome);
// -1 outside [0, count).
int GetObjectIndex(const Tome* tome, int object);
// The portal's number in the tome's object numbering (after the objects).
int GetPortalObjectIndex(const Tome* tome, int portal);

// An index list in storage the caller owns.
struct IndexList
{
    int* indices = nullptr;
    int capacity = 0;
    int size = 0;
};

struct Box
{
    float min[3];
    float max[3];
};

class OcclusionBuffer
{
public:
    // Without data nothing is hidden.
    bool IsAABBVisible(const Box& box) const;
    // Folds another job's buffer of the same camera into this one.
    void Combine(const OcclusionBuffer& other);
    int combinedCount = 0;
};

struct Visibility
{
    IndexList* objects = nullptr;
    IndexList* clusters = nullptr;
    OcclusionBuffer* buffer = nullptr;
};

// The camera of one query: transform, eye and the planes beyond the six the
// transform implies.
struct CameraTransform
{
    float worldToClip[16] = {};
    float position[3] = {};
    float extraPlanes[4][4] = {};
    int extraPlaneCount = 0;
};

struct Sphere
{
    float center[3];
    float radius;
};

// The per-light context a shadow-caster query fills.
class ShadowCasterContext
{
public:
    bool IsCasterVisible(const Box& box) const;
};

class Query
{
public:
    // gateState may be null (every portal closed); flags are the caller's
    // debug options.
    Query(void* workspace, size_t workspaceSize, const Tome* tome, const uint8_t* gateState, int flags);

    ErrorCode QueryPortalVisibility(int flags, Visibility& out, const CameraTransform& camera, float distance, float lodDistance,
                                    int jobIndex, int jobCount);
    // Keeps, compacted to the front, the lights that reach a visible cluster;
    // count is rewritten.
    ErrorCode QueryLocalLights(int* lights, int& count, const Sphere* spheres, const IndexList& clusters);
    ErrorCode QueryShadowCasters(ShadowCasterContext& out, const Visibility& camera, const float lightDirection[3], const Box* receivers,
                                 int receiverCount);
    // Writes the static casters of a light into indices; returns their count.
    int QueryStaticShadowCasters(const ShadowCasterContext& context, int* indices, int capacity);

private:
    ErrorCode Check() const;

    void* m_Workspace;
    size_t m_WorkspaceSize;
    const Tome* m_Tome;
    [[maybe_unused]] const uint8_t* m_GateState;
    [[maybe_unused]] int m_Flags;
};
} // namespace Umbra
