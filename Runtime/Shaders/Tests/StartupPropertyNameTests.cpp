// Static name objects of the engine's files, queued during static
// construction and interned by the registry's init callback. The objects
// below stand for those of every owner, in the owners' static order; a range
// "_Splat#4" is an array of four objects "_Splat0" ... "_Splat3", whose texts
// are made in a temporary buffer, as a generated name would be.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "TestSupport/ChildProcess.h"

namespace
{
// Names repeat between owners on purpose: objects with the same text must end up with one number.
// Entries follow the order in which they are queued, and the test relies on that order for array
// elements.
const struct
{
    const char* owner;
    std::vector<const char*> names;
} kStartupNameOwners[] = {
    {"legacy GUI textures", {"_MainTex"}},
    {"deferred shading render loop",
     {"_LightPos", "_LightDir", "_LightColor", "_LightTexture0", "_LightBuffer", "_LightAsQuad", "_StencilNonBackground",
      "_ShadowMapTexture", "_CameraDepthTexture", "_CameraNormalsTexture", "_CameraReflectionsTexture", "_CameraGBufferTexture#4",
      "_SrcBlend", "_DstBlend"}},
    {"deferred lighting, second file", {"_LightTexture0", "_ShadowMapTexture"}},
    {"deferred lighting, third file",
     {"_LightPos", "_LightDir", "_LightColor", "_LightTexture0", "_LightBuffer", "_LightAsQuad", "_ShadowMapTexture"}},
    {"camera", {"_CameraDepthTexture", "_CameraDepthNormalsTexture", "_Reflection"}},
    {"cubemap blending and filtering", {"_MainTex", "_Texel", "_Level", "_Scale", "_Radius", "_TexA", "_TexB", "_value"}},
    {"lens flares", {"_FlareTexture"}},
    {"image filters and blit", {"_MainTex"}},
    {"lights", {"_LightTexture0"}},
    {"render manager", {"velka_Lightmap_HDR", "velka_DynamicLightmap_HDR"}},
    {"render settings", {"_LightTextureB0", "_HaloFalloff"}},
    {"shadows", {"_ShadowMapTexture", "_ShadowProjectionParams"}},
    {"tree wind",
     {"_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch", "_ST_WindBranchTwitch", "_ST_WindBranchWhip", "_ST_WindBranchAnchor",
      "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble", "_ST_WindLeaf1Twitch",
      "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple", "_ST_WindAnimation", "_WindEnabled"}},
    {"sprite renderer", {"_MainTex", "_AlphaTex", "_AlphaSplitEnabled", "_MainTex_TexelSize"}},
    {"billboard batching",
     {"_MainTex", "_BumpMap", "_Cutoff", "_Shininess", "_BillboardTangent", "_BillboardNormal", "_CameraXZAngle", "_TreeInfo#4",
      "_TreeSize#4", "_ImageTexCoords#32"}},
    {"renderer base", {"_EmissionColor"}},
    {"screen blit", {"_MainTex"}},
    {"shader passes", {"_GrabTexture"}},
    {"GI meta pass", {"velka_OneOverOutputBoost", "velka_MaxOutputValue", "velka_UseLinearSpace"}},
    {"terrain details", {"_MainTex", "_Cutoff"}},
    {"terrain detail rendering",
     {"_MainTex", "_maxDistanceSqr", "_CameraPosition", "_WaveAndDistance", "_WavingTint", "_CameraRight", "_CameraUp"}},
    {"terrain splat materials",
     {"_Control", "_SpecColor", "_Shininess", "_Smoothness", "_SpecularTex", "_MetallicTex", "_Splat#4", "_Normal#4", "_Specular#4",
      "_Metallic#4", "_Smoothness#4", "_MainTex"}},
    {"tree component", {"_Wind", "_WindQuality"}},
    {"terrain trees", {"_WindQuality"}},
    {"tree rendering", {"_TerrainTreeLightDirections#4", "_TerrainTreeLightColors#4"}},
    {"UI canvas renderer", {"_MainTex", "_TextureSampleAdd", "_UseClipRect", "_ClipRect"}},
    {"VR", {"_MainTex"}},
};
// Counts objects, not table entries: "_Splat#4" counts as four. It has to match the expanded
// table, because g_StaticNameObjects takes its size from it and the set-up writes one element per
// name. A change to the table needs a change here and in the distinct count at the end of the
// test.
constexpr int kEngineNameCount = 173;
// Enough queued beyond the engine's own to pass 500 entries.
constexpr int kExtraNameCount = 340;

// What the test expects of the object at the same index in g_StaticNameObjects; the two lists are
// filled in step.
struct StaticName
{
    const char* owner;
    std::string text;
    int arrayStart; // first element of its array, -1 outside one
};

std::vector<StaticName>& StaticNames()
{
    // Built on the first call, so the list exists whenever a static constructor asks for it.
    static std::vector<StaticName> s_Names;
    return s_Names;
}

// Defined before g_StaticNameSetUp: within one source file, static objects are constructed in
// order of definition, so these are ready when the set-up calls Init on them.
Corvex::FastPropertyName g_StaticNameObjects[kEngineNameCount + kExtraNameCount];

// The static step of every object, in order.
struct StaticNameSetUp
{
    StaticNameSetUp()
    {
        int next = 0;
        char buffer[64];
        for (const auto& owner : kStartupNameOwners)
            for (const char* name : owner.names)
            {
                // Splits a range at the '#': "_Splat#4" gives prefix "_Splat" and count 4, and the
                // loop below makes "_Splat0" to "_Splat3". A name without '#' is queued as it
                // stands.
                const char* hash = std::strchr(name, '#');
                if (hash == nullptr)
                {
                    StaticNames().push_back({owner.owner, name, -1});
                    g_StaticNameObjects[next++].Init(name);
                    continue;
                }
                const std::string prefix(name, hash);
                const int count = std::atoi(hash + 1);
                // Kept for the whole range, so each element knows where its array begins and the
                // test can tell the first element from the rest.
                const int start = next;
                for (int i = 0; i < count; ++i)
                {
                    std::snprintf(buffer, sizeof(buffer), "%s%d", prefix.c_str(), i);
                    StaticNames().push_back({owner.owner, buffer, start});
                    g_StaticNameObjects[next].index = -1;
                    g_StaticNameObjects[next++].Init(buffer);
                    // Init must have copied the text by the time it returns. If the queue held on
                    // to the pointer, the name comparison after the init callbacks would find
                    // question marks.
                    std::memset(buffer, '?', sizeof(buffer) - 1); // the queue must not see this
                }
            }
        for (int i = 0; i < kExtraNameCount; ++i)
        {
            // This string lives for one pass of the loop, so these names also depend on the queue
            // keeping its own copy.
            const std::string text = "_Pending" + std::to_string(i);
            StaticNames().push_back({"extra", text, -1});
            g_StaticNameObjects[next++].Init(text.c_str());
        }
        m_Count = next;
    }
    int m_Count = 0;
};
// Its constructor queues the names before main runs, which is the situation under test.
StaticNameSetUp g_StaticNameSetUp;
} // namespace

