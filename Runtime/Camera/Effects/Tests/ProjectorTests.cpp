// Projector: stored form, plane consistency, its queue, the matrices with
// values scripts may set, and what it draws over the receivers on the
// recording device.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Effects/Projector.h"
#include "Runtime/Camera/Fixtures/FlareFixtures.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/TestSupport/CommandBufferTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"

namespace projectortest
{
// LayeredRenderer::Render appends here, in draw order. Draw() clears it first, so its result
// covers one Render call.
std::vector<std::string> g_Draws;

// Draws nothing and records its name and subset, so a test can read which receivers the projector
// chose and in what order.
class LayeredRenderer : public BaseRenderer
{
public:
    LayeredRenderer(std::string name, int layer, std::vector<Velka::Material*> materials, const AABB& bounds)
        : BaseRenderer(kRendererMesh), m_Name(std::move(name)), m_Layer(layer)
    {
        // A null material still takes a slot, so GetMaterialCount() includes it; the drawing test
        // relies on this for subset 2.
        for (Velka::Material* m : materials)
            m_Materials.push_back(PPtr<Velka::Material>(m));
        m_Bounds = bounds;
    }
    void Render(int subset, const ChannelAssigns&) override { g_Draws.push_back(m_Name + " sub=" + std::to_string(subset)); }
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    PPtr<Velka::Material> GetMaterial(int index) const override { return m_Materials[size_t(index)]; }
    void MarkDirty() { SetTransformDirty(); }
    // The bounds given to the constructor are already in world space, so the world matrix is the
    // identity and no Transform is consulted.
    void UpdateTransformInfo() override
    {
        m_TransformInfo.worldMatrix = Matrix4x4f::identity;
        m_TransformInfo.worldAABB = m_Bounds;
    }

    std::string m_Name;
    int m_Layer;
    std::vector<PPtr<Velka::Material>> m_Materials;
    AABB m_Bounds;
};
} // namespace projectortest

class ProjectorTest : public CommandBufferReplayTest
{
protected:
    // The base SetUp comes first, and the Projector class is registered before Produce is asked
    // for one. The camera is made current because Projector::Render receives only cull results,
    // yet its outcome depends on that camera's culling mask.
    void SetUp() override
    {
        CommandBufferReplayTest::SetUp();
        AddObjectModelClasses({&RegisterClass_Projector});
        projectortest::g_Draws.clear();
        m_Camera = static_cast<Camera*>(Object::Produce(CLASS_ID(Camera), 0, kMemBaseObject, kObjectCreationLocked));
        m_Camera->Reset();
        GetRenderManager().SetCurrentCamera(m_Camera);
        m_Projector = static_cast<Projector*>(Object::Produce(CLASS_ID(Projector), 0, kMemBaseObject, kObjectCreationLocked));
        m_Projector->Reset();
    }
    // The projector leaves the manager and the camera stops being current before each is
    // destroyed, so the render manager is not left pointing at a dead object. The base TearDown
    // comes last.
    void TearDown() override
    {
        m_Projector->RemoveFromManager();
        DestroySingleObject(m_Projector);
        GetRenderManager().SetCurrentCamera(nullptr);
        DestroySingleObject(m_Camera);
        CommandBufferReplayTest::TearDown();
    }
    // Writes a shader with one subshader, leaving out the Tags block when tags is empty. The
    // counter gives each shader its own name, Test/Tagged1, then Test/Tagged2; the passes use
    // programs V0 and F0, V1 and F1.
    Velka::Material* MaterialWithTags(const std::string& tags, int passes = 1)
    {
        std::string sub = "SubShader { " + (tags.empty() ? std::string() : "Tags { " + tags + " } ");
        for (int i = 0; i < passes; ++i)
            sub += ShaderTest::PassText("", "V" + std::to_string(i), "F" + std::to_string(i));
        sub += "}";
        Shader* shader = MakeShader(ShaderTest::ShaderText("Test/Tagged" + std::to_string(++m_Shaders), sub));
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        return Velka::Material::CreateMaterial(shader, 61);
    }
    std::vector<std::string> Draw(const CullResults& results)
    {
        projectortest::g_Draws.clear();
        m_Projector->Render(results);
        return projectortest::g_Draws;
    }
    // Reads the value the device holds now, so to see the projector's matrices call it after a
    // Draw() that drew something.
    Matrix4x4f Builtin(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(IsBuiltinMatrixParam(name, index));
        return m_Device.GetBuiltinParamValues().GetMatrix(index);
    }

    Camera* m_Camera = nullptr;
    Projector* m_Projector = nullptr;
    int m_Shaders = 0;
};

