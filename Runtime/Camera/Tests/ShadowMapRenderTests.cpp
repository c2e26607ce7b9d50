// Tests of shadow-map rendering on the recording device: the call tables of
// a directional light (one and four cascades), a point light and a spot
// light, the caster sort and draw state, the light events, and a texture
// that cannot be made.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoopShared.h"
#include "Runtime/Camera/ShadowMapRender.h"
#include "Runtime/Camera/Tests/CommandBufferTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Lets the casters and the light event double, a plain function, reach the device of the running
// test. Set in SetUp and null again after TearDown.
ShaderTest::ShaderTestDevice* g_ShadowDevice = nullptr;

// A caster that logs its draws with the state it draws under: the shadow
// bias vector, the global depth bias and the forced cull mode.
class RecordingCaster : public BaseRenderer
{
public:
    RecordingCaster(std::string name, std::vector<Velka::Material*> materials, RendererType type = kRendererMesh)
        : BaseRenderer(type), m_Name(std::move(name))
    {
        for (Velka::Material* m : materials)
            m_Materials.push_back(PPtr<Velka::Material>(m));
    }
    // Reads the state at the moment of the draw, so a bias or cull mode set too late, or reset too
    // early, shows up in the logged line.
    void Render(int subset, const ChannelAssigns&) override
    {
        GfxDevice& device = GetGfxDevice();
        const Vector4f bias = RenderLoopBuiltinVector(device, "velka_LightShadowBias");
        // Longer lines are cut at 255 characters by snprintf, which matters only for very long
        // caster names.
        char line[256];
        std::snprintf(line, sizeof(line), "Draw %s sub=%d bias=(%g,%g,%g) depthBias=%g,%g cull=%d", m_Name.c_str(), subset, bias.x,
                      bias.y, bias.z, device.GetGlobalDepthBias(), device.GetGlobalSlopeDepthBias(), int(device.GetForceCullMode()));
        g_ShadowDevice->Log(line);
    }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    // Not range checked: index must be below GetMaterialCount.
    PPtr<Velka::Material> GetMaterial(int index) const override { return m_Materials[size_t(index)]; }
    uint32_t GetMeshIDSmall() const override { return m_MeshID; }
    void UpdateTransformInfo() override {}
    void SetShadowCasting(ShadowCastingMode mode) { m_CastShadows = uint8_t(mode); }

    std::string m_Name;
    std::vector<PPtr<Velka::Material>> m_Materials;
    uint32_t m_MeshID = 0;
};

// Must not touch its light: the fixture passes the address of an int in its place. Only the event
// number is logged, so its position among the draws can be checked.
void LogLightEvent(Light&, int event, Corvex::ShaderPassContext&) { g_ShadowDevice->Logf("LightEvent %d", event); }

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
        // The whole table is saved and only one entry of the copy is replaced, so the other hooks
        // keep working and TearDown can put everything back.
        m_SavedHooks = GetCameraHooks();
        CameraHooks hooks = m_SavedHooks;
        hooks.shadows.executeLightCommandBuffers = &LogLightEvent;
        SetCameraHooks(hooks);
        m_CasterShader = MakeCasterShader("Test/Caster", "Cast");
        m_Light.light = reinterpret_cast<Light*>(&m_LightStandIn); // only handed to the event double
        // Comes last because the job data is constructed from the light, whose pointer has to be
        // filled in by then.
        m_Data = std::make_unique<ShadowMapJobData>(m_Results, m_Light, nullptr);
    }
    void TearDown() override
    {
        // The job data goes first, since its records hold raw pointers to the casters and their
        // bounds.
        m_Data.reset();
        m_Casters.clear();
        SetCameraHooks(m_SavedHooks);
        g_ShadowDevice = nullptr;
        CommandBufferReplayTest::TearDown();
    }

    // Builds a shader with a single pass tagged ShadowCaster. The label marks its programs, so
    // "Cast" gives the names VCast and Cast.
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
        // Casters and bounds are held by unique_ptr so that their addresses stay valid when the
        // vectors grow; the job data keeps plain pointers to both.
        m_Casters.push_back(std::make_unique<RecordingCaster>(name, materials, type));
        m_Bounds.push_back(std::make_unique<AABB>(centre, Vector3f(0.5f, 0.5f, 0.5f)));
        ShadowMapJobData& d = *m_Data;
        ShadowCasterRenderer r;
        r.renderer = m_Casters.back().get();
        r.materialCount = int(materials.size());
        d.casterRenderers.push_back(r);
        ShadowCasterInfo info;
        info.worldAABB = m_Bounds.back().get();
        // Refers to the renderer record pushed just above, so that push has to come first.
        info.rendererIndex = int(d.casterRenderers.size()) - 1;
        // Passes of all casters share one array, and each caster owns the half-open range from
        // passBegin to passEnd. A first caster with two materials gets 0 to 2, a second one with a
        // single material 2 to 3.
        info.passBegin = int(d.casterPasses.size());
        for (size_t i = 0; i < materials.size(); ++i)
        {
            ShadowCasterPass pass;
            // Submesh i is drawn with material i, so the sub= number in a logged draw also tells
            // which material was meant.
            pass.subMeshIndex = int(i);
            pass.shader = materials[i]->GetShader();
            pass.material = materials[i];
            d.casterPasses.push_back(pass);
        }
        info.passEnd = int(d.casterPasses.size());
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
        d.shadowType = d.light.shadowType = 1;
        d.shadowBias = 0.05f;
        d.shadowNormalBias = 0.4f;
        d.cascadeCount = cascades;
        // One cascade fills the map with a 256 x 256 tile, two stand side by side at 128 x 256,
        // and four form a 2 x 2 grid of 128 x 128 tiles.
        d.cascadeColumns = cascades == 1 ? 1 : 2;
        d.cascadeRows = cascades == 4 ? 2 : 1;
        d.cascadeWidth = d.width / d.cascadeColumns;
        d.cascadeHeight = d.height / d.cascadeRows;
        for (int i = 0; i < cascades; ++i)
        {
            ShadowCascadeInfo& c = d.cascades[i];
            c.enabled = true;
            c.projectionMatrix.SetOrtho(-10, 10, -10, 10, 0.1f, 50.0f);
            c.viewMatrix.SetIdentity();
            // Grows with the cascade, 0.1, 0.2 and so on, so a bias computed from another
            // cascade's texel size gives a different number. It also differs from the height,
            // which tells the two axes apart.
            c.texelSizeX = 0.1f * float(i + 1);
            c.texelSizeY = 0.05f;
            // Repeats the near and far distances given to SetOrtho above; the two must be changed
            // together.
            c.orthoNear = 0.1f;
            c.orthoFar = 50.0f;
        }
    }

    // Clears the log first, so the lines checked afterwards come from this render alone. The
    // caller releases the returned map to the render buffer manager.
    RenderTexture* Render()
    {
        m_Device.ClearLog();
        return RenderShadowMapTexture(*m_Data, m_Context);
    }

    // Keeps the logged order, whatever the order of the prefixes. The break adds a line once even
    // if several prefixes match it.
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
    static std::string ClearLine() { return "Clear flags=7 color=(1,1,1,1) depth=1 stencil=0"; }

    CameraHooks m_SavedHooks;
    Shader* m_CasterShader = nullptr;
    // Gives the light a non-null address; it is never read as a Light.
    int m_LightStandIn = 0;
    CullResults m_Results;
    ActiveLight m_Light;
    // Held by pointer so that SetUp can build it after the light is ready and TearDown can drop it
    // before the casters.
    std::unique_ptr<ShadowMapJobData> m_Data;
    std::vector<std::unique_ptr<RecordingCaster>> m_Casters;
    std::vector<std::unique_ptr<AABB>> m_Bounds;
};

