// The Direct3D 9 device on the layer over llvmpipe: creation and its block,
// the swap chain's buffer or an offscreen one stretched into the window,
// the frame-latency limit, and the device-loss state machine with its lines
// and plug-in events.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "External/D3D9/D3D9.h"
#include "External/WGL/WGL.h"
#include "External/Win32/Window.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Caps.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/D3D/D3D9/Tests/GfxDeviceD3D9TestFixture.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
using d3d9test::GfxDeviceD3D9Test;
using d3d9test::LastSent;
using d3d9test::s_Events;
using d3d9test::Sent;
using d3d9test::StateLog;

TEST_F(GfxDeviceD3D9Test, CreationPrintsTheBlockAndUsesTheSwapChainsBuffer)
{
    // Position 0 means the block has to open the captured output; nothing may be printed before
    // it.
    EXPECT_EQ(m_Console.find("Direct3D:\n    Version:  Direct3D 9.0c [mesa "), 0u) << m_Console;
    // The layer answers for "RESZ"; on an AMD adapter that makes "INTZ" slow.
    IDirect3D9* direct3D = nullptr;
    D3DADAPTER_IDENTIFIER9 adapter{};
    ASSERT_EQ(GetD3DDevice()->GetDirect3D(&direct3D), D3D_OK);
    direct3D->GetAdapterIdentifier(0, 0, &adapter);
    direct3D->Release();
    const bool slowINTZ = adapter.VendorId == 0x1002;
    EXPECT_NE(m_Console.find(
                  std::string("\n    Caps:     Shader=30 DepthRT=1 NativeDepth=1 NativeShadow=1 DF16=1 INTZ=1 NULL=1 RESZ=1 SlowINTZ=") +
                  (slowINTZ ? "1" : "0") + "\n"),
              std::string::npos)
        << m_Console;
    EXPECT_TRUE(gD3D9Caps.hasRESZ);
    EXPECT_EQ(gD3D9Caps.slowINTZ, slowINTZ);
    // Creation alone sends event 0; the pair 2 and 3 seen in later tests belongs to resets.
    EXPECT_EQ(s_Events, (std::vector<int>{0}));
    EXPECT_EQ(m_Device->GetRenderer(), GfxDeviceRenderer(1));
    EXPECT_EQ(m_Device->GetNativeGfxDevice(), GetD3DDevice());
    const D3D9BackBufferSurfaces surfaces = GetD3D9BackBufferSurfaces();
    EXPECT_FALSE(surfaces.offscreen);
    EXPECT_EQ(surfaces.window, nullptr);
    ASSERT_NE(surfaces.color, nullptr);
    ASSERT_NE(surfaces.depth, nullptr);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(GetD3DDevice()->GetBackBuffer(0, 0, 0, &back), D3D_OK);
    EXPECT_EQ(back, surfaces.color) << "the colour surface is the swap chain's buffer";
    // GetBackBuffer adds a reference. Without this release the layer's live count would stay above
    // the baseline and TearDown would fail.
    back->Release();
    EXPECT_EQ(GetD3D9PresentParameters().BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(GetD3D9PresentParameters().AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(m_Device->GetBackBufferDepthKind(), 2);
    m_Device->BeginFrame();
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    m_Device->Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, green, 1.0f, 0);
    m_Device->EndFrame();
    m_Device->PresentFrame();
    // The clear colour is given as red, green, blue, alpha floats, while D3DCOLOR packs alpha
    // first: {0, 1, 0, 1} reads back as 0xFF00FF00.
    EXPECT_EQ(Read(surfaces.color)[0], 0xFF00FF00u);
}

TEST_F(GfxDeviceD3D9Test, AnotherRenderSizeDrawsOffscreenAndStretchesIntoTheWindow)
{
    D3D9SurfaceBytes bytes;
    // The window stays 32 by 16 while the render size becomes 16 by 8 with four samples. Either
    // difference keeps the device from drawing straight into the swap chain's buffer as it is, so
    // a separate colour surface and a resolve surface are expected.
    ASSERT_TRUE(InitializeD3D9Device(*m_Device, m_Window, kWidth, kHeight, kWidth / 2, kHeight / 2, 0, false, 0, 4, bytes));
    // The list was not cleared after SetUp, so it still starts with creation's 0, followed by 2
    // and 3 from this second initialization.
    EXPECT_EQ(s_Events, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(bytes.color, 4);
    EXPECT_EQ(bytes.samples, 0) << "the swap chain itself is not multisampled";
    const D3D9BackBufferSurfaces surfaces = GetD3D9BackBufferSurfaces();
    ASSERT_TRUE(surfaces.offscreen);
    ASSERT_NE(surfaces.window, nullptr);
    ASSERT_NE(surfaces.color, nullptr);
    ASSERT_NE(surfaces.resolve, nullptr) << "four samples need a resolve surface";
    D3DSURFACE_DESC desc{};
    surfaces.color->GetDesc(&desc);
    EXPECT_EQ(desc.Width, UINT(kWidth / 2));
    EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    surfaces.depth->GetDesc(&desc);
    EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES) << "depth follows the colour surface";

    // The rectangle is the left half of the window, 16 by 16. The 16 by 8 image keeps its width
    // and is doubled in height to fill it.
    SetD3D9PresentRect(0, 0, kWidth / 2, kHeight);
    m_Device->BeginFrame();
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    m_Device->Clear(kGfxClearColor, red, 1.0f, 0);
    m_Device->EndFrame();
    m_Device->PresentFrame();
    // The window surface is read rather than the colour surface, because it holds the result of
    // the resolve and the stretch.
    const std::vector<D3DCOLOR> window = Read(surfaces.window);
    EXPECT_EQ(window[0], 0xFFFF0000u);
    // Row 15, column 15, so index 15 * 32 + 15 = 495: the last pixel inside the rectangle. A copy
    // without stretching would have ended at row 7.
    EXPECT_EQ(window[size_t(kHeight - 1) * kWidth + kWidth / 2 - 1], 0xFFFF0000u) << "stretched over the rectangle";
    EXPECT_EQ(window[size_t(kWidth) - 1], 0x00000000u) << "outside the rectangle: the transparent black of the first clear";
}

TEST_F(GfxDeviceD3D9Test, FrameLatencyLimit)
{
    struct Case
    {
        int limit;
        int pending;
    };
    // Limits of -1 and 0 both leave no query pending, while 1 and 2 let exactly that many frames
    // stay outstanding.
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{1, 1}, Case{2, 2}})
    {
        SCOPED_TRACE(c.limit);
        m_Device->ResetDynamicResources();
        m_Device->SetMaxBufferedFrames(c.limit);
        // Four frames are more than the largest limit, so the count has settled at its cap by the
        // end. Inside the loop only the upper bound is checked, since the count may still be
        // climbing.
        for (int frame = 0; frame < 4; ++frame)
        {
            m_Device->BeginFrame();
            m_Device->EndFrame();
            m_Device->PresentFrame();
            EXPECT_LE(m_Device->GetPendingFrameQueryCount(), c.pending);
        }
        EXPECT_EQ(m_Device->GetPendingFrameQueryCount(), c.pending);
    }
}

