// The Direct3D 11 layer on Vulkan's software driver: device creation at the
// requested feature levels, the module's entry point, buffers and textures
// written every way the context offers and read back through staging
// resources, discard renaming, the upload memory running out, and the DXGI
// device's chain to the factory. Without lavapipe these tests fail; they
// never skip.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "External/D3D11/D3D11.h"
#include "External/D3D11/Tests/D3D11TestDevice.h"
#include "External/D3D12/ComRef.h"
#include "External/DXGI/DXGI.h"
#include "External/DXGI/TestSupport/DXGITestLavapipe.h"
#include "External/Win32/Modules.h"
#include "External/Win32/WindowInput.h"
#include "TestSupport/WaitUntil.h"

namespace
{
// Passes D3D_DRIVER_TYPE_UNKNOWN because Direct3D 11 accepts an explicit adapter only with that
// driver type. The levels are tried in the order given, and a null level or context means that the
// caller does not want that output. The call writes straight into the raw pointers inside the
// ComRefs, so both should come in empty: a reference already held there would be overwritten
// without being released.
HRESULT CreateDevice(IDXGIAdapter* adapter, const std::vector<D3D_FEATURE_LEVEL>& levels, ComRef<ID3D11Device>& device,
                     D3D_FEATURE_LEVEL* level = nullptr, ComRef<ID3D11DeviceContext>* context = nullptr)
{
    return D3D11LayerCreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, levels.data(), UINT(levels.size()), D3D11_SDK_VERSION,
                                  &device.p, level, context != nullptr ? &context->p : nullptr);
}

// Each test gets a fresh fixture and so its own device and immediate context, which means no test
// sees work recorded or state bound by another. The helpers below read resources back by copying
// into a staging twin, since default and immutable resources cannot be mapped for reading.
class D3D11LayerTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, which is why the tests use the device
    // and the context without checking them first.
    void SetUp() override
    {
        AcquireLavapipeAdapter(m_Adapter);
        ASSERT_NE(m_Adapter.p, nullptr);
        ASSERT_EQ(CreateDevice(m_Adapter.p, {D3D_FEATURE_LEVEL_11_0}, m_Device, nullptr, &m_Context), S_OK);
    }

    // Null data creates the buffer without initial contents. The ASSERT only returns from this
    // helper, not from the test that called it, so a caller that goes on to use the buffer has to
    // check its pointer first.
    void MakeBuffer(D3D11_USAGE usage, UINT bind, UINT cpu, UINT size, const void* data, ComRef<ID3D11Buffer>& buffer)
    {
        D3D11_BUFFER_DESC desc = {size, usage, bind, cpu, 0, 0};
        D3D11_SUBRESOURCE_DATA initial = {data, 0, 0};
        ASSERT_EQ(m_Device->CreateBuffer(&desc, data != nullptr ? &initial : nullptr, &buffer.p), S_OK);
    }

    // The buffer's bytes as the GPU holds them, through a staging copy.
    std::vector<uint8_t> ReadBuffer(ID3D11Buffer* buffer)
    {
        D3D11_BUFFER_DESC desc;
        buffer->GetDesc(&desc);
        ComRef<ID3D11Buffer> staging;
        // The staging buffer takes the same byte width because CopyResource needs source and
        // destination of identical size. Staging resources may not have bind flags, hence the 0.
        MakeBuffer(D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, desc.ByteWidth, nullptr, staging);
        if (staging.p == nullptr)
            return {};
        // This only records the copy. The blocking map in ReadStaging is what makes the context
        // finish it before the bytes are read.
        m_Context->CopyResource(staging.p, buffer);
        return ReadStaging(staging.p, desc.ByteWidth);
    }
    std::vector<uint8_t> ReadStaging(ID3D11Buffer* staging, UINT size)
    {
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        // EXPECT is used because gtest's ASSERT macros return void and do not compile in a
        // function that returns a value. The null check below does the early exit instead, and the
        // empty vector then fails the caller's comparison. Without the do-not-wait flag, Map
        // blocks until the GPU has finished with the buffer.
        EXPECT_EQ(m_Context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        if (mapped.pData == nullptr)
            return {};
        const auto* bytes = static_cast<const uint8_t*>(mapped.pData);
        // The bytes are copied out while the buffer is still mapped, as the pointer is no longer
        // valid after Unmap.
        std::vector<uint8_t> result(bytes, bytes + size);
        m_Context->Unmap(staging, 0);
        return result;
    }

    // The texels of a 2D texture's first subresource, row by row.
    std::vector<uint32_t> ReadTexture(ID3D11Texture2D* texture)
    {
        D3D11_TEXTURE2D_DESC desc;
        texture->GetDesc(&desc);
        // The texture's own description is turned into that of its staging twin. Size and format
        // stay, so the copy is compatible. The bind and misc flags go because a staging texture
        // cannot be bound, and one mip level is enough for the single subresource that is read.
        desc.MipLevels = 1;
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        desc.MiscFlags = 0;
        ComRef<ID3D11Texture2D> staging;
        EXPECT_EQ(m_Device->CreateTexture2D(&desc, nullptr, &staging.p), S_OK);
        if (staging.p == nullptr)
            return {};
        // A region copy of subresource 0 works even if the source has more mip levels than the
        // staging texture, where CopyResource would need the two to match.
        m_Context->CopySubresourceRegion(staging.p, 0, 0, 0, 0, texture, 0, nullptr);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        EXPECT_EQ(m_Context->Map(staging.p, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        if (mapped.pData == nullptr)
            return {};
        std::vector<uint32_t> texels(desc.Width * desc.Height);
        // Rows are copied one at a time because the driver may pad them: RowPitch can be larger
        // than Width * 4. The factor 4 limits this helper to formats of four bytes per texel, such
        // as R8G8B8A8_UNORM and D32_FLOAT.
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&texels[y * desc.Width], static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch, desc.Width * 4);
        m_Context->Unmap(staging.p, 0);
        return texels;
    }

    ComRef<IDXGIAdapter> m_Adapter;
    ComRef<ID3D11Device> m_Device;
    ComRef<ID3D11DeviceContext> m_Context;
};

// Byte i is seed + 7 * i modulo 256: seed 3 gives 3, 10, 17 and so on, and after 255 at index 36
// it wraps to 6. As 7 is odd, the sequence repeats only after 256 bytes, and two different seeds
// differ at every index, so data that lands in the wrong place shows up in a comparison.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}
} // namespace

