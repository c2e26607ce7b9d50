// Tests of shadow-map rendering on the recording device: the call tables of
// a directional light (one and four cascades), a point light and a spot
// light, the caster sort and draw state, the light events, and a texture
// that cannot be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoopShared.h"
#include "Runtime/Camera/RendererCullData.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/Shadows/ShadowMapRender.h"
#include "Runtime/Camera/TestSupport/CommandBufferTestSupport.h"
#include "Runtime/Camera/TestSupport/RenderLoopTestSupport.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Hand-filled shadow job data goes through the real map renderer into a recording device, and the
// logged calls are compared with expected tables. The fixture builds casters, their passes and the
// light into one ShadowMapJobData, and Render clears the log before it starts. Casters and the
// light-event double have no link to the fixture, so they reach the log through this shared
// pointer. It is valid only between SetUp and TearDown, so no draw may run outside them. A test
// that gets a map back owns it until it releases it to the buffer pool.
ShaderTest::ShaderTestDevice* g_ShadowDevice = nullptr;

// A caster that logs its draws with the state it draws under: the shadow
// bias vector, the global depth bias and the forced cull mode.
class RecordingCaster : public BaseRenderer
{
public:
    // Each material stands for one subset, so the list's length is also the material count
    // reported. The type goes to the base class because it decides whether a caster gets the
    // normal bias.
    RecordingCaster(std::string name, std::vector<Velka::Material*> materials, RendererType type = kRendererMesh)
        : BaseRenderer(type), m_Name(std::move(name))
    {
        for (Velka::Material* m : materials)
            m_Materials.push_back(PPtr<Velka::Material>(m));
    }
    // Reads the device state at the moment of the draw instead of drawing, so the log shows what
    // the map renderer had set by then.
    void Render(int subset, const ChannelAssigns&) override
    {
        GfxDevice& device = GetGfxDevice();
        const Vector4f bias = RenderLoopBuiltinVector(device, "velka_LightShadowBias");
        char line[256];
        // The %g format drops trailing zeros, so a bias of 1.0 prints as 1. Expected lines must be
        // built with the same format to match. A cull value of -1 means no mode is forced.
        std::snprintf(line, sizeof(line), "Draw %s sub=%d bias=(%g,%g,%g) depthBias=%g,%g cull=%d", m_Name.c_str(), subset, bias.x, bias.y,
                      bias.z, device.GetGlobalDepthBias(), device.GetGlobalSlopeDepthBias(), int(device.GetForceCullMode()));
        g_ShadowDevice->Log(line);
    }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    PPtr<Velka::Material> GetMaterial(int index) const override { return m_Materials[size_t(index)]; }
    uint32_t GetMeshIDSmall() const override { return m_MeshID; }
    // Left empty so that the transform type a test stores through SetTransformType is not
    // recomputed.
    void UpdateTransformInfo() override {}
    void SetShadowCasting(ShadowCastingMode mode) { m_CastShadows = uint8_t(mode); }
    void SetTransformType(int type) { m_TransformInfo.transformType = type; }

    std::string m_Name;
    std::vector<PPtr<Velka::Material>> m_Materials;
    // Sort key among casters that otherwise tie. It stays 0 unless a test sets it through the
    // reference AddCaster returns.
    uint32_t m_MeshID = 0;
};

// Must not touch the light, because the fixture passes the address of a plain int. Event 0 is
// expected before the casters draw and event 1 after them.
void LogLightEvent(Light&, int event, Corvex::ShaderPassContext&) { g_ShadowDevice->Logf("LightEvent %d", event); }

// Holds one set of job data per test and fills the caster lists directly, so no culling or set-up
// job is needed before a map can be rendered.
class ShadowMapRenderTest : public CommandBufferReplayTest
{
protected:
    void SetUp() override
    {
        CommandBufferReplayTest::SetUp();
        g_ShadowDevice = &m_Device;
        gGraphicsCaps.hasRenderToCubemap = true;
        gGraphicsCaps.hasNativeShadowMap = true;
        gGraphicsCaps.shaderCaps = 30;
        // The hooks are shared beyond this fixture, so the old set is kept for TearDown. Starting
        // from a copy of it changes only the light-event hook.
        m_SavedHooks = GetCameraHooks();
        CameraHooks hooks = m_SavedHooks;
        hooks.shadows.executeLightCommandBuffers = &LogLightEvent;
        SetCameraHooks(hooks);
        m_CasterShader = MakeCasterShader("Test/Caster", "Cast");
        m_Light.light = reinterpret_cast<Light*>(&m_LightStandIn); // only handed to the event double
        // Built after the light has its pointer, so the job data starts from a complete light.
        m_Data = std::make_unique<ShadowMapJobData>(m_Results, m_Light, nullptr);
    }
    // The job data holds raw pointers to the casters, so it goes first. The device pointer is
    // cleared once nothing is left that could log through it.
    void TearDown() override
    {
        m_Data.reset();
        m_Casters.clear();
        SetCameraHooks(m_SavedHooks);
        g_ShadowDevice = nullptr;
        CommandBufferReplayTest::TearDown();
    }

    // The ShadowCaster tag is what lets the map renderer find the pass. A distinct name and label
    // let one test hold two separate shaders.
    Shader* MakeCasterShader(const std::string& name, const std::string& label)
    {
        Shader* shader = MakeShader(ShaderTest::ShaderText(
            name, "SubShader { " + ShaderTest::PassText("Tags { \"LightMode\"=\"ShadowCaster\" }", "V" + label, label) + "}"));
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        return shader;
    }
    Velka::Material* CasterMaterial(Shader* shader) { return Velka::Material::CreateMaterial(shader, 61); }