TEST_F(ShadowMapRenderTest, DirectionalLightWithOneCascadeDrawsInsetByOneTexel)
{
    // The view looks down -z, so a centre at -5 lies between the near distance 0.1 and the far
    // distance 50.
    AddCaster("a", {CasterMaterial(m_CasterShader)}, Vector3f(0, 0, -5));
    SetupDirectional(1);
    RenderTexture* map = Render();
    ASSERT_NE(map, nullptr);
    // The job data and the return value name the same texture, so it is released once, at the end.
    EXPECT_EQ(m_Data->shadowMap, map);
    EXPECT_STREQ(map->GetName(), "Shadowmap");
    EXPECT_EQ(map->GetDepthFormat(), kDepthFormat16);
    EXPECT_EQ(map->GetWidth(), 256);
    EXPECT_EQ(map->GetDimension(), kTexDim2D);
    // s of the orthographic projection as the device uses it (depth 0..1):
    // -1 / (far - near), not the -2 / (far - near) it was given.
    const float s = -1.0f / (50.0f - 0.1f);
    char draw[160];
    // The first bias term is -0.05 * (-1 / 49.9), printed as 0.001002, and the third is the normal
    // bias times the texel width, 0.4 * 0.1 = 0.04.
    std::snprintf(draw, sizeof(draw), "Draw a sub=0 bias=(%g,1,%g) depthBias=1,1 cull=-1", -0.05f * s, 0.4f * 0.1f);
    // The full 256 x 256 map is cleared before the viewport shrinks by one texel on each side,
    // from 1 to 255, so the border keeps the cleared depth. The light events enclose the draw: 0
    // before the casters, 1 after them.
    const std::vector<std::string> expected = {"SetWireframe false", "SetUserBackfaceMode false", "SetViewport 0 0 256 256", ClearLine(),
                                               "LightEvent 0",
                                               "SetViewport 1 1 254 254", draw, "SetUserBackfaceMode false", "LightEvent 1",
                                               "SetWireframe false"};
    EXPECT_EQ(Lines({"Clear", "LightEvent", "SetViewport", "Draw", "SetUserBackfaceMode", "SetWireframe"}), expected);
    // The bias used for the casters must not leak into later rendering: both depth bias and cull
    // mode are back at their neutral values.
    EXPECT_EQ(m_Device.GetGlobalDepthBias(), 0.0f);
    EXPECT_EQ(m_Device.GetForceCullMode(), kCullUnknown);
    GetRenderBufferManager().ReleaseTempBuffer(map);
}
} // namespace
