/*
 * Implements the occlusion culling interface on top of the Umbra runtime, casting its opaque
 * handles to the records and library types behind them. A visibility made from a tome holds an
 * object list, a cluster list and an occlusion buffer. The portal query fills these, merging folds
 * several results into the first, and the light, box, sphere and shadow tests then work from them.
 * Each query runs in temporary workspace that lives for that one call. Setup installs the single
 * module instance, and cleanup takes it out again before deleting it.
 */
#include "Runtime/Camera/OcclusionCulling.h"

#include <cstring>

#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/IUmbra.h"
#include "Runtime/Camera/IndexList.h"
#include "Runtime/Camera/OcclusionPortal.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector4.h"

namespace
{
// The module's records behind the interface's opaque types.
struct Visibility
{
    Umbra::IndexList objects;
    Umbra::IndexList clusters;
    Umbra::OcclusionBuffer buffer;
    // Points at the three members above, so a record must stay at its address once
    // CreateVisibility has filled it in.
    Umbra::Visibility view;
    // Borrowed: destroying the record does not unload the tome, which has to outlive the queries
    // run on it.
    const Umbra::Tome* tome = nullptr;
};

// These casts check nothing, so a handle must be one that this module gave out for the same type.
// Null stays null, which the callers rely on for their own checks.
const Umbra::Tome* ToTome(const UmbraTome* tome) { return reinterpret_cast<const Umbra::Tome*>(tome); }
Visibility* ToVisibility(UmbraVisibility* v) { return reinterpret_cast<Visibility*>(v); }
const Visibility* ToVisibility(const UmbraVisibility* v) { return reinterpret_cast<const Visibility*>(v); }
const Umbra::OcclusionBuffer* ToBuffer(const UmbraOcclusionBuffer* b) { return reinterpret_cast<const Umbra::OcclusionBuffer*>(b); }
Umbra::ShadowCasterContext* ToShadowContext(UmbraShadowCullContext* c) { return reinterpret_cast<Umbra::ShadowCasterContext*>(c); }
const Umbra::ShadowCasterContext* ToShadowContext(const UmbraShadowCullContext* c)
{
    return reinterpret_cast<const Umbra::ShadowCasterContext*>(c);
}

Umbra::Box BoxOf(const AABB& box)
{
    const Vector3f lo = box.GetCenter() - box.GetExtent();
    const Vector3f hi = box.GetCenter() + box.GetExtent();
    return {{lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}};
}

// The box around a sphere with its radius in w: centre (1, 2, 3) and radius 2 give (-1, 0, 1) to
// (3, 4, 5). The box is larger than the sphere, so a test may keep a hidden sphere because a
// corner of its box shows.
Umbra::Box BoxOf(const Vector4f& sphere)
{
    return {{sphere.x - sphere.w, sphere.y - sphere.w, sphere.z - sphere.w},
            {sphere.x + sphere.w, sphere.y + sphere.w, sphere.z + sphere.w}};
}

// Every query brings its own workspace and frees it when it returns.
class QueryWorkspace
{
public:
    QueryWorkspace() : m_Memory(VELKA_MALLOC(kMemTempJobAlloc, kUmbraQueryWorkspaceSize)) {}
    ~QueryWorkspace() { VELKA_FREE(kMemTempJobAlloc, m_Memory); }
    // A copy would free the same block twice.
    QueryWorkspace(const QueryWorkspace&) = delete;
    QueryWorkspace& operator=(const QueryWorkspace&) = delete;
    void* Get() const { return m_Memory; }

private:
    void* m_Memory;
};

// Appends the indices that are in range and not yet marked, until the list is full. The marks are
// shared between calls, so duplicates across lists are dropped as well as those within one.
void AppendUnmarked(Umbra::IndexList& to, const Umbra::IndexList& from, dynamic_array<uint8_t>& marks)
{
    for (int i = 0; i < from.size; ++i)
    {
        const int index = from.indices[i];
        if (index < 0 || index >= int(marks.size()) || marks[size_t(index)] != 0 || to.size >= to.capacity)
            continue;
        marks[size_t(index)] = 1;
        to.indices[to.size++] = index;
    }
}

void MergeLists(Umbra::IndexList& to, Umbra::Visibility* const* visibilities, int count, Umbra::IndexList* Umbra::Visibility::*list)
{
    dynamic_array<uint8_t> marks(size_t(to.capacity), uint8_t(0), kMemTempJobAlloc);
    // Shares its index storage with the target, so the first pass compacts that list in place; the
    // write position never passes the read position. With capacity 8, {4, 2, 4} becomes {4, 2},
    // and merging {2, 5} then gives {4, 2, 5}.
    Umbra::IndexList first = to;
    first.size = 0;
    AppendUnmarked(first, to, marks);
    for (int v = 1; v < count; ++v)
        if (visibilities[v] != nullptr && visibilities[v]->*list != nullptr)
            AppendUnmarked(first, *(visibilities[v]->*list), marks);
    // The appends counted in the local copy of the list header, so the new size has to be written
    // back.
    to.size = first.size;
}

class UmbraModule final : public IUmbra
{
public:
    virtual ~UmbraModule() = default;