    // A caster with one pass per material, its unit box at centre.
    RecordingCaster& AddCaster(const std::string& name, std::vector<Velka::Material*> materials, const Vector3f& centre,
                               RendererType type = kRendererMesh)
    {
        // Casters and boxes are allocated one by one because the job data keeps their addresses.
        // Stored by value, they would move when a vector grows and leave those pointers dangling.
        m_Casters.push_back(std::make_unique<RecordingCaster>(name, materials, type));
        m_Bounds.push_back(std::make_unique<AABB>(centre, Vector3f(0.5f, 0.5f, 0.5f)));
        ShadowMapJobData& d = *m_Data;
        ShadowCasterRenderer r;
        r.renderer = m_Casters.back().get();
        r.materialCount = int(materials.size());
        d.casterRenderers.push_back(r);
        ShadowCasterInfo info;
        info.worldAABB = m_Bounds.back().get();
        // Index of the entry pushed just above, hence the minus one.
        info.rendererIndex = int(d.casterRenderers.size()) - 1;
        // The passes of all casters share one flat list, and passBegin to passEnd is a half-open
        // range in it. With one material each, the third caster gets 2 to 3.
        info.passBegin = int(d.casterPasses.size());
        for (size_t i = 0; i < materials.size(); ++i)
        {
            ShadowCasterPass pass;
            pass.subMeshIndex = int(i);
            pass.shader = materials[i]->GetShader();
            pass.material = materials[i];
            d.casterPasses.push_back(pass);
        }
        info.passEnd = int(d.casterPasses.size());
        // Pushed only once the pass range is complete, since the vector stores a copy.
        d.casters.push_back(info);
        return *m_Casters.back();
    }

    // A directional light looking down -z of its view, map 256 x 256 split
    // into the given number of tiles.
    void SetupDirectional(int cascades)
    {
        ShadowMapJobData& d = *m_Data;
        d.lightType = kShadowLightDirectional;
        d.width = d.height = 256;
        d.format = kRTFmtShadowMap;
        // Shadow type 1 is hard and 2 is soft. It is kept both in the job data and in its light,
        // and the two are read for different decisions.
        d.shadowType = d.light.shadowType = 1;
        d.shadowBias = 0.05f;
        d.shadowNormalBias = 0.4f;
        d.cascadeCount = cascades;
        // One cascade gives 1 x 1 tiles, two give 2 x 1 and four give 2 x 2, so a 256 map is cut
        // into 256 x 256, 128 x 256 or 128 x 128 tiles.
        d.cascadeColumns = cascades == 1 ? 1 : 2;
        d.cascadeRows = cascades == 4 ? 2 : 1;
        d.cascadeWidth = d.width / d.cascadeColumns;
        d.cascadeHeight = d.height / d.cascadeRows;
        for (int i = 0; i < cascades; ++i)
        {
            ShadowCascadeInfo& c = d.cascades[i];
            c.enabled = true;
            // With the identity view this covers z from -0.1 down to -50, so a caster at z = -5
            // lies inside.
            c.projectionMatrix.SetOrtho(-10, 10, -10, 10, 0.1f, 50.0f);
            c.viewMatrix.SetIdentity();
            // Grows with the cascade (0.1, 0.2, 0.3, 0.4) while the other side stays at 0.05, so
            // each cascade's normal bias is different and a value left over from another cascade
            // shows up in the log.
            c.texelSizeX = 0.1f * float(i + 1);
            c.texelSizeY = 0.05f;
            // Must agree with the near and far planes given to SetOrtho above, as these are the
            // values expected back in _ShadowProjectionParams.
            c.orthoNear = 0.1f;
            c.orthoFar = 50.0f;
        }
    }

    // Clearing first keeps device calls made during a test's preparation out of the compared log.
    // The caller must release the returned map.
    RenderTexture* Render()
    {
        m_Device.ClearLog();
        return RenderShadowMapTexture(*m_Data, m_Context);
    }

    // Keeps the lines in log order. The break stops a line that matches two prefixes from being
    // added twice.
    std::vector<std::string> Lines(const std::vector<std::string>& prefixes) const
    {
        std::vector<std::string> out;
        for (const std::string& line : m_Device.Lines())
            for (const std::string& p : prefixes)
                if (line.compare(0, p.size(), p) == 0)
                {
                    out.push_back(line);
                    break;
                }
        return out;
    }
    // Reads the vector from the pass context, where the map renderer leaves it for later passes.
    // The location argument is required by the call but not used.
    Vector4f ProjectionParams() const
    {
        Corvex::PropertyLocation where;
        return Corvex::ResolveVectorProperty(nullptr, &m_Context.properties, Corvex::FastPropertyName("_ShadowProjectionParams"), where);
    }
    // Depth 1 is the far end of the range, so a texel no caster covers holds the farthest depth.
    static std::string ClearLine() { return "Clear flags=7 color=(1,1,1,1) depth=1 stencil=0"; }

    CameraHooks m_SavedHooks;
    Shader* m_CasterShader = nullptr;
    int m_LightStandIn = 0;
    CullResults m_Results;
    ActiveLight m_Light;
    std::unique_ptr<ShadowMapJobData> m_Data;
    std::vector<std::unique_ptr<RecordingCaster>> m_Casters;
    // Parallel to m_Casters. TearDown leaves it alone, because the job data that points into it is
    // already gone by then.
    std::vector<std::unique_ptr<AABB>> m_Bounds;
};

