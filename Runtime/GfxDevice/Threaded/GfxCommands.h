#pragma once
// The command stream between the threaded client and the render thread:
// command identifiers and the fixed encoding of their values.
// Encoding: every value takes whole 4-byte units and nothing is aligned
// beyond 4 bytes, so values are read and written with memcpy. Addresses are
// this process's pointers (8 bytes); every payload that holds one takes its
// size from kGfxCmdAddressSize.
// Threading: plain constants; the stream helpers are in ThreadedCommandStream.h.
#include <cstddef>
#include <cstdint>

constexpr size_t kGfxCmdUnitSize = 4;
constexpr size_t kGfxCmdAddressSize = sizeof(void*);
static_assert(kGfxCmdAddressSize == 8, "the stream carries 64-bit addresses");

// The main ring of a threaded client, and the largest bulk data sent inline.
constexpr size_t kGfxCommandRingSize = 8u * 1024u * 1024u;
constexpr size_t kGfxInlineBulkLimit = kGfxCommandRingSize / 2;
constexpr size_t kGfxStreamingChunkSize = 4096;
// Draws written since the last submit are published once they reach this
// size (some thirty draws).
constexpr size_t kGfxSubmitBatchSize = 8192;
// The render thread likewise frees the space of the draws it replayed.
constexpr size_t kGfxReleaseBatchSize = 8192;

// The entries of one group of compute resources that one command carries.
constexpr size_t kGfxComputeGroupLimit = 16;

// Sprite templates are copied as bytes; only the sprite writer reads them.
constexpr size_t kGfxSpriteTemplateSize = 44;
// Billboard slot records likewise; their arrays travel by address, kept
// alive by the CPU fence the batch manager records.
constexpr size_t kGfxBillboardRecordSize = 72;

constexpr size_t GfxCmdPadded(size_t bytes) { return (bytes + kGfxCmdUnitSize - 1) / kGfxCmdUnitSize * kGfxCmdUnitSize; }