TEST_F(ProjectorTest, ConsistencyKeepsPlanesApart)
{
    struct Case
    {
        bool orthographic;
        // The pairs show the rule: far is moved until the planes are at least 0.01 apart.
        // Orthographic keeps far on its own side of near, so 5/4.995 becomes 5/4.99. Perspective
        // lifts near to at least 0.01 and keeps far beyond it, so 2/1 becomes 2/2.01.
        float nearIn, farIn, nearOut, farOut;
    } cases[] = {
        {true, 5, 5, 5, 5.01f},      {true, 5, 4.995f, 5, 4.99f}, {true, 1, 10, 1, 10},
        {false, 0, 0, 0.01f, 0.02f}, {false, 0, 50, 0.01f, 50},   {false, 2, 1, 2, 2.01f},
    };
    for (const Case& c : cases)
    {
        m_Projector->SetOrthographic(c.orthographic);
        m_Projector->SetNearClipPlane(c.nearIn);
        m_Projector->SetFarClipPlane(c.farIn);
        m_Projector->CheckConsistency();
        EXPECT_FLOAT_EQ(m_Projector->GetNearClipPlane(), c.nearOut) << c.orthographic << " " << c.nearIn << "/" << c.farIn;
        EXPECT_FLOAT_EQ(m_Projector->GetFarClipPlane(), c.farOut) << c.orthographic << " " << c.nearIn << "/" << c.farIn;
    }
    // Values too close to zero are pushed out to 1e-8 with their sign kept, so -1e-12 becomes
    // -1e-8; a plain 0 goes positive.
    m_Projector->SetFieldOfView(0);
    m_Projector->SetAspectRatio(-1e-12f);
    m_Projector->CheckConsistency();
    EXPECT_EQ(m_Projector->GetFieldOfView(), 1e-8f);
    EXPECT_EQ(m_Projector->GetAspectRatio(), -1e-8f);
}

TEST_F(ProjectorTest, DefaultQueueMovesAfterOpaqueOthersStayUntilReEnabled)
{
    struct Case
    {
        // Having no material gives the same result as queue 2000: both register at 2501. Queues
        // 1000 and 3000 are kept.
        int materialQueue; // 0: no material
        int registered;
    } cases[] = {{0, 2501}, {2000, 2501}, {3000, 3000}, {1000, 1000}};
    for (const Case& c : cases)
    {
        Velka::Material* material = nullptr;
        if (c.materialQueue != 0)
        {
            material = MaterialWithTags("");
            material->SetCustomRenderQueue(c.materialQueue);
        }
        m_Projector->SetMaterial(PPtr<Velka::Material>(material));
        // No RemoveFromManager comes between cases, so adding again has to replace the earlier
        // entry: after the second case 2501 must still be listed once.
        m_Projector->AddToManager();
        EXPECT_EQ(m_Projector->GetRegisteredQueue(), c.registered) << c.materialQueue;
        size_t listed = 0;
        for (const auto& [queue, renderable] : GetRenderManager().GetRenderables())
            listed += queue == c.registered;
        EXPECT_EQ(listed, 1u) << "registered once at " << c.registered;
    }
    // One removal must empty the list, which also catches entries left under a queue from an
    // earlier case.
    m_Projector->RemoveFromManager();
    EXPECT_TRUE(GetRenderManager().GetRenderables().empty());
}

TEST_F(ProjectorTest, StoredFormRoundTripsAndAcceptsTheOlderNames)
{
    FillFixtureProjector(*m_Projector, 5);
    // Four runs: native and swapped byte order, each read first directly and then through
    // SafeReadFixture.
    for (bool swap : {false, true})
        for (bool trees : {false, true})
        {
            SCOPED_TRACE(std::to_string(swap) + " " + std::to_string(trees));
            auto* read = static_cast<Projector*>(Object::Produce(CLASS_ID(Projector), 0, kMemBaseObject, kObjectCreationLocked));
            SerializedFixture fixture;
            MakeFixture(*m_Projector, fixture, swap);
            if (trees)
                SafeReadFixture(*read, fixture);
            else
                ReadFromBytes(*read, fixture.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
            // CheckConsistency would turn an orthographic 5/5 into 5/5.01, so equal planes here
            // show that loading does not apply it.
            EXPECT_EQ(read->GetNearClipPlane(), 5.0f);
            EXPECT_EQ(read->GetFarClipPlane(), 5.0f) << "out-of-range planes load as stored";
            EXPECT_TRUE(read->GetOrthographic());
            EXPECT_EQ(read->GetOrthographicSize(), 2.5f);
            EXPECT_EQ(read->GetIgnoreLayers(), 0x50u);
            EXPECT_EQ(read->GetFieldOfView(), 35.0f);
            EXPECT_EQ(read->GetAspectRatio(), 1.5f);
            EXPECT_EQ(read->GetMaterial().GetInstanceID(), m_Projector->GetMaterial().GetInstanceID());
            // Writing the loaded object again and comparing bytes also covers stored fields that
            // have no check above.
            SerializedFixture again;
            MakeFixture(*read, again, swap);
            EXPECT_EQ(again.data, fixture.data);
            DestroySingleObject(read);
        }
    Projector::InitializeClass(); // what class initialisation runs at start-up
    const AllowNameConversions* renames = GetAllowNameConversions();
    ASSERT_NE(renames, nullptr);
    EXPECT_TRUE(renames->IsAllowed("Projector", "m_Orthographic", "m_IsOrthoGraphic"));
    EXPECT_TRUE(renames->IsAllowed("Projector", "m_OrthographicSize", "m_OrthoGraphicSize"));
}

TEST_F(ProjectorTest, ValuesScriptsMaySetThatAreNotFiniteBuildNoFrustum)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        bool orthographic;
        float nearPlane, farPlane, fov, size;
    } cases[] = {
        {"NaN near", false, nan, 100, 60, 10},
        {"infinite far", false, 0.1f, inf, 60, 10},
        {"NaN field of view", false, 0.1f, 100, nan, 10},
        {"infinite size", true, 0.1f, 100, 60, inf},
        {"equal planes", false, 1, 1, 60, 10},
    };
    // The defaults have to succeed first, otherwise a refusal below would prove nothing.
    Projector::Data data;
    ASSERT_TRUE(m_Projector->BuildData(data)) << "defaults";
    for (const Case& c : cases)
    {
        // Each case sets all five values, so a bad one cannot carry over. CheckConsistency is not
        // called, so equal planes reach BuildData as given.
        m_Projector->SetOrthographic(c.orthographic);
        m_Projector->SetNearClipPlane(c.nearPlane);
        m_Projector->SetFarClipPlane(c.farPlane);
        m_Projector->SetFieldOfView(c.fov);
        m_Projector->SetOrthographicSize(c.size);
        EXPECT_FALSE(m_Projector->BuildData(data)) << c.name;
    }
}

