/*
 * Plays the occlusion module by casting its own plain data to the interface's opaque handles and
 * back, so only handles made here may be passed in. CreateVisibility makes a record per job,
 * QueryPortalVisibility fills each with its share of queryObjects, and MergeVisibility gathers
 * them in the first. The box and sphere tests look only at the sign of x. Tests set the script
 * fields before the calls and read the journal and counters afterwards.
 */
#pragma once
// A scripted occlusion module for tests: every slot does the plain thing
// (no tome, empty lists, everything visible) unless a test sets the script
// fields, and calls are written to a journal. The visibility records are
// the test's own, so a test can fill the lists a query "produces".
#include <atomic>
#include <string>
#include <vector>

#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/IUmbra.h"
#include "Runtime/Camera/IndexList.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector4.h"

class UmbraTestDouble : public IUmbra
{
public:
    struct Visibility
    {
        std::vector<int> ownObjects;
        // Points at the caller's storage or, when none was given, at ownObjects.
        int* objects = nullptr;
        int objectCount = 0;
        bool ownsStorage = false;
    };

    virtual ~UmbraTestDouble() = default;

    const UmbraTome* LoadTome(const uint8_t* data, size_t size) override
    {
        // Logged before the checks, so a refused load shows up too.
        journal.push_back("load " + std::to_string(size));
        if (!loadTomes || data == nullptr || size == 0)
            return nullptr;
        // The bytes are copied, so the caller may free its data. The handle is the inner buffer's
        // address, which stays the same when tomes grows and moves its vectors.
        tomes.emplace_back(data, data + size);
        return reinterpret_cast<const UmbraTome*>(tomes.back().data());
    }
    // The copy stays in tomes, so GetTomeSize still knows a tome after it is unloaded.
    void UnloadTome(const UmbraTome* tome) override { journal.push_back(tome != nullptr ? "unload" : "unload null"); }
    size_t GetTomeSize(const UmbraTome* tome) override
    {
        // Looks the handle up by address; null or an unknown tome gives 0.
        for (const std::vector<uint8_t>& t : tomes)
            if (reinterpret_cast<const UmbraTome*>(t.data()) == tome)
                return t.size();
        return 0;
    }
    int GetStaticObjectCount(const UmbraTome*) override { return staticObjectCount; }
    int GetObjectIndex(const UmbraTome*, int i) override { return i; }
    UmbraShadowCullContext* CreateShadowCullContext() override { return nullptr; }
    void DestroyShadowCullContext(UmbraShadowCullContext*) override {}
    // The buffer is the visibility record under another type, with no lifetime of its own.
    UmbraOcclusionBuffer* GetOcclusionBuffer(UmbraVisibility* v) override { return reinterpret_cast<UmbraOcclusionBuffer*>(v); }
    UmbraVisibility* CreateVisibility(const UmbraTome*, int* storage, MemLabelId) override
    {
        Visibility* v = new Visibility;
        if (storage == nullptr)
        {
            // Room for staticObjectCount entries, so set that field before creating. The first
            // record also needs room for the merged list, not just its own share.
            v->ownObjects.resize(size_t(staticObjectCount));
            storage = v->ownObjects.data();
        }
        v->objects = storage;
        created.push_back(v);
        return reinterpret_cast<UmbraVisibility*>(v);
    }
    void DestroyVisibility(UmbraVisibility* v, bool, MemLabelId) override
    {
        ++destroyedVisibilities;
        delete reinterpret_cast<Visibility*>(v);
    }
    void SetPortalOpen(const UmbraTome*, UmbraGateState*, int portal, bool open) override
    {
        journal.push_back("portal " + std::to_string(portal) + (open ? " open" : " closed"));
    }
    UmbraGateState* CreateGateState(const UmbraTome*) override { return nullptr; }
    void ReleaseGateState(UmbraGateState*) override {}
    void CullLocalLights(const UmbraLocalLightCullInput&, int*, int&) override {}
    int CullShadowCasters(const UmbraShadowCullContext*, int, const AABB*, int*, int count, int, int) override { return count; }
    // Visibility 0 takes the union of every job's scripted objects.
    void MergeVisibility(IndexList* lists, const UmbraTome*, UmbraVisibility* const* visibilities, int count) override
    {
        // Appends in job order without sorting or removing duplicates: {10, 12, 14} and {11, 13}
        // become {10, 12, 14, 11, 13}. At least one visibility is needed, as entry 0 is read at
        // once.
        journal.push_back("merge " + std::to_string(count));
        Visibility* first = reinterpret_cast<Visibility*>(visibilities[0]);
        for (int v = 1; v < count; ++v)
        {
            const Visibility* other = reinterpret_cast<const Visibility*>(visibilities[v]);
            for (int i = 0; i < other->objectCount; ++i)
                first->objects[first->objectCount++] = other->objects[i];
        }
        // Only the size is written, so list 0 shows the merged objects only if it uses the storage
        // visibility 0 was created with.
        lists[0].size = first->objectCount;
    }
    // Job i of n lists the scripted objects i, i + n, i + 2n…; a scripted
    // failure fails job `failingJob`.
    bool QueryPortalVisibility(UmbraVisibility* visibility, const SceneCullingParameters&, int flags, int job, int jobCount) override
    {
        // Jobs may run at once: each writes its own record, and the shared values are atomics.
        queryFlags = flags;
        queryJobCount = jobCount;
        Visibility* v = reinterpret_cast<Visibility*>(visibility);
        v->objectCount = 0;
        // jobCount must be at least 1, or the loop never advances.
        for (size_t i = size_t(job); i < queryObjects.size(); i += size_t(jobCount))
            v->objects[v->objectCount++] = queryObjects[i];
        // True means failure here, and the list is filled even then.
        return job == failingJob;
    }
    int QueryShadowVisibility(UmbraShadowCullContext*, const UmbraVisibility*, const CullingParameters&, const Vector3f&, const AABB*,
                              int) override
    {
        return 0;
    }
    // Boxes whose centre x is negative are hidden.
    void CullIndexedAABBs(const AABB* bounds, const UmbraOcclusionBuffer*, IndexList& indices) override
    {
        // Compacts in place; kept never passes i, so no unread index is overwritten. Centres at x
        // = 1, -2, 0 for indices {4, 7, 9} leave {4, 9}.
        int kept = 0;
        for (int i = 0; i < indices.size; ++i)
            if (bounds[indices[i]].GetCenter().x >= 0)
                indices[kept++] = indices[i];
        indices.size = kept;
    }
    // Covers start up to but not including end. With bit 1, state 4 becomes 5 for a visible
    // sphere; a hidden one loses the bit only if clear is set, and other bits stay.
    void CullSpheresToBits(const Vector4f* spheres, const UmbraOcclusionBuffer*, int start, int end, uint8_t* states, uint8_t bit,
                           bool clear) override
    {
        for (int i = start; i < end; ++i)
        {
            if (spheres[i].x >= 0)
                states[i] = uint8_t(states[i] | bit);
            else if (clear)
                states[i] = uint8_t(states[i] & ~bit);
        }
    }

    bool loadTomes = false;
    int staticObjectCount = 0;
    std::vector<int> queryObjects;
    // -1 matches no job, so every query succeeds by default.
    int failingJob = -1;
    // Written by every parallel query job.
    std::atomic<int> queryFlags{-1};
    std::atomic<int> queryJobCount{0};
    int destroyedVisibilities = 0;
    // Entries stay after DestroyVisibility, so a record may be read only until then.
    std::vector<Visibility*> created;
    std::vector<std::vector<uint8_t>> tomes;
    std::vector<std::string> journal;
};