// X(id, name, used): used is false for identifiers without a command, which
// are never written.
#define VELKA_GFX_COMMANDS(X)                      \
    X(10001, InvalidateState, true)                \
    X(10002, Unused10002, false)                   \
    X(10003, SetMaxBufferedFrames, true)           \
    X(10004, Clear, true)                          \
    X(10005, SetUserBackfaceMode, true)            \
    X(10006, SetForceCullMode, true)               \
    X(10007, SetInvertProjectionMatrix, true)      \
    X(10008, RunContextCallback, true)             \
    X(10009, CreateBlendState, true)               \
    X(10010, CreateDepthState, true)               \
    X(10011, CreateStencilState, true)             \
    X(10012, CreateRasterState, true)              \
    X(10013, SetBlendState, true)                  \
    X(10014, SetDepthState, true)                  \
    X(10015, SetStencilState, true)                \
    X(10016, SetRasterState, true)                 \
    X(10017, SetSRGBWrite, true)                   \
    X(10018, SetWorldMatrix, true)                 \
    X(10019, SetViewMatrix, true)                  \
    X(10020, SetProjectionMatrix, true)            \
    X(10021, SetLODFade, true)                     \
    X(10022, SetNegativeScaleCulling, true)        \
    X(10023, SetViewport, true)                    \
    X(10024, SetScissorRect, true)                 \
    X(10025, DisableScissor, true)                 \
    X(10026, SetTextures, true)                    \
    X(10027, SetTextureParams, true)               \
    X(10028, SetShaderProperties, true)            \
    X(10029, CreateGpuProgram, true)               \
    X(10030, SetShadersThreadable, true)           \
    X(10031, DestroySubProgram, true)              \
    X(10032, RegisterConstantBuffer, true)         \
    X(10033, WaitOnGeometryJobs, true)             \
    X(10034, PutGeometryJobFence, true)            \
    X(10035, ScheduleGeometryJobs, true)           \
    X(10036, ScheduleDynamicVBOGeometryJobs, true) \
    X(10037, BeginDynamicBatching, true)           \
    X(10038, AddBatchingStats, true)               \
    X(10039, DynamicBatchMesh, true)               \
    X(10040, DynamicBatchSprite, true)             \
    X(10041, DynamicBatchMeshIndexed, true)        \
    X(10042, EndDynamicBatching, true)             \
    X(10043, AddDynamicBatchingStats, true)        \
    X(10044, AddSetPassCallStat, true)             \
    X(10045, ReleaseVertexData, true)              \
    X(10046, ReleaseTextureData, true)             \
    X(10047, ReleaseJobData, true)                 \
    X(10048, CreateGPUSkinningInfo, true)          \
    X(10049, DeleteGPUSkinningInfo, true)          \
    X(10050, UpdateSkinSourceData, true)           \
    X(10051, SkinOnGPU, true)                      \
    X(10052, CreateRenderColorSurface, true)       \
    X(10053, CreateRenderDepthSurface, true)       \
    X(10054, DestroyRenderSurface, true)           \
    X(10055, DiscardContents, true)                \
    X(10056, SetRenderTargets, true)               \
    X(10057, ResolveColorSurface, true)            \
    X(10058, ResolveDepthIntoTexture, true)        \
    X(10059, HintSurfaceUsage, true)               \
    X(10060, RegisterNativeTexture, true)          \
    X(10061, UnregisterNativeTexture, true)        \
    X(10062, UploadTexture2D, true)                \
    X(10063, UploadTextureSubData2D, true)         \
    X(10064, UploadTextureCube, true)              \
    X(10065, UploadTexture3D, true)                \
    X(10066, DeleteTexture, true)                  \
    X(10067, CreateSparseTexture, true)            \
    X(10068, UploadSparseTextureTile, true)        \
    X(10069, BeginFrame, true)                     \
    X(10070, EndFrame, true)                       \
    X(10071, PresentFrame, true)                   \
    X(10072, HandleInvalidState, true)             \
    X(10073, FinishRendering, true)                \
    X(10074, InsertCPUFence, true)                 \
    X(10075, ImmediateVertex, true)                \
    X(10076, ImmediateNormal, true)                \
    X(10077, ImmediateColor, true)                 \
    X(10078, ImmediateTexCoordAll, true)           \
    X(10079, ImmediateTexCoord, true)              \
    X(10080, ImmediateBegin, true)                 \
    X(10081, ImmediateEnd, true)                   \
    X(10082, CaptureScreenshot, true)              \
    X(10083, ReadbackImage, true)                  \
    X(10084, GrabIntoRenderTexture, true)          \
    X(10085, OnContextActivated, true)             \
    X(10086, ResetFrameStats, true)                \
    X(10087, BeginFrameStats, true)                \
    X(10088, EndFrameStats, true)                  \
    X(10089, SaveDrawStats, true)                  \
    X(10090, RestoreDrawStats, true)               \
    X(10091, SynchronizeStats, true)               \
    X(10092, SetGlobalDepthBias, true)             \
    X(10093, Unused10093, false)                   \
    X(10094, SetWireframe, true)                   \
    X(10095, Quit, true)                           \
    X(10096, CreateIndexBuffer, true)              \
    X(10097, UpdateIndexBuffer, true)              \
    X(10098, EndIndexBufferWrite, true)            \
    X(10099, DeleteIndexBuffer, true)              \
    X(10100, CreateVertexBuffer, true)             \
    X(10101, UpdateVertexBuffer, true)             \
    X(10102, EndVertexBufferWrite, true)           \
    X(10103, DeleteVertexBuffer, true)             \
    X(10104, GetVertexDeclaration, true)           \
    X(10105, DrawBuffers, true)                    \
    X(10106, DynamicVBOChunkData, true)            \
    X(10107, DynamicVBODrawChunk, true)            \
    X(10108, EndDynamicVBOFrame, true)             \
    X(10109, CallDisplayList, true)                \
    X(10110, DisplayListEnd, true)                 \
    X(10111, Unused10111, false)                   \
    X(10112, Unused10112, false)                   \
    X(10113, Unused10113, false)                   \
    X(10114, Unused10114, false)                   \
    X(10115, Unused10115, false)                   \
    X(10116, Unused10116, false)                   \
    X(10117, AllocRenderSurface, true)             \
    X(10118, CopyRenderSurfaceDesc, true)          \
    X(10119, DeallocRenderSurface, true)           \
    X(10120, GiveDeviceToRenderThread, true)       \
    X(10121, TakeDeviceFromRenderThread, true)     \
    X(10122, Unused10122, false)                   \
    X(10123, Unused10123, false)                   \
    X(10124, Unused10124, false)                   \
    X(10125, Unused10125, false)                   \
    X(10126, Unused10126, false)                   \
    X(10127, Unused10127, false)                   \
    X(10128, Unused10128, false)                   \
    X(10129, Unused10129, false)                   \
    X(10130, Unused10130, false)                   \
    X(10131, IssuePluginEventToAllPlugins, true)   \
    X(10132, IssuePluginEvent, true)               \
    X(10133, SetComputeBufferData, true)           \
    X(10134, GetComputeBufferData, true)           \
    X(10135, CopyComputeBufferCount, true)         \
    X(10136, SetRandomWriteTargetTexture, true)    \
    X(10137, SetRandomWriteTargetBuffer, true)     \
    X(10138, ClearRandomWriteTargets, true)        \
    X(10139, CreateComputeProgram, true)           \
    X(10140, DestroyComputeProgram, true)          \
    X(10141, ResolveComputeProgramResources, true) \
    X(10142, CreateComputeConstantBuffers, true)   \
    X(10143, DestroyComputeConstantBuffers, true)  \
    X(10144, CreateComputeBuffer, true)            \
    X(10145, DestroyComputeBuffer, true)           \
    X(10146, UpdateComputeConstantBuffers, true)   \
    X(10147, ComputeSurfaceHook, true)             \
    X(10148, UpdateComputeResources, true)         \
    X(10149, DispatchComputeProgram, true)         \
    X(10150, DrawNullGeometry, true)               \
    X(10151, DrawNullGeometryIndirect, true)       \
    X(10152, Unused10152, false)                   \
    X(10153, Unused10153, false)                   \
    X(10154, SetStereoTarget, true)                \
    X(10155, VRDeviceEvent, true)                  \
    X(10156, VRDeviceEndFrame, true)               \
    X(10157, VRDeviceEndEye, true)                 \
    X(10158, SetTextureName, true)                 \
    X(10159, SetRenderSurfaceName, true)           \
    X(10160, SetIndexBufferName, true)             \
    X(10161, SetVertexBufferName, true)            \
    X(10162, SetComputeBufferName, true)           \
    X(10163, SetDisplayTarget, true)               \
    X(10164, DynamicBatchBillboards, true)

