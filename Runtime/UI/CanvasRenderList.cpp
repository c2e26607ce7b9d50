/*
 * Keeps a canvas's draw records and the handles that point into them in step. Handles hold indices
 * rather than pointers, so the record array may grow; unlinking blanks a handle's slot in place,
 * so that the other indices stay right until the next reset. Jobs reading the records are waited
 * for before a record is added or dropped.
 */
#include "Runtime/UI/CanvasRenderList.h"

#include <cmath>

namespace canvasrenderlist
{
constexpr float kFlatTolerance = 0.001f;
} // namespace canvasrenderlist

void CanvasRenderRecord::SetMeshData(SharedMeshData* data)
{
    // Referenced before the release, so that passing the data already held cannot free it.
    if (data != nullptr)
        data->AddRef();
    ReleaseSharedMeshData(meshData);
    meshData = data;
}

void CanvasRenderRecord::UpdateCanvasBounds()
{
    canvasBounds = MinMaxAABB();
    // An empty box stays empty: its infinite corners would only give NaNs.
    if (localBounds.m_Min.x <= localBounds.m_Max.x && localBounds.m_Min.y <= localBounds.m_Max.y &&
        localBounds.m_Min.z <= localBounds.m_Max.z)
        TransformAABBCorners(localBounds, matrix, canvasBounds);
    // A box from (1, 2) to (3, 4) gives (1, 2, -3, -4) and (3, 4, -1, -2), so one four-wide
    // less-than tests overlap on both axes.
    const Vector3f& lo = canvasBounds.m_Min;
    const Vector3f& hi = canvasBounds.m_Max;
    rectMin[0] = lo.x;
    rectMin[1] = lo.y;
    rectMin[2] = -hi.x;
    rectMin[3] = -hi.y;
    rectMax[0] = hi.x;
    rectMax[1] = hi.y;
    rectMax[2] = -lo.x;
    rectMax[3] = -lo.y;
    flat = std::fabs(lo.z) <= canvasrenderlist::kFlatTolerance && std::fabs(hi.z) <= canvasrenderlist::kFlatTolerance;
}

int CanvasRenderList::AppendRecord()
{
    WaitForReaders();
    records.emplace_back();
    return int(records.size()) - 1;
}

void CanvasRenderList::Link(CanvasRecordHandle& handle)
{
    // Linking again to this same list only blanks the old slot; the old record stays until the
    // reset.
    if (handle.list != nullptr && handle.list != this)
        Unlink(handle, *handle.list);
    else if (handle.list == this && handle.slotIndex >= 0 && size_t(handle.slotIndex) < slots.size())
        slots[size_t(handle.slotIndex)] = nullptr;
    handle.list = this;
    handle.recordIndex = AppendRecord();
    handle.slotIndex = int32_t(slots.size());
    slots.push_back(&handle);
    MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
}

void CanvasRenderList::Unlink(CanvasRecordHandle& handle, CanvasRenderList& list)
{
    CanvasRenderList* linked = handle.list;
    if (linked != nullptr)
    {
        linked->WaitForReaders();
        if (handle.recordIndex >= 0 && size_t(handle.recordIndex) < linked->records.size())
            linked->records[size_t(handle.recordIndex)].SetMeshData(nullptr);
        if (handle.slotIndex >= 0 && size_t(handle.slotIndex) < linked->slots.size())
            linked->slots[size_t(handle.slotIndex)] = nullptr;
        // Clears the absolute depth too, which Reset keeps.
        handle = CanvasRecordHandle();
        linked->MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
    }
    list.MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
}

void CanvasRenderList::Reset()
{
    WaitForReaders();
    for (CanvasRecordHandle* handle : slots)
        if (handle != nullptr && handle->list == this)
        {
            handle->list = nullptr;
            handle->recordIndex = -1;
            handle->slotIndex = -1;
        }
    slots.resize_uninitialized(0);
    // The records hold counted references, released here by hand before the array is cleared.
    for (CanvasRenderRecord& record : records)
        record.SetMeshData(nullptr);
    records.clear();
    vertexTotal = 0;
    indexTotal = 0;
}

void CanvasRenderList::Release()
{
    Reset();
    dynamic_array<CanvasRecordHandle*>().swap(slots);
    dynamic_array<CanvasRenderRecord>().swap(records);
}
