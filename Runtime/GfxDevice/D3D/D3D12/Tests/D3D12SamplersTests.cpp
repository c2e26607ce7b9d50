// The sampler descriptions a key stands for, and the shared, counted
// descriptors of the sampler cache on the software device.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "External/D3D12/TestSupport/D3D12TestLavapipe.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12PipelineState.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Samplers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12VertexDeclarations.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12SamplersOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestArguments.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
// The order differs from D3D12SamplerState::Set: flags come before the bias here and after it
// there.
D3D12SamplerKey Key(uint8_t filter, uint8_t wrap, uint8_t anisotropy, uint8_t flags, float bias = 0.0f)
{
    D3D12SamplerKey key;
    key.mipBias = bias;
    key.filter = filter;
    key.wrap = wrap;
    key.anisotropy = anisotropy;
    key.flags = flags;
    return key;
}

using D3D12SamplerCacheTest = D3D12SamplersOnLavapipeTest;
} // namespace

// Comparison is decided first, then anisotropy, and the filter mode only counts when neither
// applies. Anisotropy takes over from 2 upwards: a point sampler with 2 becomes anisotropic, while
// bilinear and trilinear with 1 keep their own filters.
TEST(D3D12SamplerDesc, FilterFollowsModeAnisotropyAndComparison)
{
    struct Row
    {
        uint8_t filter, anisotropy, flags;
        D3D12_FILTER expected;
    };
    const Row rows[] = {
        {kD3D12SamplerPoint, 0, 0, D3D12_FILTER_MIN_MAG_MIP_POINT},
        {kD3D12SamplerBilinear, 1, 0, D3D12_FILTER_MIN_MAG_LINEAR_MIP_POINT},
        {kD3D12SamplerTrilinear, 1, 0, D3D12_FILTER_MIN_MAG_MIP_LINEAR},
        {kD3D12SamplerPoint, 2, 0, D3D12_FILTER_ANISOTROPIC},
        {kD3D12SamplerTrilinear, 16, kD3D12SamplerTextureFlag, D3D12_FILTER_ANISOTROPIC},
        {kD3D12SamplerPoint, 0, kD3D12SamplerComparison, D3D12_FILTER_COMPARISON_MIN_MAG_MIP_POINT},
        {kD3D12SamplerBilinear, 0, kD3D12SamplerComparison, D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT},
        // Trilinear comparison falls back to the bilinear comparison filter.
        {kD3D12SamplerTrilinear, 0, kD3D12SamplerComparison, D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT},
        // Comparison wins over anisotropy.
        {kD3D12SamplerBilinear, 8, kD3D12SamplerComparison, D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT},
    };
    for (const Row& row : rows)
    {
        D3D12_SAMPLER_DESC desc = BuildD3D12SamplerDesc(Key(row.filter, kD3D12SamplerRepeat, row.anisotropy, row.flags));
        // The casts to int make the values print as numbers, since a stream writes uint8_t as a
        // character.
        EXPECT_EQ(desc.Filter, row.expected) << int(row.filter) << " aniso " << int(row.anisotropy) << " flags " << int(row.flags);
        // The value is passed through unchanged, even where the chosen filter ignores it, as with
        // 0 or with comparison.
        EXPECT_EQ(desc.MaxAnisotropy, row.anisotropy);
    }
}

