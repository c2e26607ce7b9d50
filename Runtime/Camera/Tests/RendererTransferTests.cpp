#include "Runtime/Camera/Fixtures/RendererFixtures.h"
#include "Runtime/Camera/TestSupport/RendererTestSupport.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/StoredFieldLayout.h"

namespace
{
// A renderer outside any game object, so a read cannot re-link an owner.
TestRenderer* LooseRenderer()
{
    auto* r = static_cast<TestRenderer*>(Object::Produce(CLASS_ID(MeshRenderer), 0, kMemBaseObject, kObjectCreationLocked));
    r->Reset();
    return r;
}

std::vector<int> MaterialIDs(const Renderer& r)
{
    std::vector<int> ids;
    for (const PPtr<Velka::Material>& m : r.GetMaterialArray())
        ids.push_back(m.GetInstanceID());
    return ids;
}

void ExpectSameFields(const Renderer& a, const Renderer& b)
{
    EXPECT_EQ(a.GetEnabled(), b.GetEnabled());
    EXPECT_EQ(a.GetShadowCastingMode(), b.GetShadowCastingMode());
    EXPECT_EQ(a.GetReceiveShadows(), b.GetReceiveShadows());
    EXPECT_EQ(a.GetLightmapIndices().packed, b.GetLightmapIndices().packed);
    for (LightmapType type : {kStaticLightmap, kDynamicLightmap})
    {
        EXPECT_EQ(a.GetLightmapST(type).x, b.GetLightmapST(type).x);
        EXPECT_EQ(a.GetLightmapST(type).w, b.GetLightmapST(type).w);
    }
    EXPECT_EQ(MaterialIDs(a), MaterialIDs(b));
    EXPECT_EQ(std::vector<uint32_t>(a.GetSubsetIndices().begin(), a.GetSubsetIndices().end()),
              std::vector<uint32_t>(b.GetSubsetIndices().begin(), b.GetSubsetIndices().end()));
    EXPECT_EQ(a.GetStaticBatchRoot().GetInstanceID(), b.GetStaticBatchRoot().GetInstanceID());
    EXPECT_EQ(a.GetProbeAnchor().GetInstanceID(), b.GetProbeAnchor().GetInstanceID());
    EXPECT_EQ(a.GetReflectionProbeUsage(), b.GetReflectionProbeUsage());
    EXPECT_EQ(a.GetSortingLayerID(), b.GetSortingLayerID());
    EXPECT_EQ(a.GetSortingOrder(), b.GetSortingOrder());
}
} // namespace

TEST_F(RendererTest, TransferRoundTripsInBothByteOrdersWithAndWithoutTypeTrees)
{
    const struct
    {
        int storedMode;
        int readMode;
    } modes[] = {{kLightProbeUsageBlendProbes, 1}, {kLightProbeUsageUseProxy, 0}, {kLightProbeUsageOff, 0}};
    for (bool swap : {false, true})
        for (bool trees : {false, true})
            for (const auto& mode : modes)
            {
                SCOPED_TRACE(std::to_string(swap) + " " + std::to_string(trees) + " " + std::to_string(mode.storedMode));
                TestRenderer* source = LooseRenderer();
                FillFixtureRenderer(*source, 7);
                source->SetLightProbeMode(mode.storedMode);
                SerializedFixture fixture;
                MakeFixture(*source, fixture, swap);
                TestRenderer* target = LooseRenderer();
                if (trees)
                    SafeReadFixture(*target, fixture);
                else
                    ReadFromBytes(*target, fixture.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
                ExpectSameFields(*source, *target);
                EXPECT_EQ(target->GetLightProbeMode(), mode.readMode);
                // Writing back changes nothing but the probe mode.
                SerializedFixture again;
                MakeFixture(*target, again, swap);
                EXPECT_EQ(again.data, fixture.data);
                DestroySingleObject(source);
                DestroySingleObject(target);
            }
}

TEST_F(RendererTest, TheStoredLayoutNamesTypesAndFlagsEachField)
{
    TestRenderer* r = LooseRenderer();
    SerializedFixture fixture;
    MakeFixture(*r, fixture);
    const StoredFieldRow rows[] = {
        {"m_GameObject", "PPtr<GameObject>", 0x10041, false},
        {"m_Enabled", "bool", 1, true},
        {"m_CastShadows", "UInt8", 0, false},
        {"m_ReceiveShadows", "bool", 0, true},
        {"m_LightmapIndex", "UInt16", 0x800001, false},
        {"m_LightmapIndexDynamic", "UInt16", 0x800001, false},
        {"m_LightmapTilingOffset", "Vector4f", 0x800001, false},
        {"m_LightmapTilingOffsetDynamic", "Vector4f", 0x800001, false},
        {"m_Materials", "vector", 0, false},
        {"m_SubsetIndices", "vector", 1, false},
        {"m_StaticBatchRoot", "PPtr<Transform>", 1, false},
        {"m_UseLightProbes", "bool", 0, true},
        {"m_ReflectionProbeUsage", "int", 0, false},
        {"m_ProbeAnchor", "PPtr<Transform>", 0, true},
        {"m_SortingLayerID", "int", 1, false},
        {"m_SortingOrder", "SInt16", 1, true},
    };
    ExpectStoredFields(fixture.tree, rows);
    DestroySingleObject(r);
}