TEST_F(ProjectorTest, DrawsReceiversInsideItsFrustumWithTheProjectorMatrices)
{
    // Two passes make the order visible: the expected list goes through subsets 0 and 2 once per
    // pass, and does not repeat each subset twice in a row.
    Velka::Material* cast = MaterialWithTags("", 2);
    Velka::Material* plain = MaterialWithTags("");
    Velka::Material* ignoring = MaterialWithTags("\"IgnoreProjector\"=\"True\"");
    m_Projector->SetMaterial(PPtr<Velka::Material>(cast));
    // This bit is the layer of the "ignored" renderer, which shares its bounds with "inside", so
    // the mask has to be what keeps it out.
    m_Projector->SetIgnoreLayers(1u << 4);

    // The projector at the origin looks along +z, 0.1 to 100.
    projectortest::LayeredRenderer inside("inside", 0, {plain, ignoring, nullptr}, AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)));
    projectortest::LayeredRenderer behind("behind", 0, {plain}, AABB(Vector3f(0, 0, -10), Vector3f(1, 1, 1)));
    projectortest::LayeredRenderer ignored("ignored", 4, {plain}, AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)));
    CullResults results;
    for (projectortest::LayeredRenderer* r : {&inside, &behind, &ignored})
    {
        r->MarkDirty();
        VisibleRenderer v;
        v.renderer = r;
        results.visibleRenderers.push_back(v);
    }
    // Two passes; the slot whose shader ignores projectors is skipped, a slot without a material is drawn.
    EXPECT_EQ(Draw(results), (std::vector<std::string>{"inside sub=0", "inside sub=2", "inside sub=0", "inside sub=2"}));
    // Rebuilt from settings unchanged since the draw, so its matrices must equal those Render left
    // on the device.
    Projector::Data data;
    ASSERT_TRUE(m_Projector->BuildData(data));
    const Matrix4x4f projector = Builtin("_Projector"), distance = Builtin("_ProjectorDistance"), clip = Builtin("_ProjectorClip");
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(projector.m_Data[i], data.texture.m_Data[i]) << i;
        EXPECT_FLOAT_EQ(distance.m_Data[i], data.distance.m_Data[i]) << i;
        EXPECT_FLOAT_EQ(clip.m_Data[i], data.clip.m_Data[i]) << i;
    }
    // A point 50 along the axis: distance 0.5 of the far plane, and the
    // texture centre.
    EXPECT_NEAR(distance.MultiplyPoint3(Vector3f(0, 0, 50)).x, 0.5f, 1e-6f);
    // The texture matrix is projective: x and y must be divided by w before they are texture
    // coordinates.
    const Vector4f t = projector.MultiplyVector4(Vector4f(0, 0, 50, 1));
    EXPECT_NEAR(t.x / t.w, 0.5f, 1e-5f);
    EXPECT_NEAR(t.y / t.w, 0.5f, 1e-5f);

    // A replacement shader, a camera without the projector's layer, no material: nothing.
    CullResults replaced;
    // These are the same receivers that were drawn above, so an empty result comes from the
    // replacement shader alone.
    replaced.visibleRenderers = results.visibleRenderers;
    replaced.replacementShader = plain->GetShader();
    EXPECT_TRUE(Draw(replaced).empty());
    // ~1u clears only bit 0, the projector's layer. The full mask returns afterwards, so the last
    // check depends on the missing material alone.
    m_Camera->SetCullingMask(~1u);
    EXPECT_TRUE(Draw(results).empty()) << "the camera does not render layer 0";
    m_Camera->SetCullingMask(~0u);
    m_Projector->SetMaterial(PPtr<Velka::Material>());
    EXPECT_TRUE(Draw(results).empty());
}
