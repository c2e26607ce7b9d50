/*
 * Tests groups of bounding spheres against a camera, keeps one state byte per sphere (a visible
 * bit and a distance band) and reports changes to script. Groups register with one manager. For a
 * cull it gathers them into pieces, numbers their spheres as a single run, splits that run into
 * jobs and waits for them. Groups that target the culled camera then compare the new states with
 * the last reported ones and send the differences. Groups released through the queue are deleted
 * at the start of the next cull or when the manager is destroyed.
 */
#include "Runtime/Camera/CullingGroup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Camera/IUmbra.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobRanges.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Scene/Transform.h"

namespace
{
const CameraCullingGroupHooks& GroupScriptingHooks() { return GetCameraHooks().cullingGroupScripting; }
CullingGroupManager* s_GroupManager = nullptr;

void CreateGroupsAtStartUp(void*) { CreateCullingGroupManager(); }
void DestroyGroupsAtShutdown(void*) { DestroyCullingGroupManager(); }
InitAndCleanupRegistration s_GroupManagerRegistration(ProcessStatic::CullingGroups, &CreateGroupsAtStartUp, &DestroyGroupsAtShutdown);

constexpr int kMinimumSpheresPerJob = 256;

// One group's share of a cull, as its jobs read it.
struct GroupPiece
{
    // Centre in x, y, z and radius in w. This is the group's whole array, so ranges into it are
    // counted from the group's own first sphere.
    const Vector4f* spheres;
    uint8_t* states;
    int count;
    int mode; // bit 0 visibility, bit 1 distance
    Vector3f reference;
    const CullingGroupDistance* distances;
    int distanceCount;
    bool clearBeyondLast;
    int firstGlobal; // its first sphere in the numbering over all groups
};

// Holds borrowed pointers to the caller's parameters, the piece list and the groups' state arrays.
// They stay valid because the cull waits for its jobs before it returns.
struct GroupCullJob
{
    const CullingParameters* parameters;
    bool useOcclusion;
    const UmbraOcclusionBuffer* occlusionBuffer;
    const GroupPiece* pieces;
    int pieceCount;
    JobRange ranges[16];
};

// Writes the states of spheres start to end - 1 of one piece. Ranges do not overlap between jobs,
// so each state byte has a single writer and needs no lock.
void CullPieceRange(const GroupCullJob& job, const GroupPiece& piece, int start, int end)
{
    uint8_t* states = piece.states;
    // Bands come first: their calculation overwrites the whole state byte, which would wipe a
    // visible bit set earlier.
    if ((piece.mode & 2) != 0)
        CalculateCullingGroupBands(piece.spheres + start, end - start, piece.reference, piece.distances, piece.distanceCount,
                                   states + start);
    if ((piece.mode & 1) == 0)
    {
        // This camera is not the group's target, so nothing counts as visible to it; the band bits
        // stay.
        for (int i = start; i < end; ++i)
            states[i] = uint8_t(states[i] & ~kCullingGroupVisibleBit);
    }
    else if (job.useOcclusion && job.occlusionBuffer != nullptr && GetIUmbra() != nullptr)
    {
        GetIUmbra()->CullSpheresToBits(piece.spheres, job.occlusionBuffer, start, end, states, kCullingGroupVisibleBit, true);
    }
    else
    {
        const CullingParameters& p = *job.parameters;
        for (int i = start; i < end; ++i)
        {
            const Vector4f& s = piece.spheres[i];
            const bool visible =
                IntersectSpherePackedPlanes(Sphere(Vector3f(s.x, s.y, s.z), s.w), p.packedCullingPlanes, p.packedCullingPlaneVectorCount);
            states[i] = visible ? uint8_t(states[i] | kCullingGroupVisibleBit) : uint8_t(states[i] & ~kCullingGroupVisibleBit);
        }
    }
    // A band equal to distanceCount lies past the last distance: with two distances, bands 0 and 1
    // are within range and band 2 is hidden. This must follow the visibility test, whose bit it
    // takes back.
    if ((piece.mode & 2) != 0 && piece.clearBeyondLast)
        for (int i = start; i < end; ++i)
            if ((states[i] & kCullingGroupBandMask) >= piece.distanceCount)
                states[i] = uint8_t(states[i] & ~kCullingGroupVisibleBit);
}

// Maps a range of the global numbering back to the groups it crosses. With groups of 300 and 500
// spheres, a range of 256 starting at 256 covers spheres 256-299 of the first and 0-211 of the
// second. Groups outside the range, and empty ones, give from >= to and are skipped.
void GroupCullJobFunc(void* userData, unsigned index)
{
    const GroupCullJob& job = *static_cast<const GroupCullJob*>(userData);
    const JobRange& range = job.ranges[index];
    const int end = range.start + range.count;
    for (int p = 0; p < job.pieceCount; ++p)
    {
        const GroupPiece& piece = job.pieces[p];
        const int from = std::max(range.start, piece.firstGlobal);
        const int to = std::min(end, piece.firstGlobal + piece.count);
        if (from < to)
            CullPieceRange(job, piece, from - piece.firstGlobal, to - piece.firstGlobal);
    }
}

// The hook is called even when there are no events. The buffer is emptied afterwards, so the
// sender's next pass starts fresh.
void SendEventBuffer(uint32_t handle, dynamic_array<CullingGroupEvent>& events)
{
    if (GroupScriptingHooks().sendEvents != nullptr)
        GroupScriptingHooks().sendEvents(handle, events.data(), int(events.size()));
    events.clear();
}
} // namespace