TEST_F(GfxDeviceD3D9Test, LostDeviceIsResetOnceItSaysSo)
{
    // The second argument is how many times the device answers "still lost" before it asks for a
    // reset. With 1, the first handling below fails and the second one resets.
    D3D9TestLoseDevice(GetD3DDevice(), 1);
    // The loss is noticed by presenting; from here on IsValidState is false until a handling
    // succeeds.
    m_Device->PresentFrame();
    EXPECT_FALSE(m_Device->IsValidState());
    m_Device->BeginFrame();
    EXPECT_FALSE(m_Device->IsInScene()) << "no scene while lost";
    EXPECT_EQ(HandleLost(false), "HandleD3DDeviceLost\n  HandleD3DDeviceLost: still lost\n");
    EXPECT_FALSE(m_Device->IsValidState());
    s_Events.clear();
    EXPECT_EQ(HandleLost(true), "HandleD3DDeviceLost\n  HandleD3DDeviceLost: needs reset, doing it\nFullResetD3DDevice\nResetD3DDevice\n"
                                "dev->Reset\nD3Dwindow device not lost anymore\n");
    // Event 2 goes out before the reset and 3 after it. The list was cleared just above, so
    // creation's 0 is absent.
    EXPECT_EQ(s_Events, (std::vector<int>{2, 3}));
    EXPECT_TRUE(m_Device->IsValidState());
    ASSERT_NE(GetD3D9BackBufferSurfaces().color, nullptr) << "the surfaces are made again";
    ASSERT_NE(GetD3D9BackBufferSurfaces().depth, nullptr);
    m_Device->BeginFrame();
    EXPECT_TRUE(m_Device->IsInScene());
    m_Device->EndFrame();
    m_Device->PresentFrame();
    EXPECT_TRUE(m_Device->IsValidState());

    // A flag the device did not confirm: cleared without a reset.
    m_Device->SetDeviceLost(true);
    // The device itself reports no loss, so none of the reset lines appear between the first and
    // the last line of the output.
    EXPECT_EQ(HandleLost(true), "HandleD3DDeviceLost\nD3Dwindow device not lost anymore\n");
    EXPECT_TRUE(m_Device->IsValidState());
}