    const UmbraTome* LoadTome(const uint8_t* data, size_t size) override
    {
        if (data == nullptr || size == 0)
            return nullptr;
        // The format is checked before loading, so deprecated data ends in a warning and a null
        // tome.
        if (Umbra::ClassifyTomeData(data, size) == Umbra::kTomeFormatDeprecated)
        {
            VELKA_WARNING_RETURN("Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.",
                                 nullptr);
        }
        return reinterpret_cast<const UmbraTome*>(Umbra::LoadTome(data, size));
    }
    void UnloadTome(const UmbraTome* tome) override
    {
        if (tome != nullptr)
            Umbra::UnloadTome(ToTome(tome));
    }
    size_t GetTomeSize(const UmbraTome* tome) override { return Umbra::GetTomeSize(ToTome(tome)); }
    int GetStaticObjectCount(const UmbraTome* tome) override { return Umbra::GetObjectCount(ToTome(tome)); }
    int GetObjectIndex(const UmbraTome* tome, int i) override { return Umbra::GetObjectIndex(ToTome(tome), i); }

    UmbraShadowCullContext* CreateShadowCullContext() override
    {
        // Allocated under the label that DestroyShadowCullContext frees with, so a context has to
        // go back through that method.
        return reinterpret_cast<UmbraShadowCullContext*>(VELKA_NEW(Umbra::ShadowCasterContext, kMemTempAlloc)());
    }
    void DestroyShadowCullContext(UmbraShadowCullContext* context) override { VELKA_DELETE(ToShadowContext(context), kMemTempAlloc); }

    UmbraOcclusionBuffer* GetOcclusionBuffer(UmbraVisibility* visibility) override
    {
        // The buffer is part of the visibility record, so the returned pointer is valid only until
        // DestroyVisibility.
        return visibility != nullptr ? reinterpret_cast<UmbraOcclusionBuffer*>(&ToVisibility(visibility)->buffer) : nullptr;
    }

    UmbraVisibility* CreateVisibility(const UmbraTome* tome, int* objectIndexStorage, MemLabelId label) override
    {
        Visibility* v = VELKA_NEW(Visibility, label)();
        v->tome = ToTome(tome);
        // Storage passed in by the caller must hold this many ints, one per static object, as the
        // count becomes the list's capacity.
        v->objects.capacity = Umbra::GetObjectCount(v->tome);
        v->objects.indices = objectIndexStorage;
        // Storage made here comes from kMemTempJobAlloc whatever the label, and DestroyVisibility
        // frees it only when ownsIndexStorage is true.
        if (v->objects.indices == nullptr && v->objects.capacity > 0)
            v->objects.indices = static_cast<int*>(VELKA_MALLOC(kMemTempJobAlloc, sizeof(int) * size_t(v->objects.capacity)));
        v->clusters.capacity = Umbra::GetClusterCount(v->tome);
        if (v->clusters.capacity > 0)
            v->clusters.indices = static_cast<int*>(VELKA_MALLOC(label, sizeof(int) * size_t(v->clusters.capacity)));
        v->view = {&v->objects, &v->clusters, &v->buffer};
        return reinterpret_cast<UmbraVisibility*>(v);
    }
    // The label must be the one given to CreateVisibility, which allocated both the record and the
    // cluster indices under it. Pass ownsIndexStorage as false when the caller supplied the object
    // indices.
    void DestroyVisibility(UmbraVisibility* visibility, bool ownsIndexStorage, MemLabelId label) override
    {
        Visibility* v = ToVisibility(visibility);
        if (v == nullptr)
            return;
        if (ownsIndexStorage && v->objects.indices != nullptr)
            VELKA_FREE(kMemTempJobAlloc, v->objects.indices);
        if (v->clusters.indices != nullptr)
            VELKA_FREE(label, v->clusters.indices);
        VELKA_DELETE(v, label);
    }