CullingGroupManager* GetCullingGroupManagerPtr() { return s_GroupManager; }

void CreateCullingGroupManager()
{
    // A second call keeps the existing manager and the groups registered in it.
    if (s_GroupManager == nullptr)
        s_GroupManager = VELKA_NEW(CullingGroupManager, kMemCulling)();
}

namespace
{
Mutex s_ReleaseMutex;
std::vector<CullingGroup*> s_QueuedReleases;
} // namespace

// Defers the deletion to the next drain, so a caller need not delete the group, and run its script
// hooks, on the spot. The queue owns the group from here on.
void QueueCullingGroupRelease(CullingGroup* group)
{
    if (group == nullptr)
        return;
    Mutex::AutoLock lock(s_ReleaseMutex);
    s_QueuedReleases.push_back(group);
}

void ReleaseQueuedCullingGroups()
{
    std::vector<CullingGroup*> queued;
    {
        Mutex::AutoLock lock(s_ReleaseMutex);
        if (s_QueuedReleases.empty())
            return;
        // Taking the list by swap keeps the lock short: the destructors below call script hooks,
        // which then run without the mutex held.
        queued.swap(s_QueuedReleases);
    }
    for (CullingGroup* group : queued)
        delete group;
}

void DestroyCullingGroupManager()
{
    // Drained while the manager still exists, because each group's destructor unregisters from it.
    ReleaseQueuedCullingGroups();
    VELKA_DELETE(s_GroupManager, kMemCulling);
    s_GroupManager = nullptr;
}