TEST_F(GfxDeviceD3D9Test, ResetsReportingLossLeaveTheDeviceLost)
{
    // Through the loss handling: the reset answers lost again.
    D3D9TestLoseDevice(GetD3DDevice(), 0);
    // Arms a single failing reset. The device asks for a reset at once, since the loss was set up
    // with 0 "still lost" answers, and that reset then reports loss again.
    D3D9TestFailResets(GetD3DDevice(), 1);
    m_Device->PresentFrame();
    s_Events.clear();
    EXPECT_EQ(HandleLost(false), "HandleD3DDeviceLost\n  HandleD3DDeviceLost: needs reset, doing it\nFullResetD3DDevice\nResetD3DDevice\n"
                                 "dev->Reset\nset device to lost\n");
    // Only the before-reset event is sent: on this path a failed reset ends the handling before
    // event 3.
    EXPECT_EQ(s_Events, (std::vector<int>{2}));
    EXPECT_FALSE(m_Device->IsValidState());

    // Through a mode change: the after-reset event still goes, no surfaces.
    D3D9TestLoseDevice(GetD3DDevice(), 0);
    GetD3DDevice()->TestCooperativeLevel();
    // Armed again because the first failure is used up. The mode change below consumes this one,
    // which leaves the last HandleInvalidState free to succeed.
    D3D9TestFailResets(GetD3DDevice(), 1);
    s_Events.clear();
    D3D9SurfaceBytes bytes;
    // The call returns true even though its reset reported loss. Callers learn of the loss from
    // IsValidState and from the null surfaces, not from this result.
    EXPECT_TRUE(InitializeD3D9Device(*m_Device, m_Window, kWidth, kHeight, kWidth, kHeight, 0, false, 0, 0, bytes));
    EXPECT_EQ(s_Events, (std::vector<int>{2, 3}));
    EXPECT_FALSE(m_Device->IsValidState());
    const D3D9BackBufferSurfaces surfaces = GetD3D9BackBufferSurfaces();
    EXPECT_EQ(surfaces.color, nullptr);
    EXPECT_EQ(surfaces.depth, nullptr);

    // The next handling brings it back.
    EXPECT_TRUE(m_Device->HandleInvalidState());
    EXPECT_NE(GetD3D9BackBufferSurfaces().color, nullptr);
}