TEST_F(ShadowMapRenderTest, DirectionalLightWithOneCascadeDrawsInsetByOneTexel)
{
    AddCaster("a", {CasterMaterial(m_CasterShader)}, Vector3f(0, 0, -5));
    SetupDirectional(1);
    RenderTexture* map = Render();
    ASSERT_NE(map, nullptr);
    // The map is handed over twice, as the return value and in the job data, and both must name
    // the same texture.
    EXPECT_EQ(m_Data->shadowMap, map);
    EXPECT_STREQ(map->GetName(), "Shadowmap");
    EXPECT_EQ(map->GetDepthFormat(), kDepthFormat16);
    EXPECT_EQ(map->GetWidth(), 256);
    EXPECT_EQ(map->GetDimension(), kTexDim2D);
    // s of the orthographic projection as the device uses it (depth 0..1):
    // -1 / (far - near), not the -2 / (far - near) it was given.
    const float s = -1.0f / (50.0f - 0.1f);
    char draw[160];
    // The depth bias is 0.05 / 49.9, about 0.001. The normal bias is 0.4 times the larger texel
    // side, 0.1, which gives 0.04. The middle value is 1 for a directional light, while the spot
    // light test expects 0.
    std::snprintf(draw, sizeof(draw), "Draw a sub=0 bias=(%g,1,%g) depthBias=1,1 cull=-1", -0.05f * s, 0.4f * 0.1f);
    // The clear covers the whole 256 map, and only then does the viewport shrink by one texel on
    // each side, 256 - 2 = 254, so the border keeps the cleared depth. The two light events
    // enclose the draws.
    const std::vector<std::string> expected = {"SetWireframe false",
                                               "SetUserBackfaceMode false",
                                               "SetViewport 0 0 256 256",
                                               ClearLine(),
                                               "LightEvent 0",
                                               "SetViewport 1 1 254 254",
                                               draw,
                                               "SetUserBackfaceMode false",
                                               "LightEvent 1",
                                               "SetWireframe false"};
    EXPECT_EQ(Lines({"Clear", "LightEvent", "SetViewport", "Draw", "SetUserBackfaceMode", "SetWireframe"}), expected);
    // The draw ran with a depth bias of 1,1, so these two checks show that the state does not leak
    // into later rendering.
    EXPECT_EQ(m_Device.GetGlobalDepthBias(), 0.0f);
    EXPECT_EQ(m_Device.GetForceCullMode(), kCullUnknown);
    GetRenderBufferManager().ReleaseTempBuffer(map);
}

TEST_F(ShadowMapRenderTest, FourCascadesDrawFullTilesWithTheirOwnBiasAndCasters)
{
    RecordingCaster& a = AddCaster("a", {CasterMaterial(m_CasterShader)}, Vector3f(0, 0, -5));
    AddCaster("b", {CasterMaterial(m_CasterShader)}, Vector3f(0, 0, -9));
    (void)a;
    SetupDirectional(4);
    // Bit i stands for cascade i, so a is in cascades 0 and 2 and b is in 1 and 3. With cascade 1
    // disabled, b is left with cascade 3 alone.
    m_Data->casters[0].visibilityMask = 0b0101;
    m_Data->casters[1].visibilityMask = 0b1010;
    m_Data->cascades[1].enabled = false; // b's only other cascade
    RenderTexture* map = Render();
    ASSERT_NE(map, nullptr);
    const float s = -1.0f / (50.0f - 0.1f);
    // The larger texel side counts: cascade 2 has max(0.3, 0.05), so its normal bias is 0.4 * 0.3
    // = 0.12, and cascade 3 gets 0.16.
    const auto draw = [&](const char* name, int cascade) {
        char line[160];
        std::snprintf(line, sizeof(line), "Draw %s sub=0 bias=(%g,1,%g) depthBias=1,1 cull=-1", name, -0.05f * s,
                      0.4f * std::max(0.1f * float(cascade + 1), 0.05f));
        return std::string(line);
    };
    // Tiles fill row by row, so cascade 2 starts at 0,128 and cascade 3 at 128,128. The tile at
    // 128,0 never appears because its cascade is disabled. Unlike a single cascade, these
    // viewports have no one-texel inset.
    const std::vector<std::string> expected = {"SetViewport 0 0 256 256",
                                               ClearLine(),
                                               "LightEvent 0",
                                               "SetViewport 0 0 128 128",
                                               draw("a", 0),
                                               "SetViewport 0 128 128 128",
                                               draw("a", 2),
                                               "SetViewport 128 128 128 128",
                                               draw("b", 3),
                                               "LightEvent 1"};
    EXPECT_EQ(Lines({"Clear", "LightEvent", "SetViewport", "Draw"}), expected);
    // The last cascade's projection planes stay visible to the caller.
    const Vector4f params = ProjectionParams();
    EXPECT_EQ(params, Vector4f(0.0f, 0.1f, 50.0f, 0.0f));
    GetRenderBufferManager().ReleaseTempBuffer(map);
}

