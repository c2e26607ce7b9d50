// Root-signature keys, their derivation into descriptor tables, and the
// device's cache on the software device. Without a working Vulkan driver the
// cache tests fail; they never skip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "External/D3D12/D3D12.h"
#include "External/D3D12/TestSupport/D3D12TestLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12RootSignature.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
// Base register and register space have no field here because the derivation test expects 0 for
// both in every range.
struct ExpectedRange
{
    D3D12_DESCRIPTOR_RANGE_TYPE type;
    UINT count;
    // Counted in descriptors from the start of the table. A CBV range behind 3 SRVs expects 3,
    // while sampler and UAV ranges expect the append constant instead of a number.
    UINT offset;
};
// The parameter type is not stored, since each derived parameter must be a descriptor table. The
// ranges are compared by position, so SRVs have to be listed before CBVs.
struct ExpectedParameter
{
    D3D12_SHADER_VISIBILITY visibility;
    std::vector<ExpectedRange> ranges;
};

// Each vector is indexed by stage in the order vertex, pixel, geometry, hull, domain. Shorter
// vectors leave the later stages at zero, so {0, 3} means three for the pixel stage only. The
// loops do no bounds check, so pass five entries at most.
D3D12RootSignatureKey MakeKey(std::vector<int> srvs, std::vector<int> cbvs, std::vector<int> samplers, int uavs, bool compute)
{
    D3D12RootSignatureKey key = {};
    for (size_t i = 0; i < srvs.size(); ++i)
        key.srvCount[i] = static_cast<uint8_t>(srvs[i]);
    for (size_t i = 0; i < cbvs.size(); ++i)
        key.cbvCount[i] = static_cast<uint8_t>(cbvs[i]);
    for (size_t i = 0; i < samplers.size(); ++i)
        key.samplerCount[i] = static_cast<uint8_t>(samplers[i]);
    // The UAV count and the compute flag share one byte, so a count must stay below the compute
    // bit. The largest one used in these tests is 127.
    key.uavCountAndCompute = static_cast<uint8_t>(uavs | (compute ? D3D12RootSignatureKey::kComputeBit : 0));
    return key;
}

// Both serializers below are plain functions with no state of their own, so their calls are
// counted in this global.
int g_SerializeCalls = 0;
// Forwards to the real serializer, so the cache still gets usable root signatures while the count
// shows how often it had to build one.
HRESULT CountingSerialize(const D3D12_ROOT_SIGNATURE_DESC* desc, D3D_ROOT_SIGNATURE_VERSION version, ID3DBlob** blob, ID3DBlob** errors)
{
    ++g_SerializeCalls;
    return D3D12LayerSerializeRootSignature(desc, version, blob, errors);
}
// Fails every call with E_INVALIDARG, which is the 0x80070057 in the message the failure test
// expects.
HRESULT RefusingSerialize(const D3D12_ROOT_SIGNATURE_DESC*, D3D_ROOT_SIGNATURE_VERSION, ID3DBlob** blob, ID3DBlob** errors)
{
    ++g_SerializeCalls;
    *blob = nullptr;
    // The error blob is an optional output in this signature, so a caller may pass null for it.
    if (errors != nullptr)
        *errors = nullptr;
    return E_INVALIDARG;
}

// Each test makes its own cache as a local in the test body, so the cache is destroyed before
// TearDown releases the device it was built on.
class D3D12RootSignatureCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter outlives a single test, and the tests compare it with absolute values such
        // as 2 and 1.
        g_SerializeCalls = 0;
        CreateLavapipeTestDevice(D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, reinterpret_cast<void**>(&m_Device));
        // A fatal failure here keeps the test body from running, but TearDown still runs, which is
        // why it checks for null.
        ASSERT_NE(m_Device, nullptr) << "lavapipe must be installed (mesa-vulkan-drivers)";
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
            m_Device->Release();
    }
    ID3D12Device* m_Device = nullptr;
};
} // namespace

