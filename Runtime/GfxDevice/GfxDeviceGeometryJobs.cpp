// The device base class's geometry-job scheduler.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/ClientResources.h"

namespace
{
// Reserved up front so that the first fences do not make the record array reallocate again and
// again while it grows by index.
constexpr size_t kInitialFenceRecords = 128;
// Batches of this many instructions or more keep the caller's order, so 127 are sorted and 128 are
// not.
constexpr int kSortedInstructionLimit = 128;

// Rounds up by division, so the alignment need not be a power of two: AlignUp(60, 24) is 83 / 24 *
// 24 = 72. An alignment of 0 or 1 gives the value back unchanged, which also keeps a zero stride
// from dividing by zero.
uint32_t AlignUp(uint32_t value, uint32_t alignment) { return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value; }

// The jobs of one dynamic-VBO chunk run as one for-each group over this
// block, which the group's completion frees.
struct DynamicVBOJobs
{
    JobFunc function;
    uint32_t count;
    // Declared with one entry but allocated with count of them, so sizeof(DynamicVBOJobs) is not
    // the size of the block.
    GeometryJobData* outputs[1]; // count entries
};

// The index is a position in the placement order that ScheduleDynamicVBOGeometryJobs chose, not in
// the caller's instruction array.
void RunDynamicVBOJob(void* userData, unsigned index)
{
    auto* jobs = static_cast<DynamicVBOJobs*>(userData);
    jobs->function(jobs->outputs[index]);
}

void FreeDynamicVBOJobs(void* userData) { VELKA_FREE(kMemTempJobAlloc, userData); }
}

void GfxDevice::ScheduleGeometryJobs(JobFunc jobFunction, const GeometryJobInstruction* instructions, int count)
{
    ScheduleGeometryJobsStep(jobFunction, instructions, count, false);
}

// Maps each instruction's buffers on the calling thread, points the job's output record at the
// mapped memory and notes in the fence's record what CompleteGeometryJobFence has to wait for and
// unmap. With clientBuffers the instructions name the threaded client's wrapper buffers, and
// RealOf gives the buffers behind them. The output records are only pointed to, so they must
// outlive the jobs.
void GfxDevice::ScheduleGeometryJobsStep(JobFunc jobFunction, const GeometryJobInstruction* instructions, int count, bool clientBuffers)
{
    if (count <= 0)
        return;
    if (m_GeometryJobFences.capacity() < kInitialFenceRecords)
        m_GeometryJobFences.reserve(kInitialFenceRecords);
    JobQueue& queue = *GetJobQueue();
    JobGroup* first = nullptr;
    JobGroup* last = nullptr;
    for (int i = 0; i < count; ++i)
    {
        const GeometryJobInstruction& in = instructions[i];
        const uint32_t index = in.fence & kGeometryJobFenceIndexMask;
        // Records are addressed by fence index, so index 5 on an empty array creates records 0 to
        // 5; the blank ones have nothing to complete. The reference below is taken after the
        // resize because growing may move the array.
        if (m_GeometryJobFences.size() <= index)
            m_GeometryJobFences.resize_initialized(index + 1, GeometryJobFenceRecord{});
        GeometryJobFenceRecord& record = m_GeometryJobFences[index];
        GeometryJobData& out = *in.outputData;

        VertexBuffer* vertexBuffer = clientBuffers ? RealOf(static_cast<ClientDeviceVertexBuffer*>(in.vertexBuffer)) : in.vertexBuffer;
        void* vertices = nullptr;
        if (vertexBuffer != nullptr)
        {
            vertices = BeginVertexBufferWrite(vertexBuffer, static_cast<int>(in.vertexOffset), static_cast<int>(in.vertexBytes));
            // Only a write that really began is recorded, so completion never ends one that did
            // not. The job is scheduled even so and finds a null pointer in its output record.
            if (vertices != nullptr)
            {
                record.vertexBuffer = vertexBuffer;
                record.vertexBytes = in.vertexBytes;
            }
        }
        out.vertexData = vertices;
        // On this path both count fields receive byte sizes; ScheduleDynamicVBOGeometryJobs stores
        // element counts in the same fields.
        out.vertexCount = in.vertexBytes;

        IndexBuffer* indexBuffer = clientBuffers ? RealOf(static_cast<ClientDeviceIndexBuffer*>(in.indexBuffer)) : in.indexBuffer;
        void* indices = nullptr;
        if (indexBuffer != nullptr)
        {
            indices = BeginIndexBufferWrite(indexBuffer, static_cast<int>(in.indexOffset), static_cast<int>(in.indexBytes));
            if (indices != nullptr)
            {
                record.indexBuffer = indexBuffer;
                record.indexBytes = in.indexBytes;
            }
        }
        out.indexData = static_cast<uint16_t*>(indices);
        out.indexCount = in.indexBytes;

        if (in.work != 0 && JobQueue::RunsInline(in.work))
        {
            // Waking a worker and waiting for it would cost more than the job.
            JobGroup* alone = queue.CreateJob(jobFunction, in.outputData, in.dependsOn);
            alone->work = in.work;
            // The ID is read before the group goes to the queue; the group pointer is not used
            // afterwards. Such a job stays out of the first-to-last chain, hence the continue.
            record.group = JobQueue::GetGroupID(alone);
            queue.ScheduleGroup(alone, JobQueue::kNormalJobPriority);
            continue;
        }
        // Passing the previous group links the new one behind it, so the whole chain is handed
        // over by the single ScheduleGroups call after the loop.
        last = queue.CreateJobBatch(jobFunction, in.outputData, in.dependsOn, last);
        if (first == nullptr)
            first = last;
        record.group = JobQueue::GetGroupID(last);
    }
    // Still null when each job took the inline route above.
    if (first != nullptr)
        queue.ScheduleGroups(first, last);
}