enum GfxCommand : uint32_t
{
#define VELKA_GFX_COMMAND_ENUM(id, name, used) kGfxCmd_##name = id,
    VELKA_GFX_COMMANDS(VELKA_GFX_COMMAND_ENUM)
#undef VELKA_GFX_COMMAND_ENUM
};

constexpr uint32_t kGfxCmdFirst = 10001;
constexpr uint32_t kGfxCmdLast = 10164;

// True for the identifiers that name a command.
constexpr bool IsGfxCommand(uint32_t id)
{
    switch (id)
    {
#define VELKA_GFX_COMMAND_CASE(cid, name, used) \
    case cid: return used;
        VELKA_GFX_COMMANDS(VELKA_GFX_COMMAND_CASE)
#undef VELKA_GFX_COMMAND_CASE
    default: return false;
    }
}

// A command word holds the identifier in its low 16 bits. The frequent
// commands of a draw also come in shorter forms, marked in the upper bits:
// a matrix or state equal to the last one of its kind in the main stream
// travels as the word alone, and a draw with small counts carries them in
// its word and leaves out what is null or as in the last such draw.
constexpr uint32_t kGfxCmdIdMask = 0xFFFFu;
constexpr uint32_t kGfxCmdAgain = 1u << 16;
constexpr uint32_t kGfxCmdDrawPacked = 1u << 17;
constexpr uint32_t kGfxCmdDrawNoIndex = 1u << 18;
constexpr uint32_t kGfxCmdDrawSameDeclaration = 1u << 19;
constexpr uint32_t kGfxCmdDrawSameChannels = 1u << 20;
constexpr int kGfxCmdDrawStreamShift = 21; // 5 bits
constexpr int kGfxCmdDrawRangeShift = 26;  // 6 bits
constexpr int kGfxCmdDrawPackedStreamLimit = 16;
constexpr int kGfxCmdDrawPackedRangeLimit = 63;