TEST(D3D11LayerCreation, TheFirstRequestedLevelTheLayerServesIsTheDevicesLevel)
{
    ComRef<IDXGIAdapter> adapter;
    AcquireLavapipeAdapter(adapter);
    ASSERT_NE(adapter.p, nullptr);
    // Two levels above 11_0, which the layer passes over when they are requested.
    const D3D_FEATURE_LEVEL k11_1 = D3D_FEATURE_LEVEL(0xb100);
    const D3D_FEATURE_LEVEL k12_0 = D3D_FEATURE_LEVEL(0xc000);
    struct Case
    {
        std::vector<D3D_FEATURE_LEVEL> requested;
        HRESULT result;
        D3D_FEATURE_LEVEL level;
    };
    // The order of the request decides, not the highest level: 9_3 ahead of 11_0 yields 9_3. A
    // level that is not served is skipped, so 11_1 followed by 10_0 yields 10_0, and a list with
    // nothing servable fails with E_INVALIDARG.
    const Case cases[] = {
        {{D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0}, S_OK, D3D_FEATURE_LEVEL_11_0},
        {{D3D_FEATURE_LEVEL_9_3, D3D_FEATURE_LEVEL_11_0}, S_OK, D3D_FEATURE_LEVEL_9_3},
        {{D3D_FEATURE_LEVEL_9_1}, S_OK, D3D_FEATURE_LEVEL_9_1},
        {{D3D_FEATURE_LEVEL_10_1}, S_OK, D3D_FEATURE_LEVEL_10_1},
        {{k11_1, D3D_FEATURE_LEVEL_10_0}, S_OK, D3D_FEATURE_LEVEL_10_0},
        {{k12_0, k11_1}, E_INVALIDARG, D3D_FEATURE_LEVEL(0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "first level 0x" << std::hex << c.requested[0]);
        ComRef<ID3D11Device> device;
        ComRef<ID3D11DeviceContext> context;
        D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL(0);
        EXPECT_EQ(CreateDevice(adapter.p, c.requested, device, &level, &context), c.result);
        if (c.result != S_OK)
        {
            // A failed creation must leave both outputs null, so that a caller does not release or
            // use something that was never made.
            EXPECT_EQ(device.p, nullptr);
            EXPECT_EQ(context.p, nullptr);
            continue;
        }
        ASSERT_NE(device.p, nullptr);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(device->GetFeatureLevel(), c.level);
        EXPECT_NE(context.p, nullptr);
    }
}

TEST(D3D11LayerCreation, ARefusedAttemptLeavesNothingAndTheNextSucceeds)
{
    ComRef<IDXGIAdapter> adapter;
    AcquireLavapipeAdapter(adapter);
    // Makes the next single creation fail. The second attempt below passes the same arguments, so
    // its success shows that the refusal was used up and that the failed attempt left nothing in
    // the way.
    D3D11LayerTestRefuseCreations(1);
    ComRef<ID3D11Device> device;
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL(0);
    EXPECT_EQ(CreateDevice(adapter.p, {D3D_FEATURE_LEVEL_11_0}, device, &level), E_FAIL);
    EXPECT_EQ(device.p, nullptr);
    // The level output keeps its initial 0 after a failure, so a caller cannot mistake it for a
    // level that was granted.
    EXPECT_EQ(level, D3D_FEATURE_LEVEL(0));
    EXPECT_EQ(CreateDevice(adapter.p, {D3D_FEATURE_LEVEL_11_0}, device, &level), S_OK);
    EXPECT_NE(device.p, nullptr);
}

TEST(D3D11LayerCreation, TheModuleExportsTheEntryPointAndTheWarpDriverTypeMakesADevice)
{
    InstallD3D11Modules();
    HMODULE module = LoadLibraryA("d3d11.dll");
    ASSERT_NE(module, nullptr);
    auto create = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(GetProcAddress(module, "D3D11CreateDevice"));
    ASSERT_NE(create, nullptr);
    ComRef<ID3D11Device> device;
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL(0);
    // With no adapter the driver type chooses one, and with no level list the layer uses its
    // default, which has to end in 11_0 here. The context output is null as well, which the entry
    // point must accept.
    EXPECT_EQ(create(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device.p, &level, nullptr), S_OK);
    EXPECT_EQ(level, D3D_FEATURE_LEVEL_11_0);
    // The WARP device's adapter is DXGI's WARP adapter.
    ComRef<IDXGIDevice> dxgiDevice;
    ASSERT_EQ(device->QueryInterface(IID_IDXGIDevice, dxgiDevice.Out()), S_OK);
    ComRef<IDXGIAdapter> adapter;
    ASSERT_EQ(dxgiDevice->GetAdapter(&adapter.p), S_OK);
    DXGI_ADAPTER_DESC desc = {};
    ASSERT_EQ(adapter->GetDesc(&desc), S_OK);
    EXPECT_EQ(desc.VendorId, 0x1414u);
    // Both references to the device go before the module is released. The one FreeLibrary then
    // balances the one LoadLibraryA, so the load count has to be back at 0.
    device.Reset();
    dxgiDevice.Reset();
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(Win32TestModuleLoadCount("d3d11.dll"), 0);
}

TEST_F(D3D11LayerTest, TheDxgiDeviceLeadsToTheAdapterAndItsFactory)
{
    ComRef<IDXGIDevice> dxgiDevice;
    ASSERT_EQ(m_Device->QueryInterface(IID_IDXGIDevice, dxgiDevice.Out()), S_OK);
    ComRef<IDXGIAdapter> adapter;
    ASSERT_EQ(dxgiDevice->GetAdapter(&adapter.p), S_OK);
    DXGI_ADAPTER_DESC given = {};
    DXGI_ADAPTER_DESC answered = {};
    ASSERT_EQ(m_Adapter->GetDesc(&given), S_OK);
    ASSERT_EQ(adapter->GetDesc(&answered), S_OK);
    // The adapters are compared by their descriptions and not by pointer, so the test holds even
    // if the device answers with another object for the same adapter.
    EXPECT_EQ(answered.AdapterLuid.LowPart, given.AdapterLuid.LowPart);
    EXPECT_EQ(answered.DeviceId, given.DeviceId);
    ComRef<IDXGIFactory1> factory;
    EXPECT_EQ(adapter->GetParent(IID_IDXGIFactory1, factory.Out()), S_OK);
    EXPECT_NE(factory.p, nullptr);
}

TEST_F(D3D11LayerTest, BuffersOfEveryUsageReadBackTheirContents)
{
    constexpr UINT kSize = 1000;
    const std::vector<uint8_t> bytes = Pattern(kSize, 3);
    struct Case
    {
        const char* name;
        D3D11_USAGE usage;
        UINT bind;
        UINT cpu;
    };
    // Immutable buffers must receive their contents at creation, so all four cases are filled
    // through initial data. The staging case has write access only and could not be mapped for
    // reading itself, but ReadBuffer copies each buffer into a readable one first.
    const Case cases[] = {
        {"default", D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0},
        {"immutable", D3D11_USAGE_IMMUTABLE, D3D11_BIND_INDEX_BUFFER, 0},
        {"dynamic", D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE},
        {"staging", D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_WRITE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ComRef<ID3D11Buffer> buffer;
        MakeBuffer(c.usage, c.bind, c.cpu, kSize, bytes.data(), buffer);
        ASSERT_NE(buffer.p, nullptr);
        EXPECT_EQ(ReadBuffer(buffer.p), bytes);
    }
}

TEST_F(D3D11LayerTest, UpdateSubresourceWritesOnlyItsBox)
{
    const std::vector<uint8_t> zeros(64, 0);
    ComRef<ID3D11Buffer> buffer;
    MakeBuffer(D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 64, zeros.data(), buffer);
    const uint8_t update[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // For a buffer the box counts bytes in x, with the right edge excluded: bytes 16 to 23 are
    // written. The other two axes must still span 0 to 1, because an empty box would write
    // nothing. The pitches in the call below are 0 since a buffer has no rows.
    D3D11_BOX box = {16, 0, 0, 24, 1, 1};
    m_Context->UpdateSubresource(buffer.p, 0, &box, update, 0, 0);
    std::vector<uint8_t> expected = zeros;
    std::memcpy(&expected[16], update, 8);
    EXPECT_EQ(ReadBuffer(buffer.p), expected);

    // A texture: a 3x2 block at (2, 1) of a cleared 8x4 target.
    D3D11_TEXTURE2D_DESC desc = {8, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
    ComRef<ID3D11Texture2D> texture;
    ASSERT_EQ(m_Device->CreateTexture2D(&desc, nullptr, &texture.p), S_OK);
    ComRef<ID3D11RenderTargetView> rtv;
    ASSERT_EQ(m_Device->CreateRenderTargetView(texture.p, nullptr, &rtv.p), S_OK);
    const float black[4] = {0, 0, 0, 1};
    m_Context->ClearRenderTargetView(rtv.p, black);
    // Red is the lowest byte and alpha the highest when an R8G8B8A8 texel is read as a
    // little-endian integer, so 0xff0000ff is opaque red. All six values differ, which exposes
    // swapped rows or columns.
    const uint32_t block[6] = {0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0xff00ffffu, 0xffffff00u, 0xffff00ffu};
    // The fields are left, top, front, right, bottom, back, with the far edges excluded: x runs
    // from 2 to 4 and y from 1 to 2. The source is tightly packed, so its row pitch is 3 texels of
    // 4 bytes, not the pitch of the 8 texel wide target.
    D3D11_BOX region = {2, 1, 0, 5, 3, 1};
    m_Context->UpdateSubresource(texture.p, 0, &region, block, 3 * 4, 0);
    std::vector<uint32_t> texels = ReadTexture(texture.p);
    ASSERT_EQ(texels.size(), 32u);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 8; ++x)
        {
            // Texel (3, 2) is inside and maps to block[(2 - 1) * 3 + (3 - 2)], which is block[4].
            // Outside the region the cleared black with full alpha has to survive as 0xff000000.
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(texels[y * 8 + x], inside ? block[(y - 1) * 3 + (x - 2)] : 0xff000000u) << x << "," << y;
        }
}

TEST_F(D3D11LayerTest, ClearedTargetsAndInitialDataReadBackThroughStagingTextures)
{
    D3D11_TEXTURE2D_DESC desc = {
        16, 8, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 0};
    ComRef<ID3D11Texture2D> target;
    ASSERT_EQ(m_Device->CreateTexture2D(&desc, nullptr, &target.p), S_OK);
    ComRef<ID3D11RenderTargetView> rtv;
    ASSERT_EQ(m_Device->CreateRenderTargetView(target.p, nullptr, &rtv.p), S_OK);
    ComRef<ID3D11ShaderResourceView> srv;
    ASSERT_EQ(m_Device->CreateShaderResourceView(target.p, nullptr, &srv.p), S_OK);
    // 0.2 * 255 is exactly 51, or 0x33, so no rounding is involved. With red 0xff in the lowest
    // byte and alpha 0xff in the highest, each texel reads 0xff0033ff.
    const float colour[4] = {1.0f, 0.2f, 0.0f, 1.0f};
    m_Context->ClearRenderTargetView(rtv.p, colour);
    for (uint32_t texel : ReadTexture(target.p))
        ASSERT_EQ(texel, 0xff0033ffu);

    // An immutable texture with a different value per texel.
    std::vector<uint32_t> initial(16 * 8);
    for (size_t i = 0; i < initial.size(); ++i)
        initial[i] = uint32_t(i * 0x01020304u);
    // The description is reused for the immutable texture. The render target flag has to go with
    // the change of usage, because the GPU may not write to an immutable resource.
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    D3D11_SUBRESOURCE_DATA data = {initial.data(), 16 * 4, 0};
    ComRef<ID3D11Texture2D> immutable;
    ASSERT_EQ(m_Device->CreateTexture2D(&desc, &data, &immutable.p), S_OK);
    EXPECT_EQ(ReadTexture(immutable.p), initial);

    // A depth target cleared and a view of a depth format on a colour
    // texture refused.
    D3D11_TEXTURE2D_DESC depthDesc = {16, 8, 1, 1, DXGI_FORMAT_D32_FLOAT, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0, 0};
    ComRef<ID3D11Texture2D> depth;
    ASSERT_EQ(m_Device->CreateTexture2D(&depthDesc, nullptr, &depth.p), S_OK);
    ComRef<ID3D11DepthStencilView> dsv;
    ASSERT_EQ(m_Device->CreateDepthStencilView(depth.p, nullptr, &dsv.p), S_OK);
    m_Context->ClearDepthStencilView(dsv.p, D3D11_CLEAR_DEPTH, 0.25f, 0);
    // ReadTexture works for this format too, as a D32_FLOAT texel is four bytes. The integers
    // carry the float's bits unchanged, so one is copied into a float below instead of being
    // converted. 0.25 is exact in binary, which allows the equality test.
    std::vector<uint32_t> depthTexels = ReadTexture(depth.p);
    ASSERT_EQ(depthTexels.size(), 128u);
    float stored = 0;
    std::memcpy(&stored, &depthTexels[5], 4);
    EXPECT_EQ(stored, 0.25f);
    ComRef<ID3D11DepthStencilView> wrong;
    EXPECT_EQ(m_Device->CreateDepthStencilView(target.p, nullptr, &wrong.p), E_INVALIDARG);
}

// Each discard map renames the buffer: the copies recorded before the next
// map read the memory of their own map, although none has run yet.
TEST_F(D3D11LayerTest, DiscardMapsRenameWhileEarlierCopiesStillReadTheOldContents)
{
    constexpr UINT kSlot = 16;
    constexpr UINT kMaps = 1000;
    ComRef<ID3D11Buffer> dynamic;
    MakeBuffer(D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, kSlot, nullptr, dynamic);
    ComRef<ID3D11Buffer> gathered;
    MakeBuffer(D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, kSlot * kMaps, nullptr, gathered);
    ASSERT_NE(dynamic.p, nullptr);
    ASSERT_NE(gathered.p, nullptr);
    // Starting from null makes the first comparison in the loop also check that the first map
    // returned memory.
    void* previous = nullptr;
    for (UINT i = 0; i < kMaps; ++i)
    {
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        ASSERT_EQ(m_Context->Map(dynamic.p, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        // Only neighbouring maps are compared. The layer may hand out an earlier address again
        // once the copies that read it are done.
        ASSERT_NE(mapped.pData, previous) << "map " << i;
        previous = mapped.pData;
        // The values depend on the map's index: map 2 writes 2, 6, 0xfffffffd and 0x5a5a0002. If
        // the maps shared one piece of memory, the slots would end up with a later map's values.
        uint32_t values[4] = {i, i * 3, ~i, 0x5a5a0000u + i};
        std::memcpy(mapped.pData, values, kSlot);
        m_Context->Unmap(dynamic.p, 0);
        // Offsets into a buffer are in bytes, so map 3 lands in bytes 48 to 63. A null source box
        // copies the whole 16 byte buffer.
        m_Context->CopySubresourceRegion(gathered.p, 0, i * kSlot, 0, 0, dynamic.p, 0, nullptr);
    }
    // No overwrite hands out the current memory.
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    ASSERT_EQ(m_Context->Map(dynamic.p, 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &mapped), S_OK);
    EXPECT_EQ(mapped.pData, previous);
    m_Context->Unmap(dynamic.p, 0);

    // Reading back makes the recorded copies run, and only then can a slot show whether its copy
    // saw the contents of its own map.
    std::vector<uint8_t> bytes = ReadBuffer(gathered.p);
    ASSERT_EQ(bytes.size(), size_t(kSlot) * kMaps);
    for (UINT i = 0; i < kMaps; ++i)
    {
        uint32_t values[4];
        std::memcpy(values, &bytes[i * kSlot], kSlot);
        const uint32_t expected[4] = {i, i * 3, ~i, 0x5a5a0000u + i};
        ASSERT_EQ(std::memcmp(values, expected, kSlot), 0) << "slot " << i;
    }
}

// More uploads than the context's upload memory holds: the context submits
// and waits for memory to come back instead of overwriting what a copy
// still has to read.
TEST_F(D3D11LayerTest, UploadsBeyondTheUploadMemoryAllArrive)
{
    // 80 chunks of 1 MiB make 80 MiB of uploads, with no read or explicit flush between them.
    constexpr UINT kChunk = 1u << 20;
    constexpr UINT kChunks = 80;
    ComRef<ID3D11Buffer> buffer;
    MakeBuffer(D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, kChunk * kChunks, nullptr, buffer);
    ASSERT_NE(buffer.p, nullptr);
    for (UINT i = 0; i < kChunks; ++i)
    {
        // The seed wraps at 256, so chunk 20 gets 260 - 256 = 4, but 13 is odd and the 80 seeds
        // stay distinct. A chunk overwritten by another's upload therefore differs. The vector
        // dies at the end of each pass, so UpdateSubresource must have taken its own copy of the
        // bytes before it returns.
        std::vector<uint8_t> chunk = Pattern(kChunk, uint8_t(i * 13));
        D3D11_BOX box = {i * kChunk, 0, 0, (i + 1) * kChunk, 1, 1};
        m_Context->UpdateSubresource(buffer.p, 0, &box, chunk.data(), 0, 0);
    }
    std::vector<uint8_t> bytes = ReadBuffer(buffer.p);
    ASSERT_EQ(bytes.size(), size_t(kChunk) * kChunks);
    // The pattern is generated again from the same seed, so the test does not have to keep a
    // second 80 MiB for the comparison.
    for (UINT i = 0; i < kChunks; ++i)
        ASSERT_EQ(std::memcmp(&bytes[size_t(i) * kChunk], Pattern(kChunk, uint8_t(i * 13)).data(), kChunk), 0) << "chunk " << i;
}

TEST_F(D3D11LayerTest, AStagingMapThatMustNotWaitSaysSoUntilTheGpuIsDone)
{
    const std::vector<uint8_t> bytes = Pattern(256, 9);
    ComRef<ID3D11Buffer> source;
    MakeBuffer(D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 256, bytes.data(), source);
    ComRef<ID3D11Buffer> staging;
    MakeBuffer(D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 256, nullptr, staging);
    // This copy gives the GPU work that involves the staging buffer. Without it the map below
    // would have nothing to wait for and could succeed at once.
    m_Context->CopyResource(staging.p, source.p);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // Still recorded: the map submits it and says the GPU is busy.
    EXPECT_EQ(m_Context->Map(staging.p, 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &mapped), DXGI_ERROR_WAS_STILL_DRAWING);
    EXPECT_EQ(mapped.pData, nullptr);
    HRESULT hr = E_FAIL;
    // Each attempt uses the do-not-wait flag, so the test polls and never blocks inside Map. The
    // attempt that returns S_OK leaves the buffer mapped and its pointer in mapped, which is why
    // no further Map follows and one Unmap is enough.
    ASSERT_TRUE(
        WaitUntil([&] { return (hr = m_Context->Map(staging.p, 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &mapped)) == S_OK; }));
    ASSERT_NE(mapped.pData, nullptr);
    EXPECT_EQ(std::memcmp(mapped.pData, bytes.data(), 256), 0);
    m_Context->Unmap(staging.p, 0);
    // A read of a resource without CPU read access is refused.
    EXPECT_EQ(m_Context->Map(source.p, 0, D3D11_MAP_READ, 0, &mapped), E_INVALIDARG);
}

TEST_F(D3D11LayerTest, DebugNamesAreKeptAsPrivateData)
{
    ComRef<ID3D11Buffer> buffer;
    MakeBuffer(D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 16, nullptr, buffer);
    const char name[] = "RenderTexture-2D-16x8";
    // The size passed leaves out the terminating zero, so 21 bytes are stored and not 22.
    ASSERT_EQ(buffer->SetPrivateData(WKPDID_D3DDebugObjectName, UINT(sizeof(name) - 1), name), S_OK);
    UINT size = 0;
    // A null destination asks only for the size, which lets a caller allocate before fetching the
    // data.
    ASSERT_EQ(buffer->GetPrivateData(WKPDID_D3DDebugObjectName, &size, nullptr), S_OK);
    EXPECT_EQ(size, sizeof(name) - 1);
    // The stored name has no terminator. The zeroed array supplies it, and without that the string
    // comparison would read past the name.
    char stored[64] = {};
    size = sizeof(stored);
    ASSERT_EQ(buffer->GetPrivateData(WKPDID_D3DDebugObjectName, &size, stored), S_OK);
    EXPECT_STREQ(stored, name);
    char small[4];
    // A destination that is too small gets DXGI_ERROR_MORE_DATA, and size changes from the 4
    // offered to the 21 needed.
    size = sizeof(small);
    EXPECT_EQ(buffer->GetPrivateData(WKPDID_D3DDebugObjectName, &size, small), DXGI_ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof(name) - 1);
}

// 1D arrays, 3D textures and cubes keep each subresource's texels through
// initial data, a boxed update and staging copies.
TEST_F(D3D11LayerTest, OneAndThreeDimensionalTexturesAndCubesReadBackEverySubresource)
{
    // Each texel's value spells out its own position: slice 2, row 1, column 3 gives 0xff020103. A
    // texel read from a wrong slice, row or column therefore fails with a value that tells where
    // it came from.
    auto texel = [](UINT slice, UINT y, UINT x) { return 0xff000000u | slice << 16 | y << 8 | x; };
    // A 3D texture of 4 x 3 x 5 with a boxed update of its middle slices.
    std::vector<uint32_t> volume(4 * 3 * 5);
    for (UINT z = 0; z < 5; ++z)
        for (UINT y = 0; y < 3; ++y)
            for (UINT x = 0; x < 4; ++x)
                volume[(z * 3 + y) * 4 + x] = texel(z, y, x);
    D3D11_TEXTURE3D_DESC volumeDesc = {4, 3, 5, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    // The first pitch is the distance between rows, 4 texels of 4 bytes or 16, and the second the
    // distance between depth slices, 3 such rows or 48.
    D3D11_SUBRESOURCE_DATA volumeData = {volume.data(), 4 * 4, 4 * 4 * 3};
    ComRef<ID3D11Texture3D> texture3D;
    ASSERT_EQ(m_Device->CreateTexture3D(&volumeDesc, &volumeData, &texture3D.p), S_OK);
    const uint32_t patch[2][1][2] = {{{0x11111111u, 0x22222222u}}, {{0x33333333u, 0x44444444u}}};
    // Left, top and front come first, then the excluded right, bottom and back: x 1 to 2, y 2, z 2
    // to 3. The patch has one row of two texels per slice, so its row pitch and its slice pitch
    // are both 8 bytes.
    D3D11_BOX box = {1, 2, 2, 3, 3, 4};
    m_Context->UpdateSubresource(texture3D.p, 0, &box, patch, 2 * 4, 2 * 4);
    // The same update is applied to the expected texels, at (z * 3 + y) * 4 + x. For z = 2, y = 2,
    // x = 1 that is index 33, and the next slice lies 12 further on at 45.
    volume[(2 * 3 + 2) * 4 + 1] = 0x11111111u;
    volume[(2 * 3 + 2) * 4 + 2] = 0x22222222u;
    volume[(3 * 3 + 2) * 4 + 1] = 0x33333333u;
    volume[(3 * 3 + 2) * 4 + 2] = 0x44444444u;
    ComRef<ID3D11ShaderResourceView> volumeView;
    EXPECT_EQ(m_Device->CreateShaderResourceView(texture3D.p, nullptr, &volumeView.p), S_OK);
    ComRef<ID3D11Texture3D> staging3D;
    // A fatal failure inside the helper returns only from the helper. The wrapper turns it into a
    // stop of this test, so the map below is not reached with a null staging texture.
    ASSERT_NO_FATAL_FAILURE(CopyToReadableStaging(m_Device.p, m_Context.p, texture3D.p, volumeDesc, staging3D));
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    ASSERT_EQ(m_Context->Map(staging3D.p, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    for (UINT z = 0; z < 5; ++z)
        for (UINT y = 0; y < 3; ++y)
            for (UINT x = 0; x < 4; ++x)
            {
                uint32_t value = 0;
                // Both pitches come from the map and not from the texture's size, because the
                // driver may pad rows as well as slices.
                std::memcpy(&value, static_cast<const uint8_t*>(mapped.pData) + z * mapped.DepthPitch + y * mapped.RowPitch + x * 4, 4);
                ASSERT_EQ(value, volume[(z * 3 + y) * 4 + x]) << x << "," << y << "," << z;
            }
    m_Context->Unmap(staging3D.p, 0);

    // A cube: face 3 copied out of the six.
    std::vector<std::vector<uint32_t>> faces(6, std::vector<uint32_t>(4 * 4));
    // The entries point into the vectors in faces, which therefore must stay alive and unresized
    // until the cube has been created.
    std::vector<D3D11_SUBRESOURCE_DATA> faceData(6);
    for (UINT face = 0; face < 6; ++face)
    {
        for (UINT i = 0; i < 16; ++i)
            faces[face][i] = texel(face, i / 4, i % 4);
        faceData[face] = {faces[face].data(), 4 * 4, 0};
    }
    D3D11_TEXTURE2D_DESC cubeDesc = {4,
                                     4,
                                     1,
                                     6,
                                     DXGI_FORMAT_R8G8B8A8_UNORM,
                                     {1, 0},
                                     D3D11_USAGE_IMMUTABLE,
                                     D3D11_BIND_SHADER_RESOURCE,
                                     0,
                                     D3D11_RESOURCE_MISC_TEXTURECUBE};
    ComRef<ID3D11Texture2D> cube;
    ASSERT_EQ(m_Device->CreateTexture2D(&cubeDesc, faceData.data(), &cube.p), S_OK);
    ComRef<ID3D11ShaderResourceView> cubeView;
    ASSERT_EQ(m_Device->CreateShaderResourceView(cube.p, nullptr, &cubeView.p), S_OK);
    D3D11_SHADER_RESOURCE_VIEW_DESC cubeViewDesc = {};
    cubeView->GetDesc(&cubeViewDesc);
    // The view was made without a description, so the layer has to derive the cube dimension from
    // the texture's misc flag instead of treating it as a plain array of six.
    EXPECT_EQ(cubeViewDesc.ViewDimension, D3D11_SRV_DIMENSION_TEXTURECUBE);
    D3D11_TEXTURE2D_DESC faceDesc = {4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    ComRef<ID3D11Texture2D> face;
    ASSERT_EQ(m_Device->CreateTexture2D(&faceDesc, nullptr, &face.p), S_OK);
    // Subresources are numbered mip + slice * mip levels. With a single level, face 3 is
    // subresource 3.
    m_Context->CopySubresourceRegion(face.p, 0, 0, 0, 0, cube.p, 3, nullptr);
    EXPECT_EQ(ReadTexture(face.p), faces[3]);
    // Six faces or a multiple: a cube of five is refused.
    cubeDesc.ArraySize = 5;
    ComRef<ID3D11Texture2D> notACube;
    EXPECT_EQ(m_Device->CreateTexture2D(&cubeDesc, faceData.data(), &notACube.p), E_INVALIDARG);

    // A 1D array of two slices of 8 texels: slice 1 read back.
    std::vector<uint32_t> lines(16);
    for (UINT i = 0; i < 16; ++i)
        lines[i] = texel(i / 8, 0, i % 8);
    // A 1D texture has neither rows nor depth, so both pitches may be 0. The second entry starts 8
    // texels in, at slice 1.
    const D3D11_SUBRESOURCE_DATA lineData[2] = {{lines.data(), 0, 0}, {lines.data() + 8, 0, 0}};
    D3D11_TEXTURE1D_DESC lineDesc = {8, 1, 2, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    ComRef<ID3D11Texture1D> texture1D;
    ASSERT_EQ(m_Device->CreateTexture1D(&lineDesc, lineData, &texture1D.p), S_OK);
    ComRef<ID3D11Texture1D> staging1D;
    ASSERT_NO_FATAL_FAILURE(CopyToReadableStaging(m_Device.p, m_Context.p, texture1D.p, lineDesc, staging1D));
    // With one mip level, array slice 1 is subresource 1, and Unmap has to name the same one. Its
    // first texel is 0xff010000, whereas slice 0 starts with 0xff000000, so mapping the wrong
    // slice is noticed.
    ASSERT_EQ(m_Context->Map(staging1D.p, 1, D3D11_MAP_READ, 0, &mapped), S_OK);
    EXPECT_EQ(std::memcmp(mapped.pData, lines.data() + 8, 8 * 4), 0);
    m_Context->Unmap(staging1D.p, 1);
}

// The context's bindings keep released objects for its draws, but never the
// device: once the caller's last reference goes the device goes, and with it
// its reference to the adapter, whatever is still bound.
TEST(D3D11LayerLifetime, ADeviceWithBoundViewsOfReleasedResourcesStillGoes)
{
    ComRef<IDXGIAdapter> adapter;
    AcquireLavapipeAdapter(adapter);
    ASSERT_NE(adapter.p, nullptr);
    // COM offers no direct way to read a reference count, but Release returns the count that is
    // left. Pairing it with an AddRef gives the current count and leaves it unchanged.
    auto references = [&] {
        adapter->AddRef();
        return adapter->Release();
    };
    // The count is compared with this starting value and not with a fixed number, since others may
    // hold references to the adapter too.
    const ULONG before = references();
    {
        ComRef<ID3D11Device> device;
        ComRef<ID3D11DeviceContext> context;
        ASSERT_EQ(CreateDevice(adapter.p, {D3D_FEATURE_LEVEL_11_0}, device, nullptr, &context), S_OK);
        // Shows that the device really holds the adapter. Without this the final comparison would
        // pass even if the device had never taken a reference.
        EXPECT_GT(references(), before);
        D3D11_TEXTURE2D_DESC desc = {
            8, 8, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
            0, 0};
        ComRef<ID3D11Texture2D> texture;
        ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &texture.p), S_OK);
        ComRef<ID3D11RenderTargetView> rtv;
        ASSERT_EQ(device->CreateRenderTargetView(texture.p, nullptr, &rtv.p), S_OK);
        ComRef<ID3D11ShaderResourceView> srv;
        ASSERT_EQ(device->CreateShaderResourceView(texture.p, nullptr, &srv.p), S_OK);
        // The views stay bound to the end of the scope on purpose: nothing unbinds them or clears
        // the context's state before the last references go.
        context->OMSetRenderTargets(1, &rtv.p, nullptr);
        context->PSSetShaderResources(0, 1, &srv.p);
        const float colour[4] = {1, 0, 0, 1};
        context->ClearRenderTargetView(rtv.p, colour);
        // A view hands out its resource again after the caller let it go.
        texture.Reset();
        ComRef<ID3D11Resource> again;
        // GetResource adds a reference for the caller, so the resource goes into an empty ComRef
        // that releases it again. A leaked reference here could keep the device alive and spoil
        // the final count.
        rtv->GetResource(&again.p);
        ASSERT_NE(again.p, nullptr);
        D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
        again->GetType(&dimension);
        EXPECT_EQ(dimension, D3D11_RESOURCE_DIMENSION_TEXTURE2D);
    }
    // The locals of the block are destroyed in reverse order, the views and the context before the
    // device. The adapter's count returns to its start only if the device was destroyed as well,
    // so a cycle between the context's bindings and the device would leave it too high.
    EXPECT_EQ(references(), before);
}
