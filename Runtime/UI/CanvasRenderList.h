#pragma once
// A canvas's render list: one record per thing the canvas draws, in draw
// order and in the space of its root canvas, plus the slots through which
// canvas renderers' handles reach their records. The canvas decides which
// records exist (its hierarchy walk); renderers fill them at their sync;
// the batching reads them.
// Threading: main thread only; the records must not change while the
// canvas's batch jobs read them.
// Ownership: a list owns its records and their mesh-data references; the
// handles in its slots belong to the canvas renderers.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Meshes/Mesh.h"

struct CanvasRenderList;

// Every record carries five draw slots inline, so batching allocates nothing per element.
inline constexpr int kCanvasRecordSlots = 5;

enum CanvasRenderListFlags : uint16_t
{
    kCanvasBatchesDirty = 2,
    kCanvasOrderDirty = 4,
};

// A renderer's link to one record; unlinked it holds null, -1, -1, -1.
struct CanvasRecordHandle
{
    CanvasRenderList* list = nullptr;
    int32_t recordIndex = -1;
    int32_t slotIndex = -1;
    int32_t absoluteDepth = -1;

    bool IsLinked() const { return list != nullptr; }
};

struct CanvasRenderRecord
{
    int32_t materials[kCanvasRecordSlots] = {};
    SubMesh subMeshes[kCanvasRecordSlots] = {};
    uint32_t slotCount = 0;
    TextureID texture = 0;
    // The record's own reference.
    SharedMeshData* meshData = nullptr;
    int32_t ownIndex = 0;
    // The canvas renderer that fills the record (0 for a nested canvas), for messages.
    int32_t rendererInstanceID = 0;
    Matrix4x4f matrix = Matrix4x4f::identity;
    MinMaxAABB localBounds;
    MinMaxAABB canvasBounds;
    // (min.x, min.y, -max.x, -max.y) and (max.x, max.y, -min.x, -min.y):
    // two records overlap when every component of one's min form is less
    // than the other's max form.
    float rectMin[4] = {};
    float rectMax[4] = {};
    ColorRGBAf color{1, 1, 1, 1};
    float groupAlpha = 1;
    Rectf clipRect{0, 0, 0, 0};
    bool alphaTexture = false;
    bool clipEnabled = false;
    bool nestedCanvas = false;
    bool flat = true;
    bool cull = false;

    // Takes a reference on data (none for null) after dropping its own.
    void SetMeshData(SharedMeshData* data);
    // Canvas bounds, both rect forms and the flat flag from the local bounds and matrix.
    void UpdateCanvasBounds();
};

struct CanvasRenderList
{
    Matrix4x4f rootSpaceMatrix = Matrix4x4f::identity;
    dynamic_array<CanvasRecordHandle*> slots;
    dynamic_array<CanvasRenderRecord> records;
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    uint16_t flags = 0;
    // Called before any record is added, dropped or released, so jobs that
    // read the records finish first (the owning canvas's batch jobs).
    void (*waitForReaders)(void* owner) = nullptr;
    void* readersOwner = nullptr;

    void WaitForReaders() const
    {
        if (waitForReaders != nullptr)
            waitForReaders(readersOwner);
    }

    CanvasRenderList() = default;
    CanvasRenderList(const CanvasRenderList&) = delete;
    CanvasRenderList& operator=(const CanvasRenderList&) = delete;
    ~CanvasRenderList() { Release(); }

    void MarkDirty(uint16_t bits) { flags = uint16_t(flags | bits); }
    bool IsDirty(uint16_t bits) const { return (flags & bits) != 0; }
    void ClearDirty(uint16_t bits) { flags = uint16_t(flags & ~bits); }

    // Appends a default record and returns its index.
    int AppendRecord();
    // Appends a default record and links the handle to it (its absolute
    // depth is kept). A handle still linked to another list leaves that
    // one first, so no slot outlives what it points at.
    void Link(CanvasRecordHandle& handle);
    // The handle's record drops its mesh data and its slot empties; the
    // record stays until the next reset. The given list is marked order
    // and batches dirty either way.
    static void Unlink(CanvasRecordHandle& handle, CanvasRenderList& list);
    // Handles still linked here are unlinked (absolute depths kept), every
    // record's mesh data released, counts and totals 0; capacity kept.
    void Reset();
    // Reset, then the arrays' memory freed.
    void Release();
};