// A sphere's band is the number of distances whose square is less than its squared centre distance
// minus its squared radius. With distances 10 and 20, a sphere of radius 5 centred 15 away gives
// 225 - 25 = 200, which exceeds 100 but not 400: band 1. A sphere around the reference point gives
// a negative value and band 0; a value equal to a square stays in the nearer band.
void CalculateCullingGroupBands(const Vector4f* spheres, int count, const Vector3f& reference, const CullingGroupDistance* distances,
                                int distanceCount, uint8_t* states)
{
    const __m128 rx = _mm_set1_ps(reference.x), ry = _mm_set1_ps(reference.y), rz = _mm_set1_ps(reference.z);
    auto bandsOfFour = [&](const Vector4f* four, uint8_t* out) {
        // Transpose four spheres into x, y, z, r lanes.
        __m128 x = _mm_loadu_ps(&four[0].x), y = _mm_loadu_ps(&four[1].x), z = _mm_loadu_ps(&four[2].x), r = _mm_loadu_ps(&four[3].x);
        _MM_TRANSPOSE4_PS(x, y, z, r);
        const __m128 dx = _mm_sub_ps(x, rx), dy = _mm_sub_ps(y, ry), dz = _mm_sub_ps(z, rz);
        const __m128 d2 = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)), _mm_mul_ps(r, r));
        __m128 band = _mm_setzero_ps();
        const __m128 one = _mm_set1_ps(1.0f);
        // Each passed distance adds 1.0 to its lane: the comparison mask keeps or drops the bits
        // of one. The aligned load requires the distance entries to sit on 16-byte boundaries.
        for (int d = 0; d < distanceCount; ++d)
            band = _mm_add_ps(band, _mm_and_ps(_mm_cmplt_ps(_mm_load_ps(distances[d].lanes), d2), one));
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, band);
        for (int i = 0; i < 4; ++i)
            out[i] = uint8_t(int(lanes[i]) & kCullingGroupBandMask);
    };
    int i = 0;
    for (; i + 4 <= count; i += 4)
        bandsOfFour(spheres + i, states + i);
    if (i < count)
    {
        // The remainder through a copy, so the loads stay inside the array.
        Vector4f rest[4] = {};
        // States also go through a copy. Storing four bytes directly would run past the range,
        // into spheres that another job may be writing or past the array's end.
        uint8_t restStates[4] = {};
        std::copy(spheres + i, spheres + count, rest);
        bandsOfFour(rest, restStates);
        std::copy(restStates, restStates + (count - i), states + i);
    }
}

// A new group registers itself at once and so takes part in the next cull. Without a manager it
// stays unregistered.
CullingGroup::CullingGroup()
{
    // Not standard layout (a public member among private ones), but without
    // virtual functions or bases, so the offset is well defined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(CullingGroup, m_ScriptView) == 0, "the managed CullingGroup reads the view at the group's address");
#pragma GCC diagnostic pop
    if (s_GroupManager != nullptr)
        s_GroupManager->AddCullingGroup(*this);
}

// Leaves the manager first, so no later cull finds the group, then gives back the sphere array's
// pin and the script handle it holds.
CullingGroup::~CullingGroup()
{
    if (m_ManagerIndex != -1 && s_GroupManager != nullptr)
        s_GroupManager->RemoveCullingGroup(*this);
    if (m_SphereArrayHandle != 0 && GroupScriptingHooks().releasePin != nullptr)
        GroupScriptingHooks().releasePin(m_SphereArrayHandle);
    if (m_ScriptHandle != 0 && GroupScriptingHooks().releaseScriptHandle != nullptr)
        GroupScriptingHooks().releaseScriptHandle(m_ScriptHandle);
}

// The early return prevents a second registration. Enabling again appends the group, so it moves
// to the end of the cull and event order.
void CullingGroup::SetEnabled(bool enabled)
{
    if (enabled == IsEnabled() || s_GroupManager == nullptr)
        return;
    if (enabled)
        s_GroupManager->AddCullingGroup(*this);
    else
        s_GroupManager->RemoveCullingGroup(*this);
}

// Takes over the pin and releases the previous one, unless the same handle is passed again, since
// releasing that would drop the pin still in use. The count is reset to the full length; a null
// array or negative length gives 0.
void CullingGroup::SetBoundingSpheres(const Vector4f* spheres, int length, uint32_t pinHandle)
{
    if (pinHandle != m_SphereArrayHandle && m_SphereArrayHandle != 0 && GroupScriptingHooks().releasePin != nullptr)
        GroupScriptingHooks().releasePin(m_SphereArrayHandle);
    m_SphereArrayHandle = pinHandle;
    m_BoundingSpheres = spheres;
    m_BoundingSphereArrayLength = spheres != nullptr ? std::max(length, 0) : 0;
    SetBoundingSphereCount(m_BoundingSphereArrayLength);
}

