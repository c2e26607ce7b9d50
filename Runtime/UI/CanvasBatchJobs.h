#pragma once
// The job chain that rebuilds a canvas's batches: per-range jobs turn every
// draw slot of the render records into batch elements and drop the
// invisible ones; their group's completion packs them and runs the sort and
// build steps of CanvasBatching.h, which make batches and draw entries; and
// a geometry job run by the graphics device writes every entry's vertices
// (in root space, coloured) into the canvas's one dynamic vertex buffer and
// its indices, rebased, into the one index buffer.
// Threading: scheduling, waiting and clearing on the main thread; the jobs
// on the workers, or inline on the scheduling thread when the job queue
// finds their estimated work too small to hand over. They read the records
// and write only the batch data and the mapped buffers: whoever reads or
// changes either first calls WaitForCanvasBatchJobs.
// Ownership: the chain owns its memory (temp-job label) and frees it as it
// goes; elements hold one mesh-data reference each until the geometry job.
// Errors: a mesh whose ranges lie outside its own data, or totals beyond the
// mapped buffers, write degenerate vertices and indices rather than read or
// write out of bounds.
#include <cstdint>

#include "Runtime/UI/CanvasBatching.h"

class GfxDevice;
struct CanvasRenderRecord;
struct JobRange;

// The canvas vertex: position, normal, colour, two texture coordinates, tangent.
inline constexpr uint32_t kCanvasVertexChannels = 0x9F;
inline constexpr uint32_t kCanvasVertexStride = 60;
inline constexpr int kCanvasRecordsPerJob = 1024;
inline constexpr int kCanvasMaxPrepareJobs = 16;
// The geometry is written in ranges of entries of about this many vertices.
inline constexpr uint32_t kCanvasGeometryVerticesPerJob = 4096;
inline constexpr int kCanvasMaxGeometryJobs = 16;

// Main thread: bit s set when the material of slot s names a live object.
// Looked up when the chain starts; the jobs never touch the instance-ID map.
uint8_t FindLiveCanvasSlots(const CanvasRenderRecord& record);
// Element of slot s of record (index = the record's own index); liveSlots
// from FindLiveCanvasSlots. Any thread.
void MakeBatchElement(int slot, const CanvasRenderRecord& record, uint8_t liveSlots, CanvasBatchElement& element);

// The prepare ranges of count records; returns their number.
int ConfigureCanvasPrepareRanges(JobRange* ranges, int recordCount);

// One entry's vertices as canvas vertices at out (count × 60 bytes).
void FillCanvasVertices(const CanvasDrawEntry& entry, uint8_t* out, bool swizzle, bool linear);

// Both device buffers at least this large (lost ones recreated).
void PrepareCanvasBuffers(CanvasBatchData& data, GfxDevice& device, int vertexTotal, int indexTotal);

// Starts a rebuild and returns (a small canvas's batches already built).
// recordCount 0 (a transparent or
// empty canvas) leaves no batches until the next rebuild.
void ScheduleCanvasBatchJobs(CanvasBatchData& data, GfxDevice& device, int recordCount, const CanvasRenderRecord* records, float alpha,
                             int vertexTotal, int indexTotal);

// Waits for the build and the geometry job of the last rebuild.
void WaitForCanvasBatchJobs(CanvasBatchData& data, GfxDevice* device);

// Waits, then frees the batches, the property blocks and the buffers.
void ClearCanvasBatchData(CanvasBatchData& data, GfxDevice* device);