// Places all jobs in one shared chunk: it orders them, sums their sizes, requests the chunk, then
// walks the same order again to hand out addresses. One fence, that of the first instruction,
// stands for the whole batch.
void GfxDevice::ScheduleDynamicVBOGeometryJobs(JobFunc jobFunction, const GeometryJobInstruction* instructions, int count,
                                               GfxPrimitiveType topology, DynamicVBOChunkHandle* chunk)
{
    if (count <= 0)
        return;
    if (m_GeometryJobFences.capacity() < kInitialFenceRecords)
        m_GeometryJobFences.reserve(kInitialFenceRecords);
    DynamicVBO& vbo = GetDynamicVBO();
    if (chunk->state == nullptr)
        chunk->state = vbo.CreateChunkState();

    // Larger jobs first, so the longest ones start earliest. The key is the
    // vertex-count field of each job's output record (a pointer-sized word
    // on 64 bits would be half of the index pointer).
    dynamic_array<const GeometryJobInstruction*> order(kMemTempAlloc);
    order.resize_uninitialized(size_t(count));
    for (int i = 0; i < count; ++i)
        order[i] = &instructions[i];
    // The sort reads the vertexCount the caller has already put in the output records, so these
    // must be filled before the call; the placement loop overwrites them later. Being stable, it
    // keeps equal jobs in the caller's order.
    if (count < kSortedInstructionLimit)
        std::stable_sort(order.begin(), order.end(), [](const GeometryJobInstruction* a, const GeometryJobInstruction* b) {
            return a->outputData->vertexCount > b->outputData->vertexCount;
        });

    // The chunk is sized in the order the jobs are placed in it, so the
    // alignment padding counted is the padding used.
    const uint32_t firstStride = order[0]->stride;
    uint32_t totalBytes = 0;
    uint32_t indexTotal = 0;
    for (const GeometryJobInstruction* in : order)
    {
        // Each job starts at a multiple of its own stride, so its first vertex has a whole-number
        // index. Five vertices of stride 12 end at byte 60; three of stride 32 then start at 64
        // and end at 160.
        totalBytes = AlignUp(totalBytes, in->stride) + in->stride * in->vertexCount;
        indexTotal += in->indexCount;
    }
    // The chunk is requested in vertices of the first job's stride, rounded up to cover the bytes:
    // 160 bytes at stride 12 become 168 / 12 = 14 vertices.
    const uint32_t chunkVertices = firstStride != 0 ? AlignUp(totalBytes, firstStride) / firstStride : 0;
    if (chunkVertices != 0 || indexTotal != 0)
        vbo.GetChunk(firstStride, chunkVertices, indexTotal, topology, *chunk);

    // Taken from the caller's first instruction, not from order[0], which may be another one after
    // sorting.
    const uint32_t index = instructions[0].fence & kGeometryJobFenceIndexMask;
    if (m_GeometryJobFences.size() <= index)
        m_GeometryJobFences.resize_initialized(index + 1, GeometryJobFenceRecord{});
    GeometryJobFenceRecord& record = m_GeometryJobFences[index];
    // Without a chunk the counts are not set, so completion releases nothing. The handle is copied
    // because the release happens later, from the record alone.
    if (chunk->vertices != nullptr || chunk->indices != nullptr)
    {
        record.dynamicVertexCount = chunkVertices;
        record.dynamicIndexCount = indexTotal;
        record.chunk = *chunk;
    }

    auto* jobs = static_cast<DynamicVBOJobs*>(
        VELKA_MALLOC(kMemTempJobAlloc, offsetof(DynamicVBOJobs, outputs) + sizeof(GeometryJobData*) * size_t(count)));
    jobs->function = jobFunction;
    jobs->count = static_cast<uint32_t>(count);
    uint32_t runningBytes = 0;
    uint32_t indicesBefore = 0;
    // The first placed job's dependency becomes the group's. Jobs that share it cost nothing
    // extra; a different one blocks the calling thread in the loop below.
    JobGroupID dependency = order[0]->dependsOn;
    for (int i = 0; i < count; ++i)
    {
        const GeometryJobInstruction& in = *order[i];
        // Must repeat the arithmetic of the sizing loop exactly, or the last job could write past
        // the end of the chunk.
        const uint32_t offset = AlignUp(runningBytes, in.stride);
        GeometryJobData& out = *in.outputData;
        // A job without vertices, or a batch whose chunk failed, gets null here and is still run,
        // so job functions have to cope with null destinations.
        out.vertexData = (in.vertexCount != 0 && chunk->vertices != nullptr) ? static_cast<uint8_t*>(chunk->vertices) + offset : nullptr;
        out.indexData = (in.indexCount != 0 && chunk->indices != nullptr) ? chunk->indices + indicesBefore : nullptr;
        out.vertexCount = in.vertexCount;
        out.indexCount = in.indexCount;
        runningBytes = offset + in.stride * in.vertexCount;
        indicesBefore += in.indexCount;
        jobs->outputs[i] = in.outputData;
        // One group has one dependency: any other one is awaited here.
        if (!(in.dependsOn == dependency))
            GetJobQueue()->WaitForJobGroup(in.dependsOn, false);
    }
    // From here the block belongs to the group and may be freed as soon as the last job ends, so
    // nothing may read it after this call.
    record.group = GetJobQueue()->ScheduleJobsForEach(RunDynamicVBOJob, jobs, jobs->count, FreeDynamicVBOJobs, dependency);
}