TEST(D3D12RootSignatureKey, ComparesAsSixteenBytesWhereTheFirstDifferingByteDecides)
{
    const D3D12RootSignatureKey zero = {};
    const D3D12RootSignatureKey highVertexSrvs = MakeKey({200}, {}, {}, 0, false);
    const D3D12RootSignatureKey oneUav = MakeKey({}, {}, {}, 1, false);
    const D3D12RootSignatureKey compute = MakeKey({}, {}, {}, 0, true);
    const D3D12RootSignatureKey lowVertexSrvsAndCompute = MakeKey({1}, {}, {}, 5, true);

    EXPECT_TRUE(zero < oneUav);
    EXPECT_TRUE(oneUav < compute);
    EXPECT_TRUE(compute < lowVertexSrvsAndCompute);
    // The smaller key has the larger UAV byte (5 plus the compute bit, against 0), yet it sorts
    // first because 1 against 200 in the vertex SRV count decides earlier. The 200 also requires
    // unsigned bytes: read as signed it would be -56 and sort below 1.
    EXPECT_TRUE(lowVertexSrvsAndCompute < highVertexSrvs);
    EXPECT_FALSE(highVertexSrvs < lowVertexSrvsAndCompute);
    EXPECT_FALSE(zero == compute);
    // The compute bit must be masked out of the count, otherwise a compute key without UAVs would
    // report some.
    EXPECT_EQ(compute.GetUavCount(), 0);
    EXPECT_TRUE(compute.IsCompute());
    EXPECT_EQ(lowVertexSrvsAndCompute.GetUavCount(), 5);
    EXPECT_FALSE(oneUav.IsCompute());
}