TEST_F(ShadowMapRenderTest, CastersDrawOneSidedFirstThenByMeshThenNearestFirst)
{
    Velka::Material* material = CasterMaterial(m_CasterShader);
    // Added in an order that differs from the expected one, so drawing in insertion order would
    // fail. The two-sided caster is nearest and has mesh 0, yet must still come last, which shows
    // that sidedness outranks the other keys.
    AddCaster("far", {material}, Vector3f(0, 0, 8)).m_MeshID = 1;
    AddCaster("near", {material}, Vector3f(0, 0, 2)).m_MeshID = 1;
    AddCaster("mesh0", {material}, Vector3f(0, 0, 9)).m_MeshID = 0;
    AddCaster("twoSided", {material}, Vector3f(0, 0, 1)).SetShadowCasting(kShadowCastingTwoSided);
    SetupDirectional(1);
    // The camera at the origin looking down +z, depth 0..1 over 0.1..10.
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.1f, 10.0f);
    // A perspective projection looks down -z, so z is negated to put the casters in front: a point
    // at z = 2 becomes -2.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    // Distance in the sort is measured with this camera matrix, not with the light's. The light
    // looks down -z, so its depth would put the caster at z = 8 before the one at z = 2.
    m_Data->cullContext.cullingMatrix = projection * flip;
    // Made before Render, whose log clear drops this call, so only the renderer's own cull changes
    // are compared.
    m_Device.SetForceCullMode(kCullUnknown);
    RenderTexture* map = Render();
    ASSERT_NE(map, nullptr);
    std::vector<std::string> draws;
    // Cuts a draw line before its bias and marks it when culling is off. SetForceCullMode lines
    // contain no bias, so the search finds nothing and they are kept whole.
    for (const std::string& line : Lines({"Draw", "SetForceCullMode"}))
        draws.push_back(line.substr(0, line.find(" bias=")) + (line.find("cull=0") != std::string::npos ? " culling off" : ""));
    const std::vector<std::string> expected = {
        "Draw mesh0 sub=0",   "Draw near sub=0", "Draw far sub=0", "SetForceCullMode 0", "Draw twoSided sub=0 culling off",
        "SetForceCullMode -1"};
    EXPECT_EQ(draws, expected);
    EXPECT_EQ(m_Device.GetForceCullMode(), kCullUnknown);
    // One material and pass for the one-sided three: the pass is set once for them.
    int passSets = 0;
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test.
    for (const std::string& line : m_Device.Lines())
        passSets += line.rfind("SetShaders", 0) == 0 ? 1 : 0;
    EXPECT_EQ(passSets, 2) << "once for the one-sided casters, once after culling changes";
    GetRenderBufferManager().ReleaseTempBuffer(map);
}

// A mirrored caster flips the front face while it draws; what the map
// renderer hands on (the screen-space mask's quad, the scene) must see the
// default winding again, whichever caster drew last.
TEST_F(ShadowMapRenderTest, AMirroredCasterDrawnLastLeavesTheDefaultWinding)
{
    Velka::Material* material = CasterMaterial(m_CasterShader);
    AddCaster("plain", {material}, Vector3f(0, 0, 2)).m_MeshID = 0;
    AddCaster("mirrored", {material}, Vector3f(0, 0, 3)).m_MeshID = 1;
    // The mirrored caster has the higher mesh ID and so draws last, leaving no later caster to
    // switch the winding back.
    m_Casters.back()->SetTransformType(kTransformOddNegativeScale);
    SetupDirectional(1);
    RenderTexture* map = Render();
    ASSERT_NE(map, nullptr);
    const std::vector<std::string> winding = Lines({"Draw", "SetNegativeScaleCulling"});
    ASSERT_FALSE(winding.empty());
    // Without this check the next one would also pass if the winding had never been flipped.
    EXPECT_NE(std::find(winding.begin(), winding.end(), "SetNegativeScaleCulling true"), winding.end()) << "the mirrored caster flips it";
    EXPECT_EQ(winding.back(), "SetNegativeScaleCulling false");
    GetRenderBufferManager().ReleaseTempBuffer(map);
}

// The programs take the bias when the pass is set: particle, trail, line
// and particle-system casters get theirs without the normal bias, and a
// pass set for them is never reused for a caster that needs it.
TEST_F(ShadowMapRenderTest, LineAndParticleCastersDrawWithoutNormalBias)
{
    Velka::Material* material = CasterMaterial(m_CasterShader);
    // Two types that need the normal bias enclose four that do not. The log names carry the enum
    // values: t1 is the mesh, t5 to t8 are the four, and t2 is the skinned mesh.
    const RendererType types[] = {kRendererMesh, kRendererParticle,       kRendererTrail,
                                  kRendererLine, kRendererParticleSystem, kRendererSkinnedMesh};
    // Rising mesh IDs make the sort keep the list's order, so the bias has to change twice.
    for (size_t i = 0; i < std::size(types); ++i)
        AddCaster("t" + std::to_string(int(types[i])), {material}, Vector3f(0, 0, -5), types[i]).m_MeshID = uint32_t(i);
    SetupDirectional(1);
    // Adds the normal bias to each SetShaders line as it is logged. The value at draw time would
    // not do, because the program has already taken its constants by then.
    m_Device.m_SetShadersNote = [] {
        char note[64];
        std::snprintf(note, sizeof(note), " normalBias=%g", RenderLoopBuiltinVector(GetGfxDevice(), "velka_LightShadowBias").z);
        return std::string(note);
    };
    RenderTexture* map = Render();
    m_Device.m_SetShadersNote = nullptr;
    ASSERT_NE(map, nullptr);
    std::vector<std::string> lines;
    // A draw line is cut to its caster name and a pass line to its note, where the + 1 skips the
    // leading space. If the note is missing, the position wraps to 0 and the whole line is kept,
    // so the comparison fails visibly.
    for (const std::string& line : Lines({"SetShaders", "Draw"}))
        lines.push_back(line.rfind("Draw", 0) == 0 ? line.substr(0, line.find(" sub=")) : line.substr(line.find(" normalBias=") + 1));
    // Six casters need three pass sets: 0.4 * 0.1 = 0.04 for the mesh, 0 shared by the next four,
    // and 0.04 again for the skinned mesh.
    const std::vector<std::string> expected = {"normalBias=0.04", "Draw t1", "normalBias=0",    "Draw t5", "Draw t6",
                                               "Draw t7",         "Draw t8", "normalBias=0.04", "Draw t2"};
    EXPECT_EQ(lines, expected);
    // The light's own value is back after the pass sets.
    EXPECT_FLOAT_EQ(RenderLoopBuiltinVector(m_Device, "velka_LightShadowBias").z, 0.4f * 0.1f);
    GetRenderBufferManager().ReleaseTempBuffer(map);
}

