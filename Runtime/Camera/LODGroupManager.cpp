/*
 * Chooses, for each camera, which detail levels of every registered group are drawn and how far a
 * fade between them has come. A group's description is first turned into a record of switch
 * distances and fade parameters; GetCameraLODData then evaluates the records against the camera
 * and returns its mask and fade arrays, from which CalculateLODFade derives one renderer's value.
 * Records and camera arrays share the same indices, so adding or removing a group must change them
 * together. Record 0 is a placeholder, which leaves index 0 free to mean no record.
 */
#include "Runtime/Camera/LODGroupManager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Utilities/TimeSinceStartup.h"

namespace
{
LODGroupManager* s_Manager = nullptr;

void CreateAtStartUp(void*) { CreateLODGroupManager(); }
void DestroyAtShutdown(void*) { DestroyLODGroupManager(); }
InitAndCleanupRegistration s_ManagerRegistration(ProcessStatic::LODGroupManager, &CreateAtStartUp, &DestroyAtShutdown);

uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }

float FromBits(uint32_t bits) { return std::bit_cast<float>(bits); }

// Bit 1 is masked out, so two patterns that differ only there both count as animated. The tests
// work on bits because these floats are tags, not amounts.
bool IsAnimated(float parameter) { return (Bits(parameter) & ~2u) == kLODFadeTimeFromCoarser; }

// This is the pattern of -0.0f, which compares equal to 0.0f as a float; only the bits tell a
// position fade from no fade.
bool IsPositionFade(float parameter) { return Bits(parameter) == 0x80000000u; }

// The time-based cross-fade of one group; false when it does not apply
// (the caller then snaps).
bool ApplyTimeRule(float parameter, uint32_t b, float step, uint32_t& mask, float& phi)
{
    if (step <= 0)
        return false;
    // b is the bit of the level now wanted, mask holds the bits from the last evaluation, and phi
    // is the weight of the finer of two blended levels. For b = 4, mask 2 becomes 6 with phi 1;
    // steps of 0.25 then bring phi to 0 in four evaluations and leave mask 4.
    const uint32_t finer = b >> 1;
    const uint32_t coarser = b << 1;
    if (Bits(parameter) == kLODFadeTimeBothWays && finer != 0)
    {
        if (mask == finer)
        {
            mask = b | finer;
            phi = 1;
            return true;
        }
        if (mask == (b | finer))
        {
            phi -= step;
            if (phi <= 0)
            {
                mask = b;
                phi = 0;
            }
            return true;
        }
    }
    if (mask == coarser)
    {
        mask = b | coarser;
        phi = 0;
        return true;
    }
    // A target that flips back during a fade arrives with the same two bits, so phi turns round
    // from where it stood and does not jump.
    if (mask == (b | coarser))
    {
        phi += step;
        if (phi >= 1)
        {
            mask = b;
            phi = 0;
        }
        return true;
    }
    return false;
}

// Past the last level with an animated last level: fade the last one out.
void ApplyFadeOut(uint32_t b, float step, uint32_t& mask, float& phi)
{
    // b is the bit just past the last level, which no renderer of the group carries. With three
    // levels, mask 4 becomes 12 and then 8, so the last level fades to nothing.
    const uint32_t last = b >> 1;
    if (mask == last)
    {
        mask = b | last;
        phi = 1;
    }
    else if (mask == (b | last))
    {
        phi -= step;
        if (phi <= 0)
        {
            mask = b;
            phi = 0;
        }
    }
    else
    {
        mask = b;
        phi = 0;
    }
}
} // namespace

LODGroupManager* GetLODGroupManagerPtr() { return s_Manager; }
LODGroupManager& GetLODGroupManager() { return *s_Manager; }

void CreateLODGroupManager()
{
    if (s_Manager == nullptr)
        s_Manager = VELKA_NEW(LODGroupManager, kMemRenderer)();
}

void DestroyLODGroupManager()
{
    VELKA_DELETE(s_Manager, kMemRenderer);
    // Groups that unregister after this point see null and skip the manager.
    s_Manager = nullptr;
}