TEST(D3D12SamplerDesc, AddressLodAndComparisonFields)
{
    D3D12_SAMPLER_DESC clamp = BuildD3D12SamplerDesc(Key(kD3D12SamplerBilinear, kD3D12SamplerClamp, 0, 0, -0.5f));
    EXPECT_EQ(clamp.AddressU, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
    EXPECT_EQ(clamp.AddressV, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
    EXPECT_EQ(clamp.AddressW, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
    EXPECT_EQ(clamp.MipLODBias, -0.5f);
    // Set even though this key asks for no comparison. Only comparison filters use the function,
    // so it has no effect here.
    EXPECT_EQ(clamp.ComparisonFunc, D3D12_COMPARISON_FUNC_LESS);
    // The full float range leaves the mip level unclamped, so the bias is the only LOD setting
    // that varies with the key.
    EXPECT_EQ(clamp.MinLOD, -FLT_MAX);
    EXPECT_EQ(clamp.MaxLOD, FLT_MAX);
    EXPECT_EQ(clamp.BorderColor[0] + clamp.BorderColor[1] + clamp.BorderColor[2] + clamp.BorderColor[3], 0.0f);
    D3D12_SAMPLER_DESC repeat = BuildD3D12SamplerDesc(Key(kD3D12SamplerBilinear, kD3D12SamplerRepeat, 0, 0));
    EXPECT_EQ(repeat.AddressU, D3D12_TEXTURE_ADDRESS_MODE_WRAP);
    EXPECT_EQ(repeat.AddressW, D3D12_TEXTURE_ADDRESS_MODE_WRAP);
}

// A state takes its reference when it fetches the descriptor and gives it back through
// ReleaseDescriptor, by moving to another key or by being destroyed. The cache entry lasts until
// the count reaches zero.
TEST_F(D3D12SamplerCacheTest, EqualSettingsShareOneDescriptorUntilTheLastLetsGo)
{
    const D3D12SamplerKey key = Key(kD3D12SamplerTrilinear, kD3D12SamplerClamp, 4, 0);
    // The cache already holds the default sampler, so sizes are compared with this starting value.
    size_t before = GetSamplerCacheSize();
    {
        // The inner block makes the destructors part of the test. Destroying b drops the last
        // reference, and destroying a, which has already let go, must not drop another.
        D3D12SamplerState a, b;
        a.Set(kD3D12SamplerTrilinear, kD3D12SamplerClamp, 4, 0.0f, 0);
        b.Set(kD3D12SamplerTrilinear, kD3D12SamplerClamp, 4, 0.0f, 0);
        D3D12_CPU_DESCRIPTOR_HANDLE handleA = a.GetDescriptor();
        D3D12_CPU_DESCRIPTOR_HANDLE handleB = b.GetDescriptor();
        EXPECT_NE(handleA.ptr, 0u);
        EXPECT_EQ(handleA.ptr, handleB.ptr);
        EXPECT_EQ(GetSamplerReferenceCount(key), 2u);
        EXPECT_EQ(GetSamplerCacheSize(), before + 1);
        a.ReleaseDescriptor();
        EXPECT_EQ(GetSamplerReferenceCount(key), 1u);
    }
    // A key that is no longer cached reports zero references, so asking for it is allowed.
    EXPECT_EQ(GetSamplerReferenceCount(key), 0u);
    EXPECT_EQ(GetSamplerCacheSize(), before);
}

TEST_F(D3D12SamplerCacheTest, ChangingBackAndForthCreatesOnlyForNewKeys)
{
    // The keeper holds the bilinear key throughout. Without it, moving texture to the point key
    // would drop the last reference, and the later comparison with the old descriptor would prove
    // nothing.
    D3D12SamplerState keeper, texture;
    keeper.Set(kD3D12SamplerBilinear, kD3D12SamplerClamp, 0, 0.0f, 0);
    D3D12_CPU_DESCRIPTOR_HANDLE bilinear = keeper.GetDescriptor();
    size_t cached = GetSamplerCacheSize();

    texture.Set(kD3D12SamplerBilinear, kD3D12SamplerClamp, 0, 0.0f, 0);
    EXPECT_EQ(texture.GetDescriptor().ptr, bilinear.ptr);
    EXPECT_EQ(GetSamplerCacheSize(), cached);
    texture.Set(kD3D12SamplerPoint, kD3D12SamplerClamp, 0, 1.0f, 0);
    D3D12_CPU_DESCRIPTOR_HANDLE point = texture.GetDescriptor();
    EXPECT_NE(point.ptr, bilinear.ptr);
    // The bilinear entry survives because of the keeper, so the new point key makes the cache one
    // larger.
    EXPECT_EQ(GetSamplerCacheSize(), cached + 1);
    texture.Set(kD3D12SamplerBilinear, kD3D12SamplerClamp, 0, 0.0f, 0);
    EXPECT_EQ(texture.GetDescriptor().ptr, bilinear.ptr);
    // The point key's only holder moved on, so it is gone.
    EXPECT_EQ(GetSamplerCacheSize(), cached);
    // One reference from the keeper and one from texture, which has returned to the key.
    EXPECT_EQ(GetSamplerReferenceCount(keeper.GetKey()), 2u);
    // The texture flag is part of the key.
    texture.Set(kD3D12SamplerBilinear, kD3D12SamplerClamp, 0, 0.0f, kD3D12SamplerTextureFlag);
    EXPECT_TRUE(texture.IsDirty());
    EXPECT_NE(texture.GetDescriptor().ptr, bilinear.ptr);
}

// A state is dirty until its descriptor is fetched, and Set makes it dirty again only when the
// resulting key differs from the current one.
TEST_F(D3D12SamplerCacheTest, NewStatesStartDirtyAndSettingTheSameValuesKeepsThemClean)
{
    D3D12SamplerState state;
    EXPECT_TRUE(state.IsDirty());
    // Default settings equal the default sampler's key: same descriptor, one more reference.
    EXPECT_EQ(state.GetDescriptor().ptr, GetDefaultSamplerDescriptor().ptr);
    EXPECT_FALSE(state.IsDirty());
    // These are the values a new state starts with, so the key stays the same.
    state.Set(kD3D12SamplerPoint, kD3D12SamplerRepeat, 0, 0.0f, 0);
    EXPECT_FALSE(state.IsDirty());
    state.Set(kD3D12SamplerPoint, kD3D12SamplerRepeat, 0, 0.25f, 0);
    EXPECT_TRUE(state.IsDirty());
}

TEST_F(D3D12SamplerCacheTest, BuiltinsAndTheDefaultSampler)
{
    struct Row
    {
        uint8_t filter, wrap;
    };
    // The index picks the filter by its low bit and the wrap mode by the next one: 3 is bilinear
    // repeat, 2 is point repeat.
    const Row rows[4] = {{kD3D12SamplerPoint, kD3D12SamplerClamp},
                         {kD3D12SamplerBilinear, kD3D12SamplerClamp},
                         {kD3D12SamplerPoint, kD3D12SamplerRepeat},
                         {kD3D12SamplerBilinear, kD3D12SamplerRepeat}};
    for (int i = 0; i < 4; ++i)
    {
        D3D12SamplerState& builtin = GetBuiltinSampler(i);
        EXPECT_EQ(builtin.GetKey().filter, rows[i].filter) << i;
        EXPECT_EQ(builtin.GetKey().wrap, rows[i].wrap) << i;
        // Builtins have their keys from the start but no descriptor yet. The fetch below creates
        // or shares it.
        EXPECT_TRUE(builtin.IsDirty()) << i;
        EXPECT_NE(builtin.GetDescriptor().ptr, 0u) << i;
    }
    // Point repeat is the default sampler's key.
    EXPECT_EQ(GetBuiltinSampler(2).GetDescriptor().ptr, GetDefaultSamplerDescriptor().ptr);
    // One reference is the default sampler's own and one is builtin 2's. That builtin was fetched
    // twice, in the loop and above, so fetching from a clean state adds no reference.
    EXPECT_EQ(GetSamplerReferenceCount(D3D12SamplerKey()), 2u);
}

// The sampler and input layout lookups are free functions, yet what they return is tied to the
// device: filled while it lives, empty once it is deleted.
TEST(D3D12DeviceCaches, TheDeviceHoldsSamplersAndInputLayoutsForItsLife)
{
    InstallD3D12Modules();
    InstallDXGIModules();
    SetD3DTestArguments({});
    ConsoleCapture console;
    GfxDeviceD3D12* device = static_cast<GfxDeviceD3D12*>(CreateD3D12GfxDevice());
    // Captured so that a failed creation can show what the device printed in the assertion
    // message.
    std::string text = console.Finish();
    ASSERT_NE(device, nullptr) << "lavapipe must be installed (mesa-vulkan-drivers)\n" << text;
    EXPECT_NE(GetDefaultSamplerDescriptor().ptr, 0u);
    EXPECT_EQ(GetBuiltinSampler(1).GetKey().filter, kD3D12SamplerBilinear);
    // Only the default sampler is cached, because the four builtins add entries when first
    // fetched.
    EXPECT_EQ(GetSamplerCacheSize(), 1u);
    // Pipelines take their input layouts from the device's declarations.
    VertexChannelsLayout layout = {};
    layout.channels[0].format = kChannelFormatFloat;
    layout.channels[0].dimension = 3;
    VertexDeclarationD3D12* declaration = CreateVertexDeclarationD3D12(layout);
    D3D12PipelineKey key;
    // The key stores just the pointer, so the declaration has to outlive each use of the key
    // below.
    key.vertexDeclaration = reinterpret_cast<const VertexDeclaration*>(declaration);
    EXPECT_EQ(BuildD3D12GraphicsPipelineDesc(key, {}).InputLayout.NumElements, 8u);
    // The same declaration yields a different input layout per variant: 8 elements with the
    // variant bits at 0, 10 with them at 4.
    key.flags = 4u << kD3D12KeyVariantShift;
    EXPECT_EQ(BuildD3D12GraphicsPipelineDesc(key, {}).InputLayout.NumElements, 10u);
    // The device goes first on purpose. The declaration is still allocated, so the key's pointer
    // stays valid for the next check.
    VELKA_DELETE(device, kMemGfxDevice);
    // With the device gone, the lookup gives an empty layout instead of elements from a destroyed
    // cache.
    EXPECT_EQ(BuildD3D12GraphicsPipelineDesc(key, {}).InputLayout.NumElements, 0u);
    // Deleting the device does not free the declaration, so the test does it, after the last use
    // of the key.
    VELKA_DELETE(declaration, kMemGfxDevice);
    EXPECT_EQ(GetDefaultSamplerDescriptor().ptr, 0u);
    EXPECT_EQ(GetSamplerCacheSize(), 0u);
}