void CullingGroup::SetBoundingSphereCount(int count)
{
    if (count > m_BoundingSphereArrayLength || count < 0)
    {
        VELKA_WARNING_RETURN_VOID("Bounding sphere count must be less or equal to the bounding sphere array.");
    }
    // Added spheres start with both states 0, hidden in band 0, so the first cull that finds them
    // otherwise reports a change.
    m_States.resize_initialized(size_t(count), 0);
    m_PrevStates.resize_initialized(size_t(count), 0);
    m_BoundingSphereCount = count;
    UpdateScriptView();
}

// Removes a sphere in constant time by moving the last one into its place, so that one's index
// changes: erasing 1 of 5 puts sphere 4 at index 1 and leaves 4. Its previous state moves along,
// otherwise the next comparison would report a false change.
void CullingGroup::EraseSwapBack(int index)
{
    if (index < 0 || index >= m_BoundingSphereCount)
    {
        VELKA_ERROR_RETURN_VOID("CullingGroup index is out of bounds");
    }
    const int last = m_BoundingSphereCount - 1;
    m_States[size_t(index)] = m_States[size_t(last)];
    m_PrevStates[size_t(index)] = m_PrevStates[size_t(last)];
    // The script's array is ours to rearrange: it handed it over for this.
    Vector4f* spheres = const_cast<Vector4f*>(m_BoundingSpheres);
    if (spheres != nullptr)
        spheres[index] = spheres[last];
    m_States.pop_back();
    m_PrevStates.pop_back();
    m_BoundingSphereCount = last;
    UpdateScriptView();
}

// Bit 0 of options ignores visibility and bit 1 ignores the band. A null result only counts
// matches, from firstIndex to the last sphere. With a result, capacity limits the spheres
// examined, so firstIndex 10 and capacity 4 look at 10-13 and the matches cannot overrun the
// array.
int CullingGroup::QueryIndices(bool visible, int distanceBand, int options, int* result, int firstIndex, int capacity) const
{
    const int first = std::max(firstIndex, 0);
    const int end = result != nullptr ? std::min(first + std::max(capacity, 0), m_BoundingSphereCount) : m_BoundingSphereCount;
    int found = 0;
    for (int i = first; i < end; ++i)
    {
        const uint8_t state = m_States[size_t(i)];
        const bool visibleMatches = (options & 1) != 0 || ((state & kCullingGroupVisibleBit) != 0) == visible;
        const bool bandMatches = (options & 2) != 0 || (state & kCullingGroupBandMask) == distanceBand;
        if (!visibleMatches || !bandMatches)
            continue;
        if (result != nullptr)
            result[found] = i;
        ++found;
    }
    return found;
}

bool CullingGroup::IsVisible(int index) const
{
    if (index < 0 || index >= m_BoundingSphereCount)
    {
        VELKA_ERROR_RETURN("CullingGroup index is out of bounds", false);
    }
    return (m_States[size_t(index)] & kCullingGroupVisibleBit) != 0;
}

int CullingGroup::GetDistance(int index) const
{
    if (index < 0 || index >= m_BoundingSphereCount)
    {
        VELKA_ERROR_RETURN("CullingGroup index is out of bounds", 0);
    }
    return m_States[size_t(index)] & kCullingGroupBandMask;
}

// Every check comes before the old list is cleared, so a rejected call leaves the previous
// distances in force. Equal neighbours are accepted; null removes all distances.
void CullingGroup::SetBoundingDistances(const float* distances, int count)
{
    if (distances == nullptr)
        count = 0;
    if (count > kMaxCullingGroupDistances)
    {
        VELKA_ERROR_RETURN_VOID(
            Format("CullingGroup only supports a maximum of %i bounding distances.", kMaxCullingGroupDistances).c_str());
    }
    for (int i = 0; i + 1 < count; ++i)
        if (distances[i] > distances[i + 1])
        {
            VELKA_ERROR_RETURN_VOID("CullingGroup bounding distances must be sorted in ascending order.");
        }
    m_BoundingDistances.clear();
    for (int i = 0; i < count; ++i)
    {
        // Squared once here so that culling needs no square roots, and repeated in four lanes to
        // compare with four spheres at a time.
        const float squared = distances[i] * distances[i];
        m_BoundingDistances.push_back(CullingGroupDistance{{squared, squared, squared, squared}});
    }
    // Infinity squared is still infinity and no sphere exceeds it: distances 10 and infinity give
    // bands 0 and 1, never 2.
    m_LastDistanceIsInfinity = count > 0 && distances[count - 1] == std::numeric_limits<float>::infinity();
}