LODGroupManager::LODGroupManager() { m_Records.push_back(LODGroupRecord()); }

LODGroupManager::~LODGroupManager()
{
    for (CameraLODData* data : m_CameraData)
        VELKA_DELETE(data, kMemRenderer);
}

void LODGroupManager::SetCrossFadeAnimationDuration(float seconds)
{
    if (!(seconds > 0))
    {
        VELKA_ERROR_RETURN_VOID("Duration must be positive.");
    }
    m_CrossFadeAnimationDuration = seconds;
}

int LODGroupManager::AddLODGroup(LODGroup* group, const LODGroupDescription& description, const Vector3f& point, float size)
{
    const int index = int(m_Records.size());
    m_Records.push_back(LODGroupRecord());
    UpdateLODGroupParameters(index, group, description, point, size);
    // A new entry starts with mask 0, which matches no timed fade, so the first evaluation snaps
    // to its level.
    for (CameraLODData* data : m_CameraData)
    {
        data->masks.push_back(0);
        data->fades.push_back(0.0f);
    }
    m_Records[size_t(index)].forcedMask = 0;
    return index;
}

void LODGroupManager::RemoveLODGroup(int index)
{
    if (index <= 0 || index >= int(m_Records.size()))
        return;
    const size_t last = m_Records.size() - 1;
    if (size_t(index) != last)
    {
        // The last record fills the gap to keep indices dense. Removing 2 of records 0 to 4 moves
        // 4 to 2; its group must be told, and its camera state moves along so that a running fade
        // continues.
        m_Records[size_t(index)] = m_Records[last];
        if (LODGroup* moved = m_Records[size_t(index)].group)
            moved->NotifyManagerIndexChanged(index);
        for (CameraLODData* data : m_CameraData)
        {
            data->masks[size_t(index)] = data->masks[last];
            data->fades[size_t(index)] = data->fades[last];
        }
    }
    m_Records.pop_back();
    for (CameraLODData* data : m_CameraData)
    {
        data->masks.pop_back();
        data->fades.pop_back();
    }
}

void LODGroupManager::UpdateLODGroupParameters(int index, LODGroup* group, const LODGroupDescription& description, const Vector3f& point,
                                               float size)
{
    LODGroupRecord& record = m_Records[size_t(index)];
    const uint32_t forced = record.forcedMask;
    record = LODGroupRecord();
    record.forcedMask = forced;
    record.worldReferencePoint = point;
    record.worldSize = size;
    record.group = group;
    const int count = std::clamp(description.lodCount, 0, kMaximumLODLevels);
    record.lodCount = count;
    // Levels below n fade by position in mode 2; the rest cross-fade. With four levels n is 3, or
    // 2 when the last is a billboard. In mode 1 n stays 0, so every level cross-fades.
    int n = 0;
    if (description.fadeMode == 2 && count > 0)
        n = description.lastLevelIsBillboard ? std::max(count - 2, 0) : count - 1;
    float largest = 0;
    const bool sizeIsZero = std::fabs(size) < 0.000001f;
    for (int i = 0; i < count; ++i)
    {
        const float h = description.heights[i];
        // A zero height keeps the level at any distance rather than 0 / 0.
        const float distance = h > 0 ? size / h : std::numeric_limits<float>::infinity();
        record.distances[i] = distance;
        largest = std::max(largest, distance);
        // One float encodes the fade kind: 0 snaps, a positive value is the width of a distance
        // band, -0.0f is a position fade, and the tagged patterns are timed fades.
        float parameter = 0;
        if (!sizeIsZero)
        {
            if (description.fadeMode == 0 || i < n)
            {
                if (description.fadeMode == 2 && i < n)
                    parameter = -0.0f;
            }
            else if (!description.animateCrossFading)
            {
                const float w = description.fadeWidths[i];
                // The width is a share of the height range up to the previous level. Heights 0.6
                // and 0.3 with width 0.5 give bandEnd 0.45; at size 9 that is distance 20, so the
                // band covers the last 10 units before 30.
                const float previous = i == 0 ? 1.0f : description.heights[i - 1];
                const float bandEnd = (previous - h) * w + h;
                if (w > 0.00001f && bandEnd > 0)
                    parameter = distance - size / bandEnd;
            }
            else
            {
                // Level n has no cross-fading level before it, so it blends in just from the
                // coarser side. Later levels blend from both.
                parameter = FromBits(i > n ? kLODFadeTimeBothWays : kLODFadeTimeFromCoarser);
            }
        }
        record.fadeParameters[i] = parameter;
    }
    record.maxDistanceSqr = largest * largest;
}