TEST_F(GfxDeviceD3D9Test, FiftyLossesAndResetsEndWithTheNewSurfaces)
{
    // Even rounds can be reset at the first handling; odd rounds answer "still lost" once, so they
    // need two.
    for (int i = 0; i < 50; ++i)
    {
        D3D9TestLoseDevice(GetD3DDevice(), i % 2);
        m_Device->PresentFrame();
        ASSERT_FALSE(m_Device->IsValidState());
        {
            // Swallows the lines each handling prints; the scope ends the capture before the next
            // round.
            ConsoleCapture quiet;
            // Still lost once when the device says so first.
            if (i % 2 == 1)
            {
                ASSERT_FALSE(m_Device->HandleInvalidState());
            }
            ASSERT_TRUE(m_Device->HandleInvalidState()) << i;
        }
        ASSERT_TRUE(m_Device->IsValidState()) << i;
    }
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(GetD3DDevice()->GetBackBuffer(0, 0, 0, &back), D3D_OK);
    // Compares with the buffer the swap chain has now, so a surface pointer kept from before one
    // of the resets would be caught.
    EXPECT_EQ(back, GetD3D9BackBufferSurfaces().color);
    back->Release();
}
TEST_F(GfxDeviceD3D9Test, BuffersKeepTheirStorageUntilSizeOrModeChanges)
{
    struct Case
    {
        const char* name;
        int mode, size, usage;
        bool kept;
    };
    // The rows run in order on one buffer, so each is compared with what the row before it left.
    // The buffer starts as static, 64 bytes, usage 0. Row three keeps the 64 bytes but turns
    // dynamic and so gets new storage; the last row keeps 128 bytes and changes only the mode.
    const Case cases[] = {
        {"same size and mode", kGfxBufferModeStatic, 64, 0, true},
        {"only the usage value", kGfxBufferModeStatic, 64, 7, true},
        {"another mode, same size", kGfxBufferModeDynamic, 64, 7, false},
        {"another size", kGfxBufferModeDynamic, 128, 7, false},
        {"streaming", kGfxBufferModeStreaming, 128, 7, false},
    };
    VertexBuffer* buffer = m_Device->CreateVertexBuffer();
    const std::vector<uint8_t> bytes(128, 0x5A);
    m_Device->UpdateVertexBuffer(buffer, kGfxBufferModeStatic, 0, 64, bytes.data(), 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IDirect3DVertexBuffer9* before = static_cast<D3D9VertexBuffer*>(buffer)->native;
        // The extra reference keeps the old object alive during the update. Otherwise new storage
        // could be allocated at the freed address and look as if it had been kept.
        before->AddRef();
        m_Device->UpdateVertexBuffer(buffer, c.mode, c.usage, c.size, bytes.data(), 0);
        IDirect3DVertexBuffer9* after = static_cast<D3D9VertexBuffer*>(buffer)->native;
        EXPECT_EQ(after == before, c.kept);
        before->Release();
        // The usage value is recorded even when the storage is kept: row two goes from 0 to 7 on
        // the same native buffer.
        EXPECT_EQ(buffer->m_Usage, c.usage);
        D3DVERTEXBUFFER_DESC desc{};
        ASSERT_EQ(after->GetDesc(&desc), D3D_OK);
        EXPECT_EQ(desc.Size, UINT(c.size));
        // Direct3D 9 does not allow dynamic usage in the managed pool, so every mode but static
        // goes to the default pool. That pool has to be emptied before a reset.
        const bool dynamic = c.mode != kGfxBufferModeStatic;
        EXPECT_EQ(desc.Pool, dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED);
        EXPECT_EQ(desc.Usage, dynamic ? DWORD(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY) : 0u);
    }
    m_Device->DeleteVertexBuffer(buffer);
}