TEST_F(ShadowMapRenderTest, PointLightClearsSixFacesAndDrawsOnlyWhereACasterLies)
{
    // Lies on face 0 only. That face's forward row gives a view z of -5, in front of the camera,
    // and face 1 gives +5, behind it. For the other faces the box reaches only 0.5 in depth but
    // sits at least 4.5 to the side, outside a 90 degree view.
    AddCaster("a", {CasterMaterial(m_CasterShader)}, Vector3f(5, 0, 0));
    ShadowMapJobData& d = *m_Data;
    d.lightType = kShadowLightPoint;
    d.isCubeMap = true;
    d.width = d.height = 64;
    d.format = kRTFmtRFloat;
    d.lightRange = 20.0f;
    d.lightPosition = Vector3f(0, 0, 0);
    // Right, up and forward rows of each face (forward points from the face into the scene).
    const Vector3f faces[6][3] = {{{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
                                  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                                  {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
    for (int f = 0; f < 6; ++f)
    {
        d.cubeFaceView[f].SetBasisTransposed(faces[f][0], faces[f][1], faces[f][2]);
        // The far plane is 1.01 times the light range, 20.2 for a range of 20, the same value the
        // projection parameters are checked against below.
        d.cubeFaceProjection[f].SetPerspective(90.0f, 1.0f, 0.01f, 20.2f);
    }
    // Puts the logged bias at a known value, since the draw line is expected to show zeros.
    RenderLoopBuiltinVector(m_Device, "velka_LightShadowBias") = Vector4f(0, 0, 0, 0);
    // Starts from false so that the expected true is a real change of state.
    m_Device.SetUserBackfaceMode(false);
    RenderTexture* map = Render();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetDimension(), kTexDimCube);
    std::vector<std::string> expected = {"SetUserBackfaceMode true"};
    // Faces without a caster are still bound and cleared, since a pooled cube may hold depths from
    // earlier use. Event 0 is expected once, on face 0, and not once per face.
    for (int f = 0; f < 6; ++f)
    {
        expected.push_back("face=" + std::to_string(f));
        expected.push_back(ClearLine());
        if (f == 0)
        {
            expected.push_back("LightEvent 0");
            expected.push_back("Draw a sub=0 bias=(0,0,0) depthBias=1,1 cull=-1");
        }
    }
    expected.push_back("SetUserBackfaceMode false");
    expected.push_back("LightEvent 1");
    std::vector<std::string> lines;
    for (const std::string& line : Lines({"SetRenderTargets", "Clear", "LightEvent", "Draw", "SetUserBackfaceMode"}))
        lines.push_back(line.rfind("SetRenderTargets", 0) == 0 ? line.substr(line.find("face=")) : line);
    EXPECT_EQ(lines, expected);
    // The last component is the reciprocal of the range, 1 / 20 = 0.05.
    EXPECT_EQ(RenderLoopBuiltinVector(m_Device, "_LightPositionRange"), Vector4f(0, 0, 0, 1.0f / 20.0f));
    EXPECT_EQ(ProjectionParams(), Vector4f(0, 0.01f, 1.01f * 20.0f, 0));
    GetRenderBufferManager().ReleaseTempBuffer(map);
}

TEST_F(ShadowMapRenderTest, SpotLightBiasIsDoubledUnderTheOpenGLClipConvention)
{
    AddCaster("a", {CasterMaterial(m_CasterShader)}, Vector3f(0, 0, 5));
    // Both turns use the same job data, so the fields are written again each time and only the
    // clip convention differs.
    for (const bool openGL : {false, true})
    {
        SCOPED_TRACE(openGL);
        gGraphicsCaps.usesOpenGLTextureCoords = openGL;
        ShadowMapJobData& d = *m_Data;
        d.lightType = kShadowLightSpot;
        d.width = d.height = 128;
        d.format = kRTFmtShadowMap;
        d.lightRange = 10.0f;
        d.shadowBias = 0.05f;
        // The near plane is 0.04 times the range, 0.4 for a range of 10, as the parameter check
        // below expects.
        d.spotProjection.SetPerspective(90.0f, 1.0f, 0.4f, 10.0f);
        // Negating z turns the view towards +z, where the caster at z = 5 stands.
        d.spotView.SetScale(Vector3f(1, 1, -1));
        RenderTexture* map = Render();
        ASSERT_NE(map, nullptr);
        char draw[160];
        // OpenGL clip depth runs from -1 to 1, twice the length of a 0 to 1 range, so the same
        // offset of 0.05 has to become 0.1. A spot light gets no normal bias, hence the two zeros.
        std::snprintf(draw, sizeof(draw), "Draw a sub=0 bias=(%g,0,0) depthBias=1,1 cull=-1", openGL ? 0.1f : 0.05f);
        const std::vector<std::string> expected = {ClearLine(), "LightEvent 0", draw, "LightEvent 1"};
        EXPECT_EQ(Lines({"Clear", "LightEvent", "Draw"}), expected);
        const Vector4f params = ProjectionParams();
        EXPECT_FLOAT_EQ(params.y, 0.04f * 10.0f);
        EXPECT_FLOAT_EQ(params.z, 10.0f);
        GetRenderBufferManager().ReleaseTempBuffer(map);
        // The texture is back in the pool, so the next turn must not start with a pointer to it.
        d.shadowMap = nullptr;
    }
}

// Without a shadow caster pass of its own or a fallback, a caster draws
// nothing, on every frame, and says nothing.
TEST_F(ShadowMapRenderTest, ACasterWithoutAnyShadowCasterPassDrawsNothingSilently)
{
    Shader* plain = MakeShader(ShaderTest::ShaderText("Test/NoCaster", "SubShader { " + ShaderTest::PassText("", "VPlain", "Plain") + "}"));
    plain->AwakeFromLoad(kDefaultAwakeFromLoad);
    AddCaster("none", {CasterMaterial(plain)}, Vector3f(0, 0, -5));
    AddCaster("a", {CasterMaterial(m_CasterShader)}, Vector3f(0, 0, -6)).m_MeshID = 1;
    SetupDirectional(1);
    // Capture starts after the shaders are made, so only messages from rendering are counted.
    LogCapture log;
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        RenderTexture* map = Render();
        ASSERT_NE(map, nullptr);
        const std::vector<std::string> draws = Lines({"Draw"});
        // The caster with a usable pass must still draw, which shows that the other one is skipped
        // without giving up the map. The assert also protects the index that follows.
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].rfind("Draw a ", 0), 0u);
        GetRenderBufferManager().ReleaseTempBuffer(map);
        m_Data->shadowMap = nullptr;
    }
    EXPECT_TRUE(log.Messages().empty());
}