LODDataArray LODGroupManager::GetCameraLODData(const void* camera, const CullingParameters& parameters, float deltaTime)
{
    return GetCameraLODData(camera, parameters, deltaTime, GetTimeSinceStartup());
}

LODDataArray LODGroupManager::GetCameraLODData(const void* camera, const CullingParameters& parameters, float deltaTime, double now)
{
    CameraLODData* data = nullptr;
    for (CameraLODData* each : m_CameraData)
        if (each->camera == camera)
            data = each;
    if (data == nullptr)
    {
        data = VELKA_NEW(CameraLODData, kMemRenderer)();
        data->camera = camera;
        data->masks.resize_initialized(m_Records.size(), 0);
        data->fades.resize_initialized(m_Records.size(), 0.0f);
        m_CameraData.push_back(data);
    }
    // Calls for one camera within a millisecond share a result; otherwise deltaTime would be
    // applied twice and timed fades would run too fast.
    if (now - data->lastEvaluation > 0.001)
    {
        data->lastEvaluation = now;
        CalculateLODMasks(*data, parameters, deltaTime);
    }
    LODDataArray out;
    out.masks = data->masks.data();
    out.fades = data->fades.data();
    out.count = int(data->masks.size());
    // Runs after the evaluation has refreshed this camera's time. The returned pointers refer to
    // the camera's own arrays, so do not keep them across adding groups or removing camera data.
    RemoveStaleCameraLODData(now);
    return out;
}

void LODGroupManager::RemoveStaleCameraLODData(double now)
{
    for (size_t i = 0; i < m_CameraData.size();)
    {
        if (now - m_CameraData[i]->lastEvaluation > double(m_CrossFadeAnimationDuration))
        {
            VELKA_DELETE(m_CameraData[i], kMemRenderer);
            // The entry moved here has not been tested yet, so i stays put.
            m_CameraData[i] = m_CameraData.back();
            m_CameraData.pop_back();
        }
        else
        {
            ++i;
        }
    }
}

void LODGroupManager::RemoveCameraLODData(const void* camera)
{
    for (size_t i = 0; i < m_CameraData.size(); ++i)
    {
        if (m_CameraData[i]->camera != camera)
            continue;
        VELKA_DELETE(m_CameraData[i], kMemRenderer);
        m_CameraData[i] = m_CameraData.back();
        m_CameraData.pop_back();
        return;
    }
}

