#pragma once
// Geometry jobs: functions run on the job workers that write vertex and index
// data straight into device buffers or a dynamic-VBO chunk. The device maps
// the memory before the jobs run and finishes the writes when the caller puts
// the jobs' fence (or waits for all of them); it never unmaps or draws a
// buffer before that.
// Threading: scheduling and fences on the thread that owns the device; the
// jobs anywhere.
#include <cstdint>

#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

class VertexBuffer;
class IndexBuffer;

// A handle from the device's fence pool: low 24 bits the record index, high
// 8 bits a generation. 0 is never handed out.
using GeometryJobFence = uint32_t;
constexpr uint32_t kGeometryJobFenceIndexMask = 0xFFFFFF;

// What a job receives: where to write, and how much.
struct GeometryJobData
{
    void* vertexData;
    uint16_t* indexData;
    uint32_t vertexCount; // bytes for buffer jobs, vertices for dynamic-VBO jobs
    uint32_t indexCount;  // bytes, or indices
};

struct GeometryJobInstruction
{
    GeometryJobFence fence;
    GeometryJobData* outputData; // the job's user data
    JobGroupID dependsOn;
    uint32_t stride;      // dynamic-VBO jobs only
    uint32_t vertexCount; // dynamic-VBO jobs only
    uint32_t indexCount;  // dynamic-VBO jobs only
    VertexBuffer* vertexBuffer;
    uint32_t vertexOffset;
    uint32_t vertexBytes;
    IndexBuffer* indexBuffer;
    uint32_t indexOffset;
    uint32_t indexBytes;
    // The job's estimated work (ns of one thread); 0 when unknown. A job
    // below the job queue's inline limit whose dependency is complete runs
    // on the scheduling thread before ScheduleGeometryJobs returns.
    uint32_t work;
};

// One per fence index.
struct GeometryJobFenceRecord
{
    VertexBuffer* vertexBuffer;
    IndexBuffer* indexBuffer;
    uint32_t vertexBytes;
    uint32_t indexBytes;
    JobGroupID group;
    uint32_t dynamicVertexCount;
    uint32_t dynamicIndexCount;
    // The chunk the dynamic-VBO jobs fill, copied: the handle the schedule
    // was given may be gone when the fence completes (on the render thread
    // it was read from the command stream).
    DynamicVBOChunkHandle chunk;
};