// The checks need a process in which the init callbacks have not run yet, so the test starts
// itself again in a child process and does the real work there.
TEST(StartupPropertyNames, StaticNamesWaitForTheInitCallbackThenShareOneNumberPerText)
{
    ASSERT_EQ(g_StaticNameSetUp.m_Count, kEngineNameCount + kExtraNameCount);
    ASSERT_EQ(StaticNames().size(), static_cast<size_t>(g_StaticNameSetUp.m_Count));
    if (!IsInNewTestProcess())
    {
        // The filter string has to equal this test's suite and name; after a rename it would no
        // longer select this test in the child.
        EXPECT_EQ(RunTestInNewProcess("StartupPropertyNames.StaticNamesWaitForTheInitCallbackThenShareOneNumberPerText").exitStatus,
                  kNewTestProcessPassed);
        return;
    }

    ASSERT_FALSE(Corvex::PropertyNamesInitialized());
    // Until the registry is initialized, a queued object keeps index -1, its mark for "no number
    // yet".
    for (int i = 0; i < g_StaticNameSetUp.m_Count; ++i)
        ASSERT_EQ(g_StaticNameObjects[i].index, -1) << StaticNames()[static_cast<size_t>(i)].text;
    EXPECT_EQ(kSLPropGrabTexture.index, -1);
    EXPECT_EQ(gDefaultPassContext.instance, nullptr);
    // Ours and the library's own ("_GrabTexture" of the shader passes).
    EXPECT_GE(Corvex::GetDeferredPropertyNameCount(), kEngineNameCount + kExtraNameCount + 1);

    // Interns the queued names and writes the numbers back into the waiting objects, which leaves
    // the queue empty.
    RunInitCallbacks();

    ASSERT_TRUE(Corvex::PropertyNamesInitialized());
    EXPECT_EQ(Corvex::GetDeferredPropertyNameCount(), 0);
    EXPECT_NE(gDefaultPassContext.instance, nullptr) << "the pass context's holder is made by its init callback";
    // The two maps together check that text and number match one to one: equal texts share a
    // number, and different texts never do.
    std::map<std::string, int32_t> byText;
    std::map<int32_t, std::string> byNumber;
    for (int i = 0; i < g_StaticNameSetUp.m_Count; ++i)
    {
        const StaticName& name = StaticNames()[static_cast<size_t>(i)];
        const int32_t number = g_StaticNameObjects[i].index;
        ASSERT_NE(number, -1) << name.owner << ": " << name.text;
        EXPECT_STREQ(g_StaticNameObjects[i].GetName(), name.text.c_str()) << name.owner;
        EXPECT_EQ(Corvex::PropertyNameToIndex(name.text.c_str()), number) << name.owner << ": " << name.text;
        // emplace does not replace an existing entry, so for a repeated text it returns the number
        // of the first object. "_MainTex" is queued by eleven owners: the first fills the entry,
        // the other ten are compared with it.
        const auto [at, added] = byText.emplace(name.text, number);
        EXPECT_EQ(at->second, number) << name.owner << ": " << name.text << " differs from another object of the same text";
        const auto [back, fresh] = byNumber.emplace(number, name.text);
        EXPECT_EQ(back->second, name.text) << "two texts share " << number;
        // Leaves out element 0, so the object at i - 1 belongs to the same array. Only these texts
        // are checked for consecutive numbers, and no other owner in the table uses them.
        if (name.arrayStart >= 0 && i > name.arrayStart && name.text.rfind("_ImageTexCoords", 0) == 0)
        {
            EXPECT_EQ(number, g_StaticNameObjects[i - 1].index + 1) << name.text << ": all new, so in element order";
        }
    }
    // 173 objects less 25 repeats, ten of them "_MainTex", give 148 texts. With the 340 extra
    // names the map holds 488.
    EXPECT_EQ(byText.size(), 148u + kExtraNameCount) << "distinct texts of the engine's objects plus the extra ones";
    // Comes after the size check because operator[] would insert a missing text and change the
    // count.
    EXPECT_EQ(kSLPropGrabTexture.index, byText["_GrabTexture"]);

    // Interned at once from now on.
    Corvex::FastPropertyName late;
    late.Init("_LateName");
    EXPECT_EQ(Corvex::GetDeferredPropertyNameCount(), 0);
    // The map is sorted by number, so its last key is the highest one given out; a new text takes
    // the next.
    EXPECT_EQ(late.index, static_cast<int32_t>(byNumber.rbegin()->first + 1));
    RunCleanupCallbacks();
    EXPECT_FALSE(Corvex::PropertyNamesInitialized());
    EXPECT_EQ(gDefaultPassContext.instance, nullptr);
    // Reached in the child alone, as the parent has returned above.
    FinishNewTestProcess();
}