void LODGroupManager::CalculateLODMasks(CameraLODData& data, const CullingParameters& parameters, float deltaTime) const
{
    const bool perspective = !parameters.isOrthographic;
    const float bias = m_LODBias > 0 ? m_LODBias : 1.0f;
    // Scales world distance so it compares directly with size / height. At a 90 degree field of
    // view and bias 1, k is 2: size 5 and height 0.5 give distance 10, reached 5 units away. An
    // orthographic view has one value for all groups.
    const float k =
        perspective ? 2.0f * std::tan(parameters.lodFieldOfView * 0.5f * float(M_PI) / 180.0f) / bias : 2.0f * parameters.orthoSize / bias;
    const float step = deltaTime / m_CrossFadeAnimationDuration;
    const int start = std::clamp(m_MaximumLODLevel, 0, kMaximumLODLevels);
    const size_t count = std::min(m_Records.size(), data.masks.size());
    if (!data.fades.empty())
        data.fades[0] = 0;
    for (size_t g = 1; g < count; ++g)
    {
        const LODGroupRecord& record = m_Records[g];
        uint32_t mask = data.masks[g];
        float phi = data.fades[g];
        if (record.forcedMask != 0)
        {
            data.masks[g] = uint8_t(record.forcedMask & 0xFFu);
            data.fades[g] = 0;
            continue;
        }
        const int lodCount = record.lodCount;
        const bool lastAnimated = lodCount > 0 && IsAnimated(record.fadeParameters[lodCount - 1]);
        // In perspective v is squared, which spares a square root for groups out of range; in
        // orthographic view it is not. The comparisons below differ for that reason.
        const float v = perspective ? k * k * SqrMagnitude(parameters.lodPosition - record.worldReferencePoint) : k;
        uint32_t b = 1u << start;
        if (perspective && v > record.maxDistanceSqr)
        {
            b = 1u << lodCount;
            if (lastAnimated)
                ApplyFadeOut(b, step, mask, phi);
            else
            {
                mask = b;
                phi = 0;
            }
        }
        else
        {
            int i = start;
            // Finds the first level from start on whose end is not yet reached. With ends 4, 4 and
            // 20, a distance of 5 gives i = 2 and, from start 0, b = 4.
            while (i < lodCount && (perspective ? v >= record.distances[i] * record.distances[i] : v >= record.distances[i]))
            {
                ++i;
                b <<= 1;
            }
            if (i >= lodCount)
            {
                // Reached when v equals the largest distance exactly, or when start already lies
                // past the last level.
                if (perspective)
                {
                    mask = 0;
                    phi = 0;
                }
                else if (lastAnimated && step > 0)
                    ApplyFadeOut(b, step, mask, phi);
                else
                {
                    mask = b;
                    phi = 0;
                }
            }
            else
            {
                const float d = perspective ? std::sqrt(v) : v;
                const float f = record.fadeParameters[i];
                const float end = record.distances[i];
                if (f > 0)
                {
                    if (end - d < f)
                    {
                        // Near its end the level blends with the next coarser one. With end 30 and
                        // band 10, distance 26 gives phi 0.4, the finer level's share.
                        mask = b | (b << 1);
                        phi = (end - d) / f;
                    }
                    else
                    {
                        mask = b;
                        phi = 0;
                    }
                }
                else if (IsPositionFade(f))
                {
                    // Progress runs from the previous level's end to this one's: 15 between 10 and
                    // 20 gives 0.5. Level 0 starts at the world size in perspective, the distance
                    // where the relative height is 1. Equal ends would divide by zero.
                    const float from = i >= 1 ? record.distances[i - 1] : (perspective ? record.worldSize : 0.0f);
                    mask = b;
                    phi = end != from ? (d - from) / (end - from) : 0.0f;
                }
                else if (!(IsAnimated(f) && ApplyTimeRule(f, b, step, mask, phi)))
                {
                    mask = b;
                    phi = 0;
                }
            }
        }
        data.masks[g] = uint8_t(mask);
        data.fades[g] = phi;
    }
}

float CalculateLODFade(int groupIndex, uint32_t rendererMask, const uint8_t* masks, const float* fades)
{
    if (rendererMask == 0 || masks == nullptr || fades == nullptr)
        return 0.0f;
    const uint32_t groupMask = masks[groupIndex];
    if (groupMask == 0)
        return 0.0f;
    const float fade = fades[groupIndex];
    // With one level chosen, position progress is returned negated to tell it from a cross-fade.
    // It can be below 0 when the camera is nearer than the level's start, and then counts as no
    // fade.
    if (std::popcount(groupMask) == 1)
        return fade >= 0.0f ? -fade : 0.0f;
    const uint32_t shared = groupMask & rendererMask;
    if (shared == groupMask)
        return 0.0f;
    // Isolates the lowest set bit, the finer level: 12 gives 4. With fade 0.4, renderers of that
    // level get 0.4 and those of the coarser one 0.6; a renderer in both levels returned above and
    // does not fade.
    const uint32_t finer = groupMask & (~groupMask + 1u);
    float value = (shared & finer) != 0 ? fade : 1.0f - fade;
    // The draw code reads 0, 0.5 and 1 as other states.
    if (value <= 0.5f)
        value = std::clamp(value, 0.0001f, 0.4999f);
    else
        value = std::clamp(value, 0.5001f, 0.9999f);
    return value;
}