// Waits for the record's jobs, then ends the buffer writes or releases the chunk, and clears the
// record. A repeated call for the same index therefore finds nothing to do, which lets
// WaitOnGeometryJobs run over records that were already completed.
void GfxDevice::CompleteGeometryJobFence(uint32_t index)
{
    if (index >= m_GeometryJobFences.size())
        return;
    GeometryJobFenceRecord& record = m_GeometryJobFences[index];
    // The group is awaited even when nothing was mapped: its jobs still
    // read their output records, which the caller may free after this.
    if (!record.group.IsNull() && GetJobQueue() != nullptr)
        GetJobQueue()->WaitForJobGroup(record.group, false);
    record.group = JobGroupID();
    if (record.vertexBuffer != nullptr || record.indexBuffer != nullptr)
    {
        // Comes after the wait because the jobs write into this mapped memory until they finish.
        if (record.vertexBuffer != nullptr)
            EndVertexBufferWrite(record.vertexBuffer, static_cast<int>(record.vertexBytes));
        if (record.indexBuffer != nullptr)
            EndIndexBufferWrite(record.indexBuffer, static_cast<int>(record.indexBytes));
        record.vertexBuffer = nullptr;
        record.indexBuffer = nullptr;
        record.vertexBytes = record.indexBytes = 0;
    }
    else if (record.dynamicVertexCount != 0 || record.dynamicIndexCount != 0)
    {
        // The record is cleared even when the dynamic VBO no longer exists, so the chunk is not
        // released later into another one.
        if (m_DynamicVBO != nullptr)
            m_DynamicVBO->ReleaseChunk(record.chunk, record.dynamicVertexCount, record.dynamicIndexCount);
        record.dynamicVertexCount = record.dynamicIndexCount = 0;
        record.chunk = DynamicVBOChunkHandle();
    }
}

void GfxDevice::PutGeometryJobFence(GeometryJobFence fence)
{
    // Zero means no fence, and a handle the pending set does not accept is ignored, so its index
    // cannot complete a record that now serves another fence.
    if (fence == 0 || !m_PendingJobFences.IsValid(fence))
        return;
    const uint32_t index = fence & kGeometryJobFenceIndexMask;
    m_PendingJobFences.FreeIndex(index);
    CompleteGeometryJobFence(index);
}

// Walks the records rather than the pending handles, so it also finishes jobs whose fence was
// never put back. The handles are freed last, once no record has work outstanding.
void GfxDevice::WaitOnGeometryJobs()
{
    for (uint32_t i = 0; i < m_GeometryJobFences.size(); ++i)
        CompleteGeometryJobFence(i);
    m_PendingJobFences.FreeAll();
}