    void SetPortalOpen(const UmbraTome* tome, UmbraGateState* gateState, int portalIndex, bool open) override
    {
        if (tome == nullptr)
            return;
        if (portalIndex < 0 || portalIndex >= Umbra::GetPortalCount(ToTome(tome)))
        {
            VELKA_ERROR_RETURN_VOID("Invalid portal index");
        }
        // Tested after the index, so a bad index is reported even when there is no gate state to
        // change.
        if (gateState == nullptr)
            return;
        // One bit per portal, lowest bit first: portal 10 is bit 2 of byte 1, mask 4. The other
        // seven portals in the byte keep their state.
        uint8_t& byte = reinterpret_cast<uint8_t*>(gateState)[portalIndex >> 3];
        const uint8_t bit = uint8_t(1u << (portalIndex & 7));
        byte = open ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
    }

    UmbraGateState* CreateGateState(const UmbraTome* tome) override
    {
        SceneSettings* settings = GetSceneSettingsPtr();
        const Umbra::Tome* data = ToTome(tome);
        const int portalCount = Umbra::GetPortalCount(data);
        // Without settings, or without portals in either the tome or the settings, there is
        // nothing to gate and the result is null, which SetPortalOpen and ReleaseGateState both
        // accept.
        if (settings == nullptr || portalCount <= 0 || settings->GetPortals().empty())
            return nullptr;
        const size_t bytes = Umbra::GetGateStateSize(data);
        uint8_t* gates = static_cast<uint8_t*>(VELKA_MALLOC(kMemCulling, bytes));
        // A clear bit is a closed gate, so a portal skipped in the loop below stays closed.
        std::memset(gates, 0, bytes);
        const int objectCount = int(settings->GetPVSObjects().size());
        for (int i = 0; i < portalCount && (i >> 3) < int(bytes); ++i)
        {
            // Portals follow the objects in the tome's numbering.
            const int k = Umbra::GetPortalObjectIndex(data, i) - objectCount;
            // With 100 objects, tome object 103 is portal 3 of the settings. Numbers outside the
            // settings' list are skipped.
            if (k < 0 || k >= int(settings->GetPortals().size()))
                continue;
            // Only portals already loaded: building gates starts no load.
            Object* object = Object::IDToPointer(settings->GetPortals()[size_t(k)].GetInstanceID());
            if (object == nullptr || !object->IsDerivedFrom(CLASS_ID(OcclusionPortal)))
                continue;
            OcclusionPortal* portal = static_cast<OcclusionPortal*>(object);
            // The portal is given i and not k, because i is the number of its bit in the gate
            // state.
            portal->SetPortalIndex(i);
            if (portal->GetEffectiveOpen())
                gates[i >> 3] = uint8_t(gates[i >> 3] | (1u << (i & 7)));
        }
        return reinterpret_cast<UmbraGateState*>(gates);
    }
    void ReleaseGateState(UmbraGateState* gateState) override
    {
        if (gateState != nullptr)
            VELKA_FREE(kMemCulling, gateState);
    }

    // Shrinks the list in place in two stages. Lights whose box is hidden in the occlusion buffer
    // are dropped, then those with shadows also go through the cluster query. The rest skip that
    // query and are appended after its survivors, so the order can change. Without a visibility
    // the list stays as it is.
    void CullLocalLights(const UmbraLocalLightCullInput& input, int* lights, int& count) override
    {
        const Visibility* v = ToVisibility(input.visibility);
        if (v == nullptr)
            return;
        dynamic_array<int> setAside(kMemTempJobAlloc);
        int kept = 0;
        for (int i = 0; i < count; ++i)
        {
            const int light = lights[i];
            if (!v->buffer.IsAABBVisible(BoxOf(input.lightSpheres[light])))
                continue;
            // Without a shadow array every light counts as having none and is set aside.
            if (input.lightHasShadows != nullptr && input.lightHasShadows[light])
                lights[kept++] = light;
            else
                setAside.push_back(light);
        }
        QueryWorkspace workspace;
        Umbra::Query query(workspace.Get(), kUmbraQueryWorkspaceSize, v->tome, nullptr, 0);
        dynamic_array<Umbra::Sphere> spheres(kMemTempJobAlloc);
        // The runtime takes the spheres by the light index it is given.
        for (int i = 0; i < kept; ++i)
        {
            const Vector4f& s = input.lightSpheres[lights[i]];
            spheres.push_back({{s.x, s.y, s.z}, s.w});
        }
        // Holds positions in spheres, not light indices, since that array was filled in the order
        // of the kept lights.
        dynamic_array<int> order(kMemTempJobAlloc);
        for (int i = 0; i < kept; ++i)
            order.push_back(i);
        int queried = kept;
        query.QueryLocalLights(order.data(), queried, spheres.data(), v->clusters);
        // Positions become light indices inside order before anything is written to lights. With
        // lights {7, 3, 9} and a result of {2, 0}, order becomes {9, 7}; writing straight into
        // lights would replace the 7 with 9 before position 0 is read.
        for (int i = 0; i < queried; ++i)
            order[size_t(i)] = lights[order[size_t(i)]];
        for (int i = 0; i < queried; ++i)
            lights[i] = order[size_t(i)];
        for (size_t i = 0; i < setAside.size(); ++i)
            lights[queried + int(i)] = setAside[i];
        count = queried + int(setAside.size());
    }