// Fixed payload sizes (after the identifier) of the commands whose size
// depends on the address width; the others are plain sums of 4-byte units.
namespace GfxCmdPayload
{
constexpr size_t kMatrix = 64;
constexpr size_t kChannelAssigns = 36;
constexpr size_t kCreateGpuProgram = 3 * kGfxCmdAddressSize;
constexpr size_t kSetShadersThreadable = 6 * kGfxCmdAddressSize + 6 * kGfxCmdAddressSize + 6 * kGfxCmdUnitSize;
constexpr size_t kSetRenderTargets = 9 * kGfxCmdAddressSize + 9 * kGfxCmdUnitSize;
constexpr size_t kRegisterNativeTexture = 2 * kGfxCmdUnitSize + kGfxCmdAddressSize + kGfxCmdUnitSize;
constexpr size_t kDrawBuffers = 2 * kGfxCmdAddressSize + 2 * kGfxCmdUnitSize + kChannelAssigns;
constexpr size_t kDrawBuffersStream = kGfxCmdAddressSize + kGfxCmdUnitSize;
constexpr size_t kDisplayListPatch = 5 * kGfxCmdUnitSize;
constexpr size_t kBeginDynamicBatching = kChannelAssigns + 2 * kGfxCmdUnitSize + kGfxCmdAddressSize + 3 * kGfxCmdUnitSize;
// The source vertices travel by address: their layout belongs to the mesh library.
constexpr size_t kDynamicBatchMesh = kMatrix + kGfxCmdAddressSize + 2 * kGfxCmdUnitSize + kGfxCmdAddressSize + 2 * kGfxCmdUnitSize;
constexpr size_t kDynamicBatchMeshIndexed = kMatrix + kGfxCmdAddressSize + kGfxCmdUnitSize + kGfxCmdAddressSize + 2 * kGfxCmdUnitSize;
} // namespace GfxCmdPayload

// The same fields on a 32-bit build give the byte totals that the command
// table was first written with; these pin the formulas above to them.
namespace GfxCmdPayloadCheck
{
constexpr size_t With4ByteAddresses(size_t units, size_t addresses) { return (units + addresses) * 4; }
static_assert(With4ByteAddresses(0, 3) == 12, "10029");
static_assert(With4ByteAddresses(6, 12) == 72, "10030");
static_assert(With4ByteAddresses(16 + 3, 2) == 84, "10041");
static_assert(With4ByteAddresses(9, 9) == 72, "10056");
static_assert(With4ByteAddresses(9 + 5, 1) == 60, "10037");
static_assert(With4ByteAddresses(3, 1) == 16, "10060");
static_assert(With4ByteAddresses(2 + 9, 2) == 52, "10105");
} // namespace GfxCmdPayloadCheck