// A map whose texture cannot be made: null, the texture back in the pool,
// nothing drawn or run, and the caller's context as it was.
TEST_F(ShadowMapRenderTest, ATextureThatCannotBeMadeLeavesTheLightUnshadowed)
{
    AddCaster("a", {CasterMaterial(m_CasterShader)}, Vector3f(0, 0, -5));
    SetupDirectional(1);
    // Set after the shaders and job data are ready, so the only thing left to fail is making the
    // map's surfaces.
    m_Device.m_FailColorSurfaces = m_Device.m_FailDepthSurfaces = true;
    const Corvex::FastPropertyName params("_ShadowProjectionParams");
    // Recognisable values that must survive: a failed render may not overwrite the caller's
    // parameters.
    m_Context.properties.SetVector(params, Vector4f(7, 7, 7, 7));
    EXPECT_EQ(Render(), nullptr);
    EXPECT_EQ(m_Data->shadowMap, nullptr);
    // None in use and one free means that a texture was taken from the pool and given back, not
    // leaked.
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
    EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), 1);
    // SetWireframe is the first call of a normal render, so its absence shows that the failure
    // came before any state was changed.
    EXPECT_TRUE(Lines({"Clear", "LightEvent", "Draw", "SetWireframe"}).empty());
    EXPECT_EQ(ProjectionParams(), Vector4f(7, 7, 7, 7));
}

TEST_F(ShadowMapRenderTest, FilteringFollowsTheFormatShadowTypeAndDeviceFlags)
{
    struct Case
    {
        const char* name;
        int format, shadowType;
        bool screenSpace, keeps, forbids;
        int filter;
    };
    // A native depth map is filtered when the shadow is soft, collected in screen space or kept
    // filtered by the device. The forbidding flag overrides all of these, and a plain depth format
    // stays on nearest even when soft and collected.
    const Case cases[] = {
        {"depth map, hard, no collection", kRTFmtShadowMap, 1, false, false, false, kTexFilterNearest},
        {"depth map, soft", kRTFmtShadowMap, 2, false, false, false, kTexFilterBilinear},
        {"depth map, hard, collected", kRTFmtShadowMap, 1, true, false, false, kTexFilterBilinear},
        {"depth map, hard, kept", kRTFmtShadowMap, 1, false, true, false, kTexFilterBilinear},
        {"filtering forbidden", kRTFmtShadowMap, 2, true, false, true, kTexFilterNearest},
        {"plain depth", kRTFmtDepth, 2, true, false, false, kTexFilterNearest},
    };
    AddCaster("a", {CasterMaterial(m_CasterShader)}, Vector3f(0, 0, -5));
    gGraphicsCaps.hasHalfFloatFiltering = true; // else the texture library keeps GL's format 3 on point
    for (const Case& c : cases)
    {
        // Sets the format and shadow type back to its defaults, so it has to run before the row's
        // own values are written.
        SetupDirectional(1);
        m_Data->format = c.format;
        // The filter follows the light's shadow type. The job data's own copy stays at 1 here, yet
        // the soft row expects bilinear.
        m_Data->light.shadowType = c.shadowType;
        gGraphicsCaps.hasScreenSpaceShadowCollection = c.screenSpace;
        gGraphicsCaps.keepsShadowMapFiltering = c.keeps;
        gGraphicsCaps.forbidsFilteredShadowMaps = c.forbids;
        RenderTexture* map = Render();
        ASSERT_NE(map, nullptr) << c.name;
        EXPECT_EQ(map->GetFilterMode(), c.filter) << c.name;
        GetRenderBufferManager().ReleaseTempBuffer(map);
        m_Data->shadowMap = nullptr;
    }
}