void CullingGroup::SetDistanceReferencePoint(const Vector3f& point)
{
    m_ReferencePoint = point;
    // Dropped because GetReferencePoint prefers a transform, which would otherwise hide the new
    // point.
    m_ReferenceTransform = PPtr<Transform>();
}

Vector3f CullingGroup::GetReferencePoint() const
{
    const Transform* transform = m_ReferenceTransform;
    return transform != nullptr ? transform->GetPosition() : m_ReferencePoint;
}

// Fetches the pinned array again, as its address or length may have changed since the last cull,
// and returns how many spheres may be read: the smaller of count and array length, or 0 without an
// array.
int CullingGroup::PrepareSpheresForCulling()
{
    if (m_SphereArrayHandle != 0 && GroupScriptingHooks().readPinnedSpheres != nullptr)
    {
        const Vector4f* data = nullptr;
        int length = 0;
        if (GroupScriptingHooks().readPinnedSpheres(m_SphereArrayHandle, data, length))
        {
            m_BoundingSpheres = data;
            m_BoundingSphereArrayLength = std::max(length, 0);
        }
    }
    if (m_BoundingSpheres == nullptr)
        return 0;
    if (m_BoundingSphereCount <= m_BoundingSphereArrayLength)
        return m_BoundingSphereCount;
    // The script resized its array under the group: never read past it.
    if (!m_ReportedShortArray)
        WarningString("CullingGroup bounding sphere count exceeds its bounding sphere array; only the spheres of the array are culled.");
    // Limits the warning to once per group instead of once per cull.
    m_ReportedShortArray = true;
    return m_BoundingSphereArrayLength;
}

// Deletes the group at once, unless it is being disposed of from its own event callback. Then it
// is only unregistered, and SendEvents deletes it after the callback returns. Callers must not use
// the group afterwards.
void CullingGroup::Dispose()
{
    if (!m_SendingEvents)
    {
        delete this;
        return;
    }
    SetEnabled(false);
    m_DisposeRequested = true;
}

// Sends changes in two passes: first the spheres that are now visible, then the hidden ones. It
// may delete the group at its end, so the caller must not touch the group after the call.
void CullingGroup::SendEvents()
{
    dynamic_array<CullingGroupEvent> events(kMemTempAlloc);
    m_SendingEvents = true;
    for (int pass = 0; pass < 2; ++pass)
    {
        if (m_DisposeRequested)
            break;
        for (int i = 0; i < m_BoundingSphereCount; ++i)
        {
            const uint8_t now = m_States[size_t(i)];
            const uint8_t before = m_PrevStates[size_t(i)];
            if (now == before || (pass == 0 && (now & kCullingGroupVisibleBit) == 0))
                continue;
            events.push_back(CullingGroupEvent{i, before, now, {0, 0}});
            // Recording the state as sent keeps the second pass from repeating this event.
            m_PrevStates[size_t(i)] = now;
        }
        // Script runs only here, after the loop over the spheres, so a callback that changes the
        // sphere count does not disturb a running loop.
        SendEventBuffer(m_ScriptHandle, events);
    }
    m_SendingEvents = false;
    if (m_DisposeRequested)
        delete this;
}

// Keeps the rule that a group's index is its position in m_Groups, which removal relies on to find
// it without a search.
void CullingGroupManager::AddCullingGroup(CullingGroup& group)
{
    group.SetManagerIndex(int(m_Groups.size()));
    m_Groups.push_back(&group);
}

void CullingGroupManager::RemoveCullingGroup(CullingGroup& group)
{
    const int index = group.GetManagerIndex();
    // A group that is not registered, such as one already removed with index -1, is left alone.
    if (index < 0 || index >= int(m_Groups.size()) || m_Groups[size_t(index)] != &group)
        return;
    // Registration order is list order.
    m_Groups.erase(m_Groups.begin() + index);
    // Every group behind the gap moved down one place and needs its new index.
    for (size_t i = size_t(index); i < m_Groups.size(); ++i)
        m_Groups[i]->SetManagerIndex(int(i));
    group.SetManagerIndex(-1);
}