TEST_F(GfxDeviceD3D9Test, BufferWritesLockByModeAndReportFailures)
{
    struct Flags
    {
        int mode, offset;
        DWORD flags;
    };
    // Mode 0 locks without flags at any offset, and mode 1 discards even at offset 16. Mode 2
    // discards at offset 0 and appends with no-overwrite after that, so data already written to
    // the buffer stays intact.
    for (const Flags& f :
         {Flags{0, 0, 0}, Flags{0, 16, 0}, Flags{1, 16, D3DLOCK_DISCARD}, Flags{2, 0, D3DLOCK_DISCARD}, Flags{2, 16, D3DLOCK_NOOVERWRITE}})
        EXPECT_EQ(D3D9BufferLockFlags(f.mode, f.offset), f.flags) << f.mode << " at " << f.offset;

    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    IndexBuffer* indices = m_Device->CreateIndexBuffer();
    ConsoleCapture console;
    // A new buffer has no native storage until its first update, so both writes are refused with a
    // message and return null.
    EXPECT_EQ(m_Device->BeginVertexBufferWrite(vertices, 0, 16), nullptr);
    EXPECT_EQ(m_Device->BeginIndexBufferWrite(indices, 0, 0), nullptr);
    m_Device->UpdateIndexBuffer(indices, kGfxBufferModeStatic, 0, 0, nullptr, 0);
    // Null data still allocates the 16 bytes; the caller fills them later through a write.
    m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeStreaming, 0, 16, nullptr, 0);
    // Bytes 8 to 24 of a 16-byte buffer, so the lock fails. The next write covers 8 to 16, ends
    // exactly at the size and succeeds.
    EXPECT_EQ(m_Device->BeginVertexBufferWrite(vertices, 8, 16), nullptr) << "past the end";
    void* written = m_Device->BeginVertexBufferWrite(vertices, 8, 8);
    EXPECT_NE(written, nullptr);
    m_Device->EndVertexBufferWrite(vertices, 8);
    char failedLock[160];
    // The message contains the native pointer, so the expected text can be built only after the
    // storage exists and before the buffer is deleted.
    snprintf(failedLock, sizeof(failedLock), "D3D9: failed to lock vertex buffer %p of size 16 [invalid call]\n",
             static_cast<void*>(static_cast<D3D9VertexBuffer*>(vertices)->native));
    EXPECT_EQ(console.Finish(), std::string("D3D9: attempt to lock null vertex buffer\nD3D9: attempt to lock null index buffer\n"
                                            "D3D9: failed to create index buffer of size 0 [invalid call]\n") +
                                    failedLock);
    EXPECT_FALSE(indices->IsLost()) << "never had storage";
    m_Device->DeleteVertexBuffer(vertices);
    m_Device->DeleteIndexBuffer(indices);
}