// More caster passes than the stack buffer holds: sorted all the same, and
// counted when statistics are on.
TEST_F(ShadowMapRenderTest, ManyCastersSortPastTheStackBufferAndAreCounted)
{
    Velka::Material* material = CasterMaterial(m_CasterShader);
    constexpr int kCount = 130;
    // The IDs run backwards, 129 for caster 0 down to 0 for caster 129, so the sort has to reverse
    // the whole list.
    for (int i = 0; i < kCount; ++i)
        AddCaster(std::to_string(i), {material}, Vector3f(0, 0, -5)).m_MeshID = uint32_t(kCount - 1 - i);
    SetupDirectional(1);
    // Casters are counted only between the begin and end calls, so the render must happen inside
    // them.
    m_Device.GetFrameStats().BeginFrameStats();
    RenderTexture* map = Render();
    m_Device.GetFrameStats().EndFrameStats();
    ASSERT_NE(map, nullptr);
    const std::vector<std::string> draws = Lines({"Draw"});
    ASSERT_EQ(draws.size(), size_t(kCount));
    // The space after the number keeps "Draw 1" from also matching "Draw 12".
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(draws[size_t(i)].rfind("Draw " + std::to_string(kCount - 1 - i) + " ", 0), 0u) << i;
    EXPECT_EQ(m_Device.GetFrameStats().GetShadowCasterCount(), kCount);
    GetRenderBufferManager().ReleaseTempBuffer(map);
}

TEST(ShadowLODFadeBucket, ZeroPositiveSixteenthsAndNegativeFades)
{
    struct Case
    {
        float a, b;
        bool same;
    };
    // Positive fades share a bucket when they fall in the same sixteenth: 0.5 and 0.53 give 8 and
    // 8.48, while 0.57 gives 9.12. Zero matches only zero, although 0.01 would also round down to
    // 0. Negative fades must be equal up to a tiny tolerance, as the last pair shows.
    const Case cases[] = {{0, 0, true},         {0, 0.01f, false},         {0.5f, 0.53f, true},    {0.5f, 0.57f, false},
                          {0.99f, 0.95f, true}, {-0.3f, -0.3f, true},      {-0.3f, -0.31f, false}, {-0.3f, 0.3f, false},
                          {0, -0.2f, false},    {-0.5f, -0.5000005f, true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsSameLODFadeBucket(c.a, c.b), c.same) << c.a << " " << c.b;
}

// -1: no job queue, the set-up runs inline.
class ShadowMapRenderJobs : public ShadowMapRenderTest, public ::testing::WithParamInterface<int>
{
protected:
    // The parameter is the worker count. The queue is created after the base fixture is ready and
    // destroyed before it is torn down, so no worker outlives the data it reads.
    void SetUp() override
    {
        ShadowMapRenderTest::SetUp();
        if (GetParam() >= 0)
            CreateJobQueue(GetParam());
    }
    void TearDown() override
    {
        if (GetParam() >= 0)
            DestroyJobQueue();
        ShadowMapRenderTest::TearDown();
    }
};

// A second light's set-up job runs on a worker, over the same renderers and
// materials, while the main thread renders the first light's map; the
// second map then waits for its job and draws every caster.
TEST_P(ShadowMapRenderJobs, ASetUpJobRunsWhileAnotherLightsMapRenders)
{
    Velka::Material* materials[2] = {CasterMaterial(m_CasterShader), CasterMaterial(MakeCasterShader("Test/Caster2", "Cast2"))};
    constexpr int kCasters = 40;
    std::vector<SceneNode> nodes(kCasters);
    std::vector<AABB> bounds;
    for (int i = 0; i < kCasters; ++i)
    {
        // A grid of 8 columns and 5 rows, with depths from 4 to 8: caster 39 lands at (3, 2, 8).
        const Vector3f centre(float(i % 8) - 4.0f, float(i / 8) - 2.0f, 4.0f + float(i % 5));
        AddCaster("r" + std::to_string(i), {materials[i % 2]}, centre).m_MeshID = uint32_t(i);
        nodes[size_t(i)].renderer = m_Casters.back().get();
        bounds.push_back(*m_Bounds.back());
    }
    // Takes raw pointers to the local arrays, so it is filled only after the loop, when bounds can
    // no longer reallocate. Both arrays must live until the second map has been rendered.
    m_Results.sceneCullingParameters.renderers[kDynamicRenderers] = RendererCullData(bounds.data(), nodes.data(), kCasters);
    SetupDirectional(4);
    // Sets the bits of all four cascades, so the first map is expected to log 40 * 4 = 160 draws.
    for (ShadowCasterInfo& caster : m_Data->casters)
        caster.visibilityMask = 0b1111;

    ActiveLight spot;
    spot.light = m_Light.light;
    spot.lightType = kShadowLightSpot;
    ShadowMapJobData second(m_Results, spot, nullptr);
    // Only the light, size, format and candidate renderers are given by hand. The casters list
    // stays empty here and must be filled by the set-up job, unlike in the tests that use
    // AddCaster.
    second.light.lightType = kShadowLightSpot;
    second.light.position = Vector3f(0, 0, -10);
    second.light.range = 40.0f;
    second.light.shadowBias = 0.05f;
    second.width = second.height = 128;
    second.format = kRTFmtShadowMap;
    for (int i = 0; i < kCasters; ++i)
    {
        ShadowCasterRenderer r;
        r.renderer = m_Casters[size_t(i)].get();
        // The list and node index lead the job to the renderer's box in the cull results, which
        // AddCaster instead supplies as a direct pointer.
        r.sceneList = kDynamicRenderers;
        r.nodeIndex = i;
        r.materialCount = 1;
        // Index into the flat casterMaterials list. Each renderer has one material, so entry i
        // belongs to renderer i.
        r.firstMaterial = i;
        second.casterRenderers.push_back(r);
        second.casterMaterials.push_back(ShadowCasterMaterial{materials[i % 2], materials[i % 2]->GetShader()});
    }
    // Once scheduled, the job may be writing to second, so this thread must leave it alone until
    // RenderShadowMapTexture has waited for the job.
    if (JobQueue* queue = GetJobQueue())
        second.setupJob = queue->ScheduleJob(&ShadowMapSetupJob, &second, JobGroupID{});
    else
        ShadowMapSetupJob(&second);

    RenderTexture* first = Render();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Lines({"Draw"}).size(), size_t(kCasters) * 4) << "every caster in every cascade";
    // The second map does not go through Render, so the log has to be cleared here or the first
    // map's 160 draws would be counted again.
    m_Device.ClearLog();
    RenderTexture* secondMap = RenderShadowMapTexture(second, m_Context);
    ASSERT_NE(secondMap, nullptr);
    // The first map has not been released yet, so the pool must not hand out the same texture
    // twice.
    EXPECT_NE(secondMap, first);
    EXPECT_EQ(second.casters.size(), size_t(kCasters));
    EXPECT_EQ(Lines({"Draw"}).size(), size_t(kCasters));
    GetRenderBufferManager().ReleaseTempBuffer(first);
    GetRenderBufferManager().ReleaseTempBuffer(secondMap);
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
}