// Blocks until the jobs are done, then sends events on the calling thread.
void CullingGroupManager::CullAndSendEvents(const CullingParameters& parameters, int cameraInstanceID, const SceneCullingOutput& output,
                                            JobGroupID occlusionFence)
{
    // Done before any piece takes pointers into a group, so none refers to a deleted one.
    ReleaseQueuedCullingGroups();
    if (m_Groups.empty())
        return;
    JobQueue* queue = GetJobQueue();
    // The occlusion flag is final only once the query ran.
    if (queue != nullptr && !occlusionFence.IsNull())
        queue->WaitForJobGroup(occlusionFence, false);
    GroupCullJob* job = VELKA_NEW(GroupCullJob, kMemTempJobAlloc)();
    job->parameters = &parameters;
    job->useOcclusion = output.useOcclusion && output.umbraVisibility != nullptr;
    // If no buffer is available, the jobs fall back to the camera's culling planes.
    job->occlusionBuffer = job->useOcclusion && GetIUmbra() != nullptr ? GetIUmbra()->GetOcclusionBuffer(output.umbraVisibility) : nullptr;
    dynamic_array<GroupPiece> pieces(kMemTempJobAlloc);
    int total = 0;
    for (CullingGroup* group : m_Groups)
    {
        GroupPiece piece = {};
        piece.spheres = group->GetSpheres();
        piece.count = group->PrepareSpheresForCulling();
        // Read after PrepareSpheresForCulling, which may have replaced the array pointer.
        piece.spheres = group->GetSpheres();
        piece.states = group->GetStates();
        // The test against 0 stops a group without a target camera from matching a camera ID of 0.
        piece.mode = (group->m_TargetCamera.GetInstanceID() == cameraInstanceID && cameraInstanceID != 0 ? 1 : 0) |
                     (group->GetBoundingDistanceCount() > 0 ? 2 : 0);
        if ((piece.mode & 2) != 0)
        {
            piece.reference = group->GetReferencePoint();
            piece.distances = group->GetDistances();
            piece.distanceCount = group->GetBoundingDistanceCount();
            piece.clearBeyondLast = !group->GetLastDistanceIsInfinity();
        }
        piece.firstGlobal = total;
        total += piece.count;
        pieces.push_back(piece);
    }
    // Taken only once the list is complete, since a push_back may move its storage.
    job->pieces = pieces.data();
    job->pieceCount = int(pieces.size());
    const int jobCount = ConfigureJobRanges(job->ranges, total, kMinimumSpheresPerJob);
    if (queue == nullptr)
    {
        for (int j = 0; j < jobCount; ++j)
            GroupCullJobFunc(job, unsigned(j));
    }
    else if (jobCount > 0)
    {
        const JobGroupID fence = queue->ScheduleJobsForEach(&GroupCullJobFunc, job, uint32_t(jobCount), nullptr, JobGroupID());
        // The jobs use the pieces and write the groups' states, so they must finish before the job
        // is deleted or events read those states.
        queue->WaitForJobGroup(fence, false);
    }
    VELKA_DELETE(job, kMemTempJobAlloc);
    dynamic_array<CullingGroup*> targets(kMemTempAlloc);
    // Other groups send nothing now. Their previous states are untouched, so their next events
    // still compare with what was last reported. The targets are copied out because callbacks can
    // change m_Groups, after which its positions no longer match those of pieces.
    for (size_t g = 0; g < m_Groups.size(); ++g)
        if ((pieces[g].mode & 1) != 0)
            targets.push_back(m_Groups[g]);
    // A script may dispose of groups from its events: skip those gone.
    for (CullingGroup* group : targets)
        if (std::find(m_Groups.begin(), m_Groups.end(), group) != m_Groups.end())
            group->SendEvents();
}