TEST_F(GfxDeviceD3D9Test, AResetLosesTheDynamicBuffersOnly)
{
    // One buffer of each kind: the dynamic one lives in the default pool and the static one in the
    // managed pool, whose contents Direct3D 9 restores after a reset.
    VertexBuffer* dynamic = m_Device->CreateVertexBuffer();
    IndexBuffer* fixed = m_Device->CreateIndexBuffer();
    const uint16_t data[6] = {0, 1, 2, 2, 1, 3};
    m_Device->UpdateVertexBuffer(dynamic, kGfxBufferModeDynamic, 0, 64, nullptr, 0);
    m_Device->UpdateIndexBuffer(fixed, kGfxBufferModeStatic, 0, sizeof(data), data, 0);
    D3D9TestLoseDevice(GetD3DDevice(), 0);
    m_Device->PresentFrame();
    // The reset succeeds only with the dynamic buffer's default-pool storage gone.
    EXPECT_NE(HandleLost(true).find("D3Dwindow device not lost anymore\n"), std::string::npos);
    EXPECT_TRUE(dynamic->IsLost());
    EXPECT_FALSE(fixed->IsLost());
    // A lost buffer is not remade by the reset itself. The next update gives it storage again and
    // clears the lost state.
    m_Device->UpdateVertexBuffer(dynamic, kGfxBufferModeDynamic, 0, 64, nullptr, 0);
    EXPECT_FALSE(dynamic->IsLost()) << "uploaded again";
    void* locked = nullptr;
    // Offset and size 0 lock the whole buffer. All six indices must have survived without a new
    // upload.
    ASSERT_EQ(static_cast<D3D9IndexBuffer*>(fixed)->native->Lock(0, 0, &locked, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(memcmp(locked, data, sizeof(data)), 0);
    static_cast<D3D9IndexBuffer*>(fixed)->native->Unlock();
    m_Device->DeleteVertexBuffer(dynamic);
    m_Device->DeleteIndexBuffer(fixed);
}

TEST_F(GfxDeviceD3D9Test, DeclarationsFollowTheChannelLayout)
{
    // Channels left zeroed have no components and produce no element. The five filled in here give
    // five elements plus the end marker.
    VertexChannelsLayout layout{};
    layout.channels[0] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[2] = {0, 12, kChannelFormatColor, 4};
    layout.channels[3] = {1, 0, kChannelFormatFloat16, 3}; // no Direct3D 9 type
    layout.channels[4] = {1, 8, kChannelFormatFloat16, 2};
    layout.channels[7] = {0, 16, kChannelFormatFloat, 4};
    const std::vector<D3DVERTEXELEMENT9> elements = D3D9VertexElements(layout);
    struct Expected
    {
        WORD stream, offset;
        BYTE type, usage, index;
    };
    // Elements are ordered by stream and then offset, not by channel number: channel 7 at stream
    // 0, offset 16 comes before channel 3 in stream 1. A format without a matching type keeps its
    // place as unused, and channel 4 is still texture coordinate 1.
    const Expected expected[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
        {0, 16, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TANGENT, 0},    {1, 0, D3DDECLTYPE_UNUSED, D3DDECLUSAGE_TEXCOORD, 0},
        {1, 8, D3DDECLTYPE_FLOAT16_2, D3DDECLUSAGE_TEXCOORD, 1}, {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0},
    };
    // Fatal on purpose, since the loop below indexes the expected table by the number of elements
    // returned.
    ASSERT_EQ(elements.size(), std::size(expected));
    for (size_t i = 0; i < elements.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(elements[i].Stream, expected[i].stream);
        EXPECT_EQ(elements[i].Offset, expected[i].offset);
        EXPECT_EQ(elements[i].Type, expected[i].type);
        EXPECT_EQ(elements[i].Usage, expected[i].usage);
        EXPECT_EQ(elements[i].UsageIndex, expected[i].index);
    }
    // The channel without a Direct3D 9 type is removed before a real declaration is requested.
    layout.channels[3] = {};
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
    ASSERT_NE(declaration, nullptr);
    EXPECT_NE(reinterpret_cast<D3D9VertexDeclaration*>(declaration)->native, nullptr);
    // Declarations are looked up by layout, so an equal layout returns the same pointer.
    EXPECT_EQ(m_Device->GetVertexDeclaration(layout), declaration) << "made once";
}
// Uses the same factors and operation for colour and alpha and writes all four channels, so the
// tests differ only in the values they pass.
GfxBlendState Blend(uint8_t src, uint8_t dst, uint8_t op)
{
    GfxBlendState state{};
    state.renderTargetWriteMask = 0xF;
    state.srcBlend = state.srcBlendAlpha = src;
    state.dstBlend = state.dstBlendAlpha = dst;
    state.blendOp = state.blendOpAlpha = op;
    return state;
}

TEST_F(GfxDeviceD3D9Test, BlendStatesAreSentOnlyWhenTheyChange)
{
    StateLog log;
    D3D9TestRecordRenderStates(GetD3DDevice(), &log);
    // Makes the device forget which states it has sent, so the first SetBlendState cannot be
    // skipped as unchanged. The log is cleared afterwards to count only what that call sends.
    m_Device->InvalidateState();
    log.clear();
    const DeviceBlendState* opaque = m_Device->CreateBlendState(Blend(kBlendOne, kBlendZero, 0));
    EXPECT_EQ(m_Device->CreateBlendState(Blend(kBlendOne, kBlendZero, 0)), opaque) << "one record per description";
    m_Device->SetBlendState(opaque);
    EXPECT_EQ(Sent(log, D3DRS_ALPHABLENDENABLE), 1) << "sent although nothing blended before";
    EXPECT_EQ(LastSent(log, D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
    EXPECT_EQ(LastSent(log, D3DRS_COLORWRITEENABLE), 0xFu);

    // Subtract on hardware without blend operations: never sent, tried again.
    gD3D9Caps.caps.PrimitiveMiscCaps &= ~DWORD(D3DPMISCCAPS_BLENDOP);
    // Both records are created while the capability bit is off. subtractA works later once the bit
    // is back, so the capability is consulted when a state is set, not when its record is made.
    const DeviceBlendState* subtractA = m_Device->CreateBlendState(Blend(kBlendOne, kBlendOne, 1));
    const DeviceBlendState* subtractB = m_Device->CreateBlendState(Blend(kBlendSrcAlpha, kBlendOne, 1));
    log.clear();
    m_Device->SetBlendState(subtractA);
    m_Device->SetBlendState(subtractB);
    EXPECT_EQ(Sent(log, D3DRS_BLENDOP), 0);
    // One for each record. The opaque state also names kBlendOne, yet subtractA still sends its
    // source factor; subtractB then changes it to kBlendSrcAlpha.
    EXPECT_EQ(Sent(log, D3DRS_SRCBLEND), 2);
    EXPECT_EQ(LastSent(log, D3DRS_ALPHABLENDENABLE), DWORD(TRUE));
    EXPECT_EQ(Sent(log, D3DRS_ALPHABLENDENABLE), 1) << "enabled once";
    gD3D9Caps.caps.PrimitiveMiscCaps |= D3DPMISCCAPS_BLENDOP;
    log.clear();
    m_Device->SetBlendState(subtractA);
    EXPECT_EQ(LastSent(log, D3DRS_BLENDOP), DWORD(D3DBLENDOP_SUBTRACT)) << "the next change sends it";
    log.clear();
    m_Device->SetBlendState(subtractA);
    EXPECT_TRUE(log.empty()) << "the same record sends nothing";
    // The log is a local of the test while the device lives until TearDown, so recording has to
    // stop before the log is destroyed.
    D3D9TestRecordRenderStates(GetD3DDevice(), nullptr);
}

TEST_F(GfxDeviceD3D9Test, StencilAndCullFollowTheWinding)
{
    StateLog log;
    D3D9TestRecordRenderStates(GetD3DDevice(), &log);
    GfxStencilState stencil{};
    stencil.stencilEnable = true;
    stencil.readMask = stencil.writeMask = 0xFF;
    stencil.stencilFuncFront = kFuncEqual;
    stencil.stencilFuncBack = kFuncLess;
    const DeviceStencilState* record = m_Device->CreateStencilState(stencil);
    // The reference value is compared along with the record: the same pair again sends nothing,
    // and a new reference alone sends the whole group again.
    m_Device->SetStencilState(record, 1);
    log.clear();
    m_Device->SetStencilState(record, 1);
    EXPECT_TRUE(log.empty());
    m_Device->SetStencilState(record, 2);
    for (DWORD state : {D3DRS_STENCILENABLE, D3DRS_TWOSIDEDSTENCILMODE, D3DRS_STENCILMASK, D3DRS_STENCILWRITEMASK, D3DRS_STENCILREF,
                        D3DRS_STENCILFUNC, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS, D3DRS_CCW_STENCILFUNC,
                        D3DRS_CCW_STENCILFAIL, D3DRS_CCW_STENCILZFAIL, D3DRS_CCW_STENCILPASS})
        EXPECT_EQ(Sent(log, state), 1) << "state " << state << " re-sent with the new reference";
    // With normal winding the front function goes into the plain stencil states and the back
    // function into the CCW ones.
    EXPECT_EQ(LastSent(log, D3DRS_STENCILFUNC), DWORD(D3DCMP_EQUAL));

    GfxRasterState raster{};
    raster.cullMode = kCullBack;
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    struct Case
    {
        bool invert, negative;
        DWORD cull, clockwiseFunc;
    };
    // Each flag flips the winding, and two flips cancel. With one set, culling turns from CCW to
    // CW and clockwise triangles take the back function, kFuncLess; with both set, the first row's
    // values return.
    for (const Case& c : {Case{false, false, D3DCULL_CCW, D3DCMP_EQUAL}, Case{true, false, D3DCULL_CW, D3DCMP_LESS},
                          Case{true, true, D3DCULL_CCW, D3DCMP_EQUAL}, Case{false, true, D3DCULL_CW, D3DCMP_LESS}})
    {
        SCOPED_TRACE(testing::Message() << "inverted " << c.invert << " negative " << c.negative);
        m_Device->SetInvertProjectionMatrix(c.invert);
        m_Device->SetNegativeScaleCulling(c.negative);
        DWORD cull = 0;
        // Read from the device rather than the log, so the check covers the state in force even
        // when a setter had nothing to send.
        GetD3DDevice()->GetRenderState(D3DRS_CULLMODE, &cull);
        EXPECT_EQ(cull, c.cull);
        DWORD function = 0;
        GetD3DDevice()->GetRenderState(D3DRS_STENCILFUNC, &function);
        EXPECT_EQ(function, c.clockwiseFunc) << "front and back exchange with the winding";
    }
    D3D9TestRecordRenderStates(GetD3DDevice(), nullptr);
}
TEST_F(GfxDeviceD3D9Test, DrawsOfBuffersReachTheTargetUnlessAStreamHasNoStorage)
{
    // Must match the layout below: three floats take 12 bytes, the colour starts at offset 12, and
    // the stride is 16.
    struct Vertex
    {
        float x, y, z;
        D3DCOLOR color;
    };
    // With untransformed coordinates the long edge is the line x + y = 2, which passes through the
    // corner (1, 1). The triangle therefore covers the whole target, including the centre pixel
    // that is tested.
    const Vertex triangle[3] = {{-1, -1, 0.5f, 0xFFFF0000}, {-1, 3, 0.5f, 0xFFFF0000}, {3, -1, 0.5f, 0xFFFF0000}};
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    VertexBuffer* empty = m_Device->CreateVertexBuffer();
    m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeStatic, 0, sizeof(triangle), triangle, 0);
    VertexChannelsLayout layout{};
    layout.channels[0] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[2] = {0, 12, kChannelFormatColor, 4};
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
    const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, 3, 0};
    const float green[4] = {0, 1, 0, 1};
    const ChannelAssigns channels{};
    struct Case
    {
        const char* name;
        int streams;
        D3DCOLOR expected;
    };
    // The declaration reads only stream 0, yet binding a second stream without storage drops the
    // whole draw.
    for (const Case& c : {Case{"one stream", 1, 0xFFFF0000u}, Case{"a second stream without storage", 2, 0xFF00FF00u}})
    {
        SCOPED_TRACE(c.name);
        // Cleared to green in each round, so a dropped draw shows as green and red left from the
        // round before cannot pass for a new draw.
        m_Device->Clear(kGfxClearColor | kGfxClearDepth, green, 1.0f, 0);
        const VertexStreamSource streams[2] = {{vertices, sizeof(Vertex)}, {empty, 8}};
        m_Device->DrawBuffers(nullptr, streams, c.streams, &range, 1, declaration, channels);
        const std::vector<D3DCOLOR> pixels = Read(GetD3D9BackBufferSurfaces().color);
        // Row 8, column 16, so index 8 * 32 + 16 = 272.
        EXPECT_EQ(pixels[size_t(kHeight / 2) * kWidth + kWidth / 2], c.expected);
    }
    m_Device->DeleteVertexBuffer(vertices);
    m_Device->DeleteVertexBuffer(empty);
}
} // namespace