// GoogleTest accepts only letters, digits and underscores in these names, so -1 becomes Inline and
// the others become 1Workers and 4Workers.
INSTANTIATE_TEST_SUITE_P(Workers, ShadowMapRenderJobs, ::testing::Values(-1, 1, 4), [](const ::testing::TestParamInfo<int>& workers) {
    return workers.param < 0 ? std::string("Inline") : std::to_string(workers.param) + "Workers";
});

// Soft shadows on a device that collects them in screen space, at shader
// level 30 and with soft shadows on in the quality level, widen the normal
// bias 2.5 times; any one missing keeps it.
class ShadowSoftNormalBias : public rendertest::RenderLoopTest
{
};

TEST_F(ShadowSoftNormalBias, OnlyACapableDeviceWithSoftShadowsWidensIt)
{
    auto* quality = static_cast<QualitySettings*>(Object::Produce(CLASS_ID(QualitySettings), 0, kMemBaseObject, kObjectCreationLocked));
    quality->Reset(); // the highest level: soft shadows, a shadow distance
    // The renderer finds the quality settings through the manager context, so they must be
    // installed before the first render. The pointer is cleared at the end so that later tests do
    // not see them.
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
    struct Case
    {
        const char* name;
        int shadowType, shaderLevel;
        bool screenSpace, forbidsSoft;
        float scale;
    };
    // The first row meets each condition, and each later row breaks exactly one of them, so a
    // failure points to the condition that was ignored.
    const Case cases[] = {
        {"soft on a capable device", 2, 30, true, false, 2.5f},    {"hard", 1, 30, true, false, 1.0f},
        {"no screen-space collection", 2, 30, false, false, 1.0f}, {"shader level 20", 2, 20, true, false, 1.0f},
        {"soft shadows forbidden", 2, 30, true, true, 1.0f},
    };
    for (const Case& c : cases)
    {
        gGraphicsCaps.shaderCaps = c.shaderLevel;
        gGraphicsCaps.hasScreenSpaceShadowCollection = c.screenSpace;
        gGraphicsCaps.forbidsSoftShadows = c.forbidsSoft;
        CullResults results;
        ActiveLight light;
        ShadowMapJobData data(results, light, nullptr);
        data.lightType = kShadowLightDirectional;
        data.shadowType = c.shadowType;
        data.shadowNormalBias = 0.4f;
        data.cascadeCount = data.cascadeColumns = data.cascadeRows = 1;
        data.cascadeWidth = data.cascadeHeight = 64;
        data.cascades[0].enabled = true;
        data.cascades[0].projectionMatrix.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
        data.cascades[0].viewMatrix.SetIdentity();
        data.cascades[0].texelSizeX = 0.02f;
        // Here the second side is the larger one, the reverse of SetupDirectional, so always
        // taking the first side would fail. The results are 0.4 * 2.5 * 0.03 = 0.03 when widened
        // and 0.012 otherwise.
        data.cascades[0].texelSizeY = 0.03f;
        // Called directly, with no texture and no casters, because only the bias vector it leaves
        // on the device is checked.
        RenderShadowMap(data);
        EXPECT_FLOAT_EQ(RenderLoopBuiltinVector(m_Device, "velka_LightShadowBias").z, 0.4f * c.scale * 0.03f) << c.name;
    }
    SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
}
} // namespace