// Parameters are numbered stage by stage, the SRV/CBV table before the sampler table, and the UAV
// table comes last. A stage without descriptors of a kind gets no table and uses up no index.
TEST(D3D12RootSignatureDerivation, KeysGiveTheirTablesVisibilitiesAndIndices)
{
    const UINT append = D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND;
    const uint8_t x = kD3D12NoRootParameter;
    struct Case
    {
        const char* name;
        D3D12RootSignatureKey key;
        std::vector<ExpectedParameter> parameters;
        std::vector<uint8_t> srvCbvIndex;
        std::vector<uint8_t> samplerIndex;
        uint8_t uavIndex;
    };
    // In the pixel row, 3 SRVs sit at offset 0 and 2 CBVs follow at offset 3 in table 0, and the
    // sampler gets table 1. In the compute row the CBVs start at 4, behind 4 SRVs, and the UAVs
    // get table 2.
    const Case cases[] = {
        {"all zero", MakeKey({}, {}, {}, 0, false), {}, {x, x, x, x, x}, {x, x, x, x, x}, x},
        {"pixel only: 3 SRVs, 2 CBVs, 1 sampler",
         MakeKey({0, 3}, {0, 2}, {0, 1}, 0, false),
         {{D3D12_SHADER_VISIBILITY_PIXEL, {{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 3, 0}, {D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 2, 3}}},
          {D3D12_SHADER_VISIBILITY_PIXEL, {{D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1, append}}}},
         {x, 0, x, x, x},
         {x, 1, x, x, x},
         x},
        {"constant buffers only start their range at offset 0",
         MakeKey({}, {1, 0, 0, 0, 4}, {}, 0, false),
         {{D3D12_SHADER_VISIBILITY_VERTEX, {{D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 1, 0}}},
          {D3D12_SHADER_VISIBILITY_DOMAIN, {{D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 4, 0}}}},
         {0, x, x, x, 1},
         {x, x, x, x, x},
         x},
        {"a sampler table without resources, and every stage's own visibility",
         MakeKey({0, 0, 2, 1}, {}, {0, 0, 0, 0, 3}, 0, false),
         {{D3D12_SHADER_VISIBILITY_GEOMETRY, {{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 2, 0}}},
          {D3D12_SHADER_VISIBILITY_HULL, {{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0}}},
          {D3D12_SHADER_VISIBILITY_DOMAIN, {{D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 3, append}}}},
         {x, x, 0, 1, x},
         {x, x, x, x, 2},
         x},
        {"graphics UAVs: one last table visible to all",
         MakeKey({1, 1}, {}, {}, 2, false),
         {{D3D12_SHADER_VISIBILITY_VERTEX, {{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0}}},
          {D3D12_SHADER_VISIBILITY_PIXEL, {{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0}}},
          {D3D12_SHADER_VISIBILITY_ALL, {{D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 2, append}}}},
         {0, 1, x, x, x},
         {x, x, x, x, x},
         2},
        {"compute: every parameter visible to all",
         MakeKey({4}, {2}, {1}, 3, true),
         {{D3D12_SHADER_VISIBILITY_ALL, {{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 4, 0}, {D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 2, 4}}},
          {D3D12_SHADER_VISIBILITY_ALL, {{D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1, append}}},
          {D3D12_SHADER_VISIBILITY_ALL, {{D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 3, append}}}},
         {0, x, x, x, x},
         {1, x, x, x, x},
         2},
        {"the largest counts fit the fixed arrays",
         MakeKey({255, 255, 255, 255, 255}, {255, 255, 255, 255, 255}, {255, 255, 255, 255, 255}, 127, false),
         {},
         {0, 2, 4, 6, 8},
         {1, 3, 5, 7, 9},
         10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        D3D12RootSignatureDescription out;
        DeriveD3D12RootSignature(c.key, out);
        // Expected for compute keys as well, so the flag does not depend on the compute bit.
        EXPECT_EQ(out.desc.Flags, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
        EXPECT_EQ(out.desc.NumStaticSamplers, 0u);
        EXPECT_EQ(std::vector<uint8_t>(out.srvCbvIndex, out.srvCbvIndex + 5), c.srvCbvIndex);
        EXPECT_EQ(std::vector<uint8_t>(out.samplerIndex, out.samplerIndex + 5), c.samplerIndex);
        EXPECT_EQ(out.uavIndex, c.uavIndex);
        // Only the row with the largest counts has a UAV index but no listed parameters. Its
        // tables are checked by number alone: 5 stages with 2 tables each plus the UAV table make
        // 11. The all-zero row goes on and must have 0.
        if (c.parameters.empty() && c.uavIndex != x)
        {
            EXPECT_EQ(out.desc.NumParameters, 11u);
            continue;
        }
        // Fatal because the loop below indexes the derived array by the expected size. It ends the
        // whole test, so later rows are not checked either.
        ASSERT_EQ(out.desc.NumParameters, c.parameters.size());
        for (size_t p = 0; p < c.parameters.size(); ++p)
        {
            SCOPED_TRACE(p);
            const D3D12_ROOT_PARAMETER& parameter = out.desc.pParameters[p];
            EXPECT_EQ(parameter.ParameterType, D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE);
            EXPECT_EQ(parameter.ShaderVisibility, c.parameters[p].visibility);
            ASSERT_EQ(parameter.DescriptorTable.NumDescriptorRanges, c.parameters[p].ranges.size());
            for (size_t r = 0; r < c.parameters[p].ranges.size(); ++r)
            {
                const D3D12_DESCRIPTOR_RANGE& range = parameter.DescriptorTable.pDescriptorRanges[r];
                EXPECT_EQ(range.RangeType, c.parameters[p].ranges[r].type);
                EXPECT_EQ(range.NumDescriptors, c.parameters[p].ranges[r].count);
                EXPECT_EQ(range.OffsetInDescriptorsFromTableStart, c.parameters[p].ranges[r].offset);
                // SRVs, CBVs, samplers and UAVs have separate register classes, so ranges can all
                // begin at register 0 without overlapping.
                EXPECT_EQ(range.BaseShaderRegister, 0u);
                EXPECT_EQ(range.RegisterSpace, 0u);
            }
        }
    }
}

TEST_F(D3D12RootSignatureCacheTest, AKeyIsCreatedOnceAndKeysDifferingOnlyInTheComputeBitAreTwo)
{
    D3D12RootSignatureCache cache(m_Device, CountingSerialize);
    const D3D12RootSignatureKey graphics = MakeKey({2}, {1}, {1}, 1, false);
    const D3D12RootSignatureKey compute = MakeKey({2}, {1}, {1}, 1, true);

    // The references are kept across later calls, which works only while the cache never moves a
    // record.
    const D3D12RootSignature& first = cache.GetOrCreate(graphics);
    const D3D12RootSignature& again = cache.GetOrCreate(graphics);
    const D3D12RootSignature& dispatch = cache.GetOrCreate(compute);

    EXPECT_EQ(&first, &again);
    EXPECT_NE(&first, &dispatch);
    ASSERT_NE(first.rootSignature, nullptr);
    ASSERT_NE(dispatch.rootSignature, nullptr);
    // The counts are equal, but the compute bit turns vertex visibility into visibility for all
    // stages, so the two cannot share a root signature.
    EXPECT_NE(first.rootSignature, dispatch.rootSignature);
    EXPECT_TRUE(first.key == graphics);
    EXPECT_TRUE(dispatch.key == compute);
    EXPECT_EQ(first.srvCbvIndex[0], 0);
    EXPECT_EQ(first.samplerIndex[0], 1);
    EXPECT_EQ(first.uavIndex, 2);
    // Three lookups but two distinct keys: the repeated one must not reach the serializer.
    EXPECT_EQ(g_SerializeCalls, 2);
    EXPECT_EQ(cache.GetCount(), 2u);

    // Records stay where they are while others are added.
    for (int i = 1; i <= 20; ++i)
        cache.GetOrCreate(MakeKey({}, {i}, {}, 0, false));
    // Had the 20 additions moved the records, this address would differ and the earlier references
    // would dangle. The count is 2 plus 20.
    EXPECT_EQ(&cache.GetOrCreate(graphics), &first);
    EXPECT_EQ(cache.GetCount(), 22u);

    // Nothing reads the earlier references after this point, because their records leave the cache
    // here.
    cache.Clear();
    EXPECT_EQ(cache.GetCount(), 0u);
}

// A key without descriptors still gets a real root signature, so a null one in a record can stand
// for failure.
TEST_F(D3D12RootSignatureCacheTest, TheAllZeroKeyMakesARootSignatureWithNoParameters)
{
    D3D12RootSignatureCache cache(m_Device, CountingSerialize);
    const D3D12RootSignature& empty = cache.GetOrCreate(D3D12RootSignatureKey{});
    EXPECT_NE(empty.rootSignature, nullptr);
    for (int stage = 0; stage < kD3D12KeyStageCount; ++stage)
    {
        EXPECT_EQ(empty.srvCbvIndex[stage], kD3D12NoRootParameter);
        EXPECT_EQ(empty.samplerIndex[stage], kD3D12NoRootParameter);
    }
    EXPECT_EQ(empty.uavIndex, kD3D12NoRootParameter);
}

TEST_F(D3D12RootSignatureCacheTest, ASerialisationFailureIsPrintedOnceAndKeptAsANullRootSignature)
{
    D3D12RootSignatureCache cache(m_Device, RefusingSerialize);
    const D3D12RootSignatureKey key = MakeKey({0, 1}, {}, {}, 0, false);
    ConsoleCapture console;
    const D3D12RootSignature& record = cache.GetOrCreate(key);
    const D3D12RootSignature& again = cache.GetOrCreate(key);
    // Two lookups, one line of output: the second finds the failed record and neither tries again
    // nor prints again.
    EXPECT_EQ(console.Finish(), "d3d12: failed to serialize a root signature [0x80070057]\n");
    EXPECT_EQ(record.rootSignature, nullptr);
    EXPECT_EQ(&record, &again);
    // The table indices are filled in even though creation failed, so a caller has to check the
    // root signature itself and not the indices.
    EXPECT_EQ(record.srvCbvIndex[1], 0);
    EXPECT_EQ(g_SerializeCalls, 1);
}