    int CullShadowCasters(const UmbraShadowCullContext* context, int sceneList, const AABB* bounds, int* indices, int count, int capacity,
                          int) override
    {
        const Umbra::ShadowCasterContext* c = ToShadowContext(context);
        // Without a context nothing is culled and the whole list is kept.
        if (c == nullptr)
            return count;
        // List 0 is answered from the context alone: the query writes its own result into indices,
        // up to capacity, and bounds and count go unused.
        if (sceneList == 0)
        {
            QueryWorkspace workspace;
            Umbra::Query query(workspace.Get(), kUmbraQueryWorkspaceSize, nullptr, nullptr, 0);
            return query.QueryStaticShadowCasters(*c, indices, capacity);
        }
        // Other lists are filtered in place and keep their order; kept never exceeds i, so no
        // unread index is overwritten.
        int kept = 0;
        for (int i = 0; i < count; ++i)
            if (c->IsCasterVisible(BoxOf(bounds[indices[i]])))
                indices[kept++] = indices[i];
        return kept;
    }

    void MergeVisibility(IndexList* visibleLists, const UmbraTome*, UmbraVisibility* const* visibilities, int count) override
    {
        // Only the first visible list is updated, and the first visibility must exist. Later null
        // entries are passed on as null, which the merge skips.
        if (visibleLists == nullptr || count <= 0 || visibilities[0] == nullptr)
            return;
        dynamic_array<Umbra::Visibility*> views(kMemTempJobAlloc);
        for (int i = 0; i < count; ++i)
            views.push_back(visibilities[i] != nullptr ? &ToVisibility(visibilities[i])->view : nullptr);
        MergeUmbraVisibilities(visibleLists[0], views.data(), count);
    }

    // The result does not say whether anything is visible: true reports a missing visibility or a
    // query that ran out of memory, and other error codes give false.
    bool QueryPortalVisibility(UmbraVisibility* visibility, const SceneCullingParameters& parameters, int queryFlags, int jobIndex,
                               int jobCount) override
    {
        Visibility* v = ToVisibility(visibility);
        if (v == nullptr)
            return true;
        Umbra::CameraTransform camera;
        std::memcpy(camera.worldToClip, parameters.worldToClipMatrix.GetPtr(), sizeof(camera.worldToClip));
        camera.position[0] = parameters.position.x;
        camera.position[1] = parameters.position.y;
        camera.position[2] = parameters.position.z;
        // The transform implies the first six planes; the rest go explicitly.
        for (int i = 6; i < parameters.cullingPlaneCount && camera.extraPlaneCount < 4; ++i)
        {
            // At most four extra planes fit. With 8 planes, 6 and 7 are copied; with 12, planes 6
            // to 9 are, and the last two are not passed on.
            const Plane& p = parameters.cullingPlanes[i];
            float* out = camera.extraPlanes[camera.extraPlaneCount++];
            out[0] = p.normal.x;
            out[1] = p.normal.y;
            out[2] = p.normal.z;
            out[3] = p.distance;
        }
        QueryWorkspace workspace;
        Umbra::Query query(workspace.Get(), kUmbraQueryWorkspaceSize, v->tome, reinterpret_cast<const uint8_t*>(parameters.umbraGateState),
                           parameters.umbraDebugFlags);
        const Umbra::ErrorCode result = query.QueryPortalVisibility(queryFlags, v->view, camera, 0.0f, -1.0f, jobIndex, jobCount);
        return result == Umbra::kErrorOutOfMemory;
    }

    // Prepares the context that CullShadowCasters tests against, so it has to run first on the
    // same context. The camera's visibility must already be filled. The result is an Umbra error
    // code as an int.
    int QueryShadowVisibility(UmbraShadowCullContext* context, const UmbraVisibility* cameraVisibility, const CullingParameters&,
                              const Vector3f& rayDirection, const AABB* receivers, int receiverCount) override
    {
        const Visibility* v = ToVisibility(cameraVisibility);
        Umbra::ShadowCasterContext* c = ToShadowContext(context);
        if (v == nullptr || c == nullptr)
            return Umbra::kErrorInvalidArgument;
        dynamic_array<Umbra::Box> boxes(kMemTempJobAlloc);
        for (int i = 0; i < receiverCount; ++i)
            boxes.push_back(BoxOf(receivers[i]));
        const float direction[3] = {rayDirection.x, rayDirection.y, rayDirection.z};
        QueryWorkspace workspace;
        Umbra::Query query(workspace.Get(), kUmbraQueryWorkspaceSize, v->tome, nullptr, 0);
        return query.QueryShadowCasters(*c, v->view, direction, boxes.data(), receiverCount);
    }

    void CullIndexedAABBs(const AABB* bounds, const UmbraOcclusionBuffer* buffer, IndexList& indices) override
    {
        const Umbra::OcclusionBuffer* b = ToBuffer(buffer);
        // Without a buffer every index stays; otherwise the list is compacted in place in its old
        // order.
        if (b == nullptr)
            return;
        int kept = 0;
        for (int i = 0; i < indices.size; ++i)
            if (b->IsAABBVisible(BoxOf(bounds[indices[i]])))
                indices[kept++] = indices[i];
        indices.size = kept;
    }

    void CullSpheresToBits(const Vector4f* spheres, const UmbraOcclusionBuffer* buffer, int start, int end, uint8_t* states, uint8_t bit,
                           bool clear) override
    {
        const Umbra::OcclusionBuffer* b = ToBuffer(buffer);
        // Covers start up to but not including end, and touches only the given bit. A hidden
        // sphere loses the bit only when clear is set; otherwise an earlier result survives. State
        // 5 with bit 4 becomes 1 with clear and stays 5 without. A null buffer makes every sphere
        // count as visible.
        for (int i = start; i < end; ++i)
        {
            if (b == nullptr || b->IsAABBVisible(BoxOf(spheres[i])))
                states[i] = uint8_t(states[i] | bit);
            else if (clear)
                states[i] = uint8_t(states[i] & ~bit);
        }
    }
};

UmbraModule* s_Module = nullptr;
} // namespace

// Folds all results into the first visibility; the others are only read. The first must have an
// object list, while its clusters and buffer are optional.
void MergeUmbraVisibilities(IndexList& staticList, Umbra::Visibility* const* visibilities, int count)
{
    if (count <= 0 || visibilities[0] == nullptr || visibilities[0]->objects == nullptr)
        return;
    Umbra::Visibility& first = *visibilities[0];
    // Set before the early return, so a single result still reports its count. No indices are
    // copied, so staticList sees the merged ones only if it shares storage with the first object
    // list.
    staticList.size = first.objects->size;
    if (count < 2)
        return;
    MergeLists(*first.objects, visibilities, count, &Umbra::Visibility::objects);
    // The merge may have added objects or removed duplicates, so the size is taken again.
    staticList.size = first.objects->size;
    if (first.clusters != nullptr)
        MergeLists(*first.clusters, visibilities, count, &Umbra::Visibility::clusters);
    if (first.buffer == nullptr)
        return;
    for (int v = 1; v < count; ++v)
        if (visibilities[v] != nullptr && visibilities[v]->buffer != nullptr)
            first.buffer->Combine(*visibilities[v]->buffer);
}

void RegisterUmbraModuleClasses() { RegisterClass_SceneSettings(); }

void RegisterUmbraModuleInternalCalls() {}

void SetupUmbraModule()
{
    // A repeated call keeps the existing module and only installs it again.
    if (s_Module == nullptr)
        s_Module = VELKA_NEW(UmbraModule, kMemCulling)();
    SetIUmbra(s_Module);
}

void CleanupUmbraModule()
{
    // Uninstalled before deletion, so the interface pointer never refers to a deleted module. A
    // different implementation installed in the meantime is left in place.
    if (GetIUmbra() == s_Module)
        SetIUmbra(nullptr);
    VELKA_DELETE(s_Module, kMemCulling);
    s_Module = nullptr;
}
