// The sky on the recording device: which passes draw which mesh, the sky's
// matrices and light values, the camera's choice of material and the
// skybox events.
#include "Runtime/Camera/Effects/SkyboxDrawing.h"
#include "Runtime/Camera/Skybox.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <regex>

#include "Runtime/Camera/Effects/SkyboxMeshes.h"
#include "Runtime/Camera/Fixtures/SkyboxFixtures.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/TestSupport/RenderLoopTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Shaders/GrabPassHooks.h"
#include "TestSupport/LogCapture.h"

namespace skyboxtest
{
bool Same(const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0; }

using rendertest::LightMode;
using rendertest::Pass;

// The scene's sky as the hook below hands it out, the same for each camera. SetUp and TearDown
// clear it, so no test sees a material left by another.
Velka::Material* g_SceneSky = nullptr;
Velka::Material* SceneSky(Camera&) { return g_SceneSky; }

bool g_HasSun = false;
ColorRGBAf g_SunColor(0, 0, 0, 0);
Vector3f g_SunDirection(0, 0, -1);
bool Sun(ColorRGBAf& color, Vector3f& direction)
{
    // With no sun the outputs stay untouched, so the colour and direction that reach the device in
    // that case are the caller's own defaults.
    if (!g_HasSun)
        return false;
    color = g_SunColor;
    direction = g_SunDirection;
    return true;
}

// What the device held while the sky's lights were set up (inside DrawSkybox).
Matrix4x4f g_WorldDuringDraw, g_ProjectionDuringDraw;
// Takes the place of the setupNoLights hook. Besides logging the call it reads the device's
// matrices, which is how a test sees the values in force during DrawSkybox, since they are put
// back before it returns.
void NoLights(Corvex::ShaderPassContext&)
{
    rendertest::Log("Lights none");
    g_WorldDuringDraw = GetGfxDevice().GetWorldMatrix();
    g_ProjectionDuringDraw = GetGfxDevice().GetProjectionMatrix();
}

class SkyboxTest : public rendertest::RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        // The hook group is copied, changed in two places and set back whole, so the hooks not
        // named here keep what they had after the base SetUp.
        CameraRenderLoopHooks services = GetCameraHooks().renderLoop;
        services.getSkyboxMaterial = &SceneSky;
        services.drawSkybox = [](Camera& camera, Velka::Material& material) { DrawSkybox(&material, &camera); };
        SetCameraHookGroup(&CameraHooks::renderLoop, services);
        CameraRenderLoopLightHooks lights = GetCameraHooks().renderLoopLights;
        lights.getSun = &Sun;
        lights.setupNoLights = &NoLights;
        SetCameraHookGroup(&CameraHooks::renderLoopLights, lights);
        g_SceneSky = nullptr;
        g_HasSun = false;
    }
    void TearDown() override
    {
        CleanupSkyboxMeshes();
        g_SceneSky = nullptr;
        RenderLoopTest::TearDown();
    }

    // A sky whose passes are given whole, labelled p0, p1 … by position.
    Velka::Material* Sky(const std::vector<std::string>& passes)
    {
        std::string text = "Shader \"Sky\" { SubShader { ";
        for (const std::string& p : passes)
            text += p;
        return MakeMaterial(MakeShader(text + "} }"));
    }
    // Numbers the passes from first: Plain(3, 3) gives p3, p4 and p5, which lets a list go on
    // after a pass of another kind.
    static std::vector<std::string> Plain(int count, int first = 0)
    {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i)
            out.push_back(Pass("p" + std::to_string(first + i)));
        return out;
    }

    // The passes bound and the draws, buffer names dropped: "Pass p0",
    // "Draw 24 [first count]".
    std::vector<std::string> Draws() const
    {
        std::vector<std::string> out;
        // The three groups are the stride, first vertex and vertex count, so "DrawBuffers
        // index=null vb7/24 [0 0 0 0 12 6]" becomes "Draw 24 [12 6]". A draw of another shape,
        // such as an indexed one, does not match and is kept whole, so the comparison fails with
        // the full line on show.
        const std::regex draw("DrawBuffers index=null vb[0-9]+/([0-9]+) \\[0 0 0 0 ([0-9]+) ([0-9]+)\\]");
        for (const std::string& line : Filtered({"SetShaders", "DrawBuffers"}))
        {
            std::smatch m;
            if (std::regex_match(line, m, draw))
                out.push_back("Draw " + m[1].str() + " [" + m[2].str() + " " + m[3].str() + "]");
            else
                out.push_back(line);
        }
        return out;
    }
    // A face has six vertices, so Face(2, 2) expects pass p2 with vertices 12 to 17 of the 24-byte
    // cube buffer.
    static std::vector<std::string> Face(int pass, int face)
    {
        return {"Pass p" + std::to_string(pass), "Draw 24 [" + std::to_string(6 * face) + " 6]"};
    }
    static std::vector<std::string> Sphere(std::initializer_list<int> passes)
    {
        std::vector<std::string> out;
        for (int p : passes)
        {
            out.push_back("Pass p" + std::to_string(p));
            out.push_back("Draw 28 [0 5040]");
        }
        return out;
    }
    static std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    Skybox* AddSkybox(Camera& camera)
    {
        VelkaStr error;
        auto* skybox = static_cast<Skybox*>(AddComponentWithRequirements(camera.GetGameObject(), CLASS_ID(Skybox), nullptr, &error));
        EXPECT_NE(skybox, nullptr) << error;
        return skybox;
    }
};

// The rule under test: a shader with exactly six passes, none of them lit, is a cube sky, where
// pass i draws face i. Other shaders draw the whole sphere once per pass, leaving out passes such
// as ShadowCaster and ForwardAdd.
TEST_F(SkyboxTest, SixUnlitPassesDrawTheCubeFaceByFaceAndEveryOtherSkyTheSphere)
{
    // The grab pass takes index 2 and so uses up that face. The passes after it keep their own
    // index: p3 still draws face 3, from vertex 18.
    std::vector<std::string> withGrab = Plain(2);
    withGrab.push_back("GrabPass { } ");
    const std::vector<std::string> rest = Plain(3, 3);
    withGrab.insert(withGrab.end(), rest.begin(), rest.end());
    // The count is six here too, but the single ForwardBase pass is enough to choose the sphere,
    // and all six passes then draw it.
    std::vector<std::string> forwardBase = Plain(5);
    forwardBase.push_back(Pass("p5", LightMode("ForwardBase")));
    // Of these five, the ShadowCaster and ForwardAdd passes are skipped, which leaves p0, p2 and
    // p3.
    const std::vector<std::string> five = {Pass("p0"), Pass("p1", LightMode("ShadowCaster")), Pass("p2", LightMode("Vertex")),
                                           Pass("p3", LightMode("ForwardBase")), Pass("p4", LightMode("ForwardAdd"))};
    std::vector<std::string> seven = Plain(3);
    seven.push_back(Pass("p3", LightMode("ShadowCaster")));
    const std::vector<std::string> tail = Plain(3, 4);
    seven.insert(seven.end(), tail.begin(), tail.end());
    // Six passes but VERTEXLM, which is no lit pass: still the cube.
    std::vector<std::string> vertexLM = Plain(5);
    vertexLM.push_back(Pass("p5", LightMode("VertexLM")));

    const struct
    {
        const char* name;
        std::vector<std::string> passes;
        std::vector<std::string> expected;
    } cases[] = {
        {"six faces", Plain(6), Join({Face(0, 0), Face(1, 1), Face(2, 2), Face(3, 3), Face(4, 4), Face(5, 5)})},
        {"a grab pass leaves its face undrawn", withGrab, Join({Face(0, 0), Face(1, 1), Face(3, 3), Face(4, 4), Face(5, 5)})},
        {"six passes, one of them FORWARDBASE", forwardBase, Sphere({0, 1, 2, 3, 4, 5})},
        {"five passes", five, Sphere({0, 2, 3})},
        {"seven passes", seven, Sphere({0, 1, 2, 4, 5, 6})},
        {"one pass", Plain(1), Sphere({0})},
        {"six with VERTEXLM", vertexLM, Join({Face(0, 0), Face(1, 1), Face(2, 2), Face(3, 3), Face(4, 4), Face(5, 5)})},
    };
    // Grab passes are supported where render textures are.
    const GrabPassHooks savedGrab = GetGrabPassHooks();
    // The hooks are global, so the changed copy is put in only for this loop and the saved one
    // goes back after it.
    GrabPassHooks grab = savedGrab;
    grab.renderTexturesEnabled = [] { return true; };
    SetGrabPassHooks(grab);
    gGraphicsCaps.npotRenderTextures = 1;
    gGraphicsCaps.hasRenderToTexture = true;
    Camera* camera = NewCamera();
    for (const auto& c : cases)
    {
        Velka::Material* sky = Sky(c.passes);
        // Makes sure the material carries the shader written above, since with another one the
        // pass list would say nothing about the case.
        ASSERT_EQ(sky->GetShader()->GetShaderName(), VelkaStr("Sky")) << c.name;
        m_Device.ClearLog();
        DrawSkybox(sky, camera);
        EXPECT_EQ(Draws(), c.expected) << c.name;
        CleanupSkyboxMeshes();
    }
    SetGrabPassHooks(savedGrab);
    m_Device.ClearLog();
    // A null material must return before any device call, not merely draw nothing.
    DrawSkybox(nullptr, camera);
    EXPECT_TRUE(m_Device.Lines().empty());
}

TEST_F(SkyboxTest, SkyMatricesPushDepthToTheFarPlaneAndScaleTheWorldAroundTheCamera)
{
    Camera* camera = NewCamera(Vector3f(1, 2, 3));
    camera->SetNear(0.3f);
    camera->SetFar(700.0f);
    // Worked out in double and then narrowed, because the matrix entries are compared exactly: n
    // is about 0.003 and f is 7000.
    const float n = float(0.01 * double(0.3f));
    const float f = float(10.0 * double(700.0f));
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f view;
    // This view undoes the camera's translation and is set by hand, so the check on it below shows
    // that SetSkyboxMatrices leaves the view matrix alone.
    view.SetTranslate(Vector3f(-1, -2, -3));
    device.SetViewMatrix(view);

    for (bool orthographic : {false, true})
    {
        camera->SetOrthographic(orthographic);
        SetSkyboxMatrices(*camera, device);
        // The starting point is the identity or the camera's own projection, and just three
        // entries in rows 2 and 3 are replaced. In the orthographic case the identity's 1 at row
        // 3, column 3 therefore stays.
        Matrix4x4f expected;
        if (orthographic)
            expected.SetIdentity();
        else
            camera->GetSkyboxProjectionMatrix(n, expected);
        const Matrix4x4f& p = device.GetProjectionMatrix();
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                float want = expected.Get(row, column);
                if (row == 2 && column == 2)
                    want = -0.999999f;
                else if (row == 2 && column == 3)
                    want = -1.999999f * n;
                else if (row == 3 && column == 2)
                    want = -1.0f;
                EXPECT_EQ(p.Get(row, column), want) << orthographic << " " << row << " " << column;
            }
        const Matrix4x4f& w = device.GetWorldMatrix();
        // The scale is on the diagonal and the camera's position in the last column, so a mesh
        // point one unit out lands 7000 units from (1, 2, 3).
        const float wantWorld[4][4] = {{f, 0, 0, 1}, {0, f, 0, 2}, {0, 0, f, 3}, {0, 0, 0, 1}};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ(w.Get(row, column), wantWorld[row][column]) << orthographic << " " << row << " " << column;
        EXPECT_TRUE(Same(device.GetViewMatrix(), view)) << orthographic;
    }

    // Every direction ahead of the perspective camera lands just inside the far plane.
    camera->SetOrthographic(false);
    SetSkyboxMatrices(*camera, device);
    // Applied right to left: (0, 0, -1) goes to (1, 2, -6997) in the world and to (0, 0, -7000) in
    // the view, as the two translations cancel.
    const Matrix4x4f clip = device.GetProjectionMatrix() * view * device.GetWorldMatrix();
    for (const Vector3f& d : {Vector3f(0, 0, -1), Vector3f(0.5f, 0.3f, -0.8f), Vector3f(-0.4f, -0.4f, -0.8f)})
    {
        const Vector4f c = clip.MultiplyVector4(Vector4f(d.x, d.y, d.z, 1.0f));
        // For z = -7000 this is 0.999999 - 1.999999 * 0.003 / 7000, about 0.999998. The factor a
        // little under 1 keeps the sky short of the far plane, where rounding could clip it.
        const float depth = c.z / c.w;
        EXPECT_GT(depth, 0.9999f) << d.x << " " << d.y;
        EXPECT_LT(depth, 1.0f) << d.x << " " << d.y;
    }
}

TEST_F(SkyboxTest, DrawingLeavesTheDevicesMatricesAsTheyWereOnEveryPath)
{
    Camera* camera = NewCamera(Vector3f(4, 5, 6));
    GfxDevice& device = GetGfxDevice();
    // Three different matrices, none of them the identity, so a missing restore or one that swaps
    // two of them shows up.
    Matrix4x4f world, view, projection;
    world.SetTranslate(Vector3f(7, 8, 9));
    view.SetScale(Vector3f(2, 2, 2));
    projection.SetScale(Vector3f(3, 3, 3));
    const struct
    {
        // The last sky has a pass but none that draws, which covers the path where matrices and
        // lights are set up and no mesh follows.
        const char* name;
        Velka::Material* sky;
    } cases[] = {{"cube", Sky(Plain(6))}, {"sphere", Sky(Plain(1))}, {"no drawable pass", Sky({Pass("p0", LightMode("ShadowCaster"))})}};
    for (const auto& c : cases)
    {
        device.SetWorldMatrix(world);
        device.SetViewMatrix(view);
        device.SetProjectionMatrix(projection);
        // Reset for each case, so a draw that never reached NoLights fails below instead of
        // passing on the previous case's matrix.
        g_WorldDuringDraw = Matrix4x4f::identity;
        DrawSkybox(c.sky, camera);
        // The sky's own world matrix was in force while it drew.
        EXPECT_EQ(g_WorldDuringDraw.Get(0, 3), 4.0f) << c.name;
        EXPECT_EQ(g_WorldDuringDraw.Get(0, 0), float(10.0 * double(camera->GetFar()))) << c.name;
        EXPECT_TRUE(Same(device.GetWorldMatrix(), world)) << c.name;
        EXPECT_TRUE(Same(device.GetViewMatrix(), view)) << c.name;
        EXPECT_TRUE(Same(device.GetProjectionMatrix(), projection)) << c.name;
    }
}

TEST_F(SkyboxTest, SkyLightsCarryTheSunsColourOutsideProbeRendersAndItsDirectionAlways)
{
    GfxDevice& device = GetGfxDevice();
    // Looks a shader constant up by name. An unknown name is reported and yields a default vector,
    // so the index -1 never gets to GetVector.
    const auto vector = [&](const char* name) {
        int index = -1;
        EXPECT_TRUE(IsBuiltinVectorParam(name, index)) << name;
        return index >= 0 ? device.GetBuiltinParamValues().GetVector(index) : Vector4f();
    };
    const char* const shNames[7] = {"velka_SHAr", "velka_SHAg", "velka_SHAb", "velka_SHBr", "velka_SHBg", "velka_SHBb", "velka_SHC"};
    // Between the last two cases only the probe changes: the colour falls to zero and the
    // direction stays. The 2.0 also shows that the colour is not clamped to 1.
    const struct
    {
        const char* name;
        bool sun;
        bool probe;
        Vector4f color;
        Vector4f direction;
    } cases[] = {
        {"no sun", false, false, Vector4f(0, 0, 0, 0), Vector4f(0, 0, -1, 0)},
        {"sun", true, false, Vector4f(0.5f, 0.25f, 2.0f, 1.0f), Vector4f(0.6f, -0.8f, 0, 0)},
        {"sun while a probe renders", true, true, Vector4f(0, 0, 0, 0), Vector4f(0.6f, -0.8f, 0, 0)},
    };
    for (const auto& c : cases)
    {
        g_HasSun = c.sun;
        g_SunColor = ColorRGBAf(0.5f, 0.25f, 2.0f, 1.0f);
        g_SunDirection = Vector3f(0.6f, -0.8f, 0);
        // Fills the seven vectors with nines first, so the values checked later must have been
        // written by SetupSkyboxLighting. GetVector hands out a reference, which is what makes the
        // assignment reach the device's values.
        for (int i = 0; i < 7; ++i)
            device.GetBuiltinParamValues().GetVector([&] {
                int index = -1;
                IsBuiltinVectorParam(shNames[i], index);
                return index;
            }()) = Vector4f(9, 9, 9, 9);
        m_Device.ClearLog();
        {
            // The pointer lets the scope object exist for one case only. The render count is 1
            // while it lives and back to 0 once the block ends, so the lighting call has to stay
            // inside.
            std::unique_ptr<ReflectionProbeRenderScope> probe;
            if (c.probe)
                probe = std::make_unique<ReflectionProbeRenderScope>();
            EXPECT_EQ(GetReflectionProbeRenderCount(), c.probe ? 1 : 0);
            SetupSkyboxLighting(nullptr, device);
        }
        EXPECT_EQ(GetReflectionProbeRenderCount(), 0);
        EXPECT_EQ(vector("_LightColor0"), c.color) << c.name;
        EXPECT_EQ(vector("_WorldSpaceLightPos0"), c.direction) << c.name;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(vector(shNames[i]), Vector4f(0, 0, 0, 0)) << c.name << " " << shNames[i];
        EXPECT_EQ(vector("velka_SHC"), Vector4f(0, 0, 0, 1)) << c.name;
        EXPECT_EQ(Filtered({"Lights"}), std::vector<std::string>{"Lights none"}) << c.name;
    }
}

TEST_F(SkyboxTest, CamerasOwnEnabledSkyboxWithAMaterialOverridesTheScenesSky)
{
    Camera* camera = NewCamera();
    Velka::Material* scene = Sky(Plain(1));
    Velka::Material* own = Sky(Plain(1));
    g_SceneSky = scene;
    EXPECT_EQ(camera->GetSkyboxMaterial(), scene);
    Skybox* skybox = AddSkybox(*camera);
    ASSERT_NE(skybox, nullptr);
    EXPECT_TRUE(skybox->GetEnabled());
    EXPECT_EQ(skybox->GetMaterial(), nullptr);
    // Being enabled is not enough: without a material of its own the component is passed over.
    EXPECT_EQ(camera->GetSkyboxMaterial(), scene);

    skybox->SetMaterial(own);
    EXPECT_EQ(skybox->GetMaterialInstanceID(), own->GetInstanceID());
    EXPECT_EQ(camera->GetSkyboxMaterial(), own);
    skybox->SetEnabled(false);
    EXPECT_EQ(camera->GetSkyboxMaterial(), scene);
    skybox->SetEnabled(true);
    skybox->SetMaterialInstanceID(own->GetInstanceID() + 1000); // stored, but resolves to nothing
    EXPECT_EQ(skybox->GetMaterial(), nullptr);
    EXPECT_EQ(camera->GetSkyboxMaterial(), scene);
    skybox->SetMaterial(own);
    skybox->SetMaterial(nullptr);
    EXPECT_EQ(skybox->GetMaterialInstanceID(), 0);
    EXPECT_EQ(camera->GetSkyboxMaterial(), scene);
    g_SceneSky = nullptr;
    EXPECT_EQ(camera->GetSkyboxMaterial(), nullptr);
}

TEST_F(SkyboxTest, RenderSkyboxDrawsBetweenItsEventsOnlyForSkyboxClearsWithAMaterial)
{
    Camera* camera = NewCamera();
    Velka::Material* sky = Sky(Plain(1));
    // Both the clear flag and the material are needed, and when either is missing the events are
    // left out as well as the draw.
    const struct
    {
        const char* name;
        unsigned flags;
        bool material;
        std::vector<std::string> expected;
    } cases[] = {
        {"skybox", Camera::kSkybox, true, {"Event 14", "Pass p0", "DrawBuffers", "Event 15"}},
        {"solid colour", Camera::kSolidColor, true, {}},
        {"skybox without a material", Camera::kSkybox, false, {}},
    };
    for (const auto& c : cases)
    {
        g_SceneSky = c.material ? sky : nullptr;
        camera->SetClearFlags(c.flags);
        m_Device.ClearLog();
        camera->RenderSkybox();
        std::vector<std::string> lines = Filtered({"Event", "SetShaders", "DrawBuffers"});
        // Cuts draws to their first word, as the buffer name and vertex range are not at issue
        // here. Calling rfind with position 0 makes it a prefix test.
        for (std::string& line : lines)
            if (line.rfind("DrawBuffers", 0) == 0)
                line = "DrawBuffers";
        EXPECT_EQ(lines, c.expected) << c.name;
    }
}

TEST_F(SkyboxTest, ASkyThatResolvesToNothingDrawsAndLogsNothingFrameAfterFrame)
{
    Camera* camera = NewCamera();
    camera->SetClearFlags(Camera::kSkybox);
    Skybox* skybox = AddSkybox(*camera);
    ASSERT_NE(skybox, nullptr);
    // This ID resolves to nothing and SetUp left the scene without a sky, so both sources come up
    // empty.
    skybox->SetMaterialInstanceID(424242);
    LogCapture log;
    m_Device.ClearLog();
    // Running three frames also catches a message or draw that appears only after the first one.
    for (int frame = 0; frame < 3; ++frame)
        camera->Clear();
    // No usable sky: the colour is cleared with the rest, nothing drawn.
    std::vector<std::string> lines = Filtered({"Clear", "DrawBuffers", "Event"});
    // Drops the colour values. A line without " color" is kept whole, since substr reads npos as
    // up to the end.
    for (std::string& line : lines)
        line = line.substr(0, line.find(" color"));
    EXPECT_EQ(lines, std::vector<std::string>(3, "Clear flags=7"));
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(SkyboxTest, DeviceLossBetweenFramesRebuildsBothMeshes)
{
    Camera* camera = NewCamera();
    Velka::Material* faces = Sky(Plain(6));
    Velka::Material* sphere = Sky(Plain(1));
    // One frame uses both meshes, cube first, which fixes the order of the deletions checked
    // below.
    const auto frame = [&] {
        DrawSkybox(faces, camera);
        DrawSkybox(sphere, camera);
    };
    frame();
    VertexBuffer* cube = GetSkyboxCubeVertexBuffer();
    VertexBuffer* ball = GetSkyboxSphereVertexBuffer();
    const std::vector<uint8_t> cubeBytes = static_cast<RecordingVertexBuffer*>(cube)->m_Data;
    const std::vector<uint8_t> ballBytes = static_cast<RecordingVertexBuffer*>(ball)->m_Data;
    const std::string cubeName = RecordingGfxDevice::NameOf(cube), ballName = RecordingGfxDevice::NameOf(ball);
    m_Device.ClearLog();
    frame();
    EXPECT_TRUE(Filtered({"CreateVertexBuffer", "DeleteVertexBuffer"}).empty()) << "kept while not lost";

    // The loss comes before ClearLog, so the log holds only what the next frame does about it.
    m_Device.ReleaseAllBuffersForReset();
    m_Device.ClearLog();
    frame();
    const std::vector<std::string> lines = Filtered({"DeleteVertexBuffer", "DrawBuffers"});
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "DeleteVertexBuffer " + cubeName);
    VertexBuffer* newCube = GetSkyboxCubeVertexBuffer();
    VertexBuffer* newBall = GetSkyboxSphereVertexBuffer();
    // Names are compared and not pointers, because a new buffer may be allocated at an address
    // just freed.
    EXPECT_NE(RecordingGfxDevice::NameOf(newCube), cubeName);
    EXPECT_NE(RecordingGfxDevice::NameOf(newBall), ballName);
    // The sphere's buffer is replaced when its own draw comes, after the cube's draws, so its
    // deletion is counted rather than looked up at a fixed index.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "DeleteVertexBuffer " + ballName), 1);
    EXPECT_EQ(static_cast<RecordingVertexBuffer*>(newCube)->m_Data, cubeBytes);
    EXPECT_EQ(static_cast<RecordingVertexBuffer*>(newBall)->m_Data, ballBytes);
    // Every draw of the frame read the rebuilt buffers.
    for (const std::string& line : lines)
    {
        if (line.rfind("DrawBuffers", 0) != 0)
            continue;
        // The space before the name and the slash after it keep vb1 from matching inside vb12.
        EXPECT_TRUE(line.find(" " + RecordingGfxDevice::NameOf(newCube) + "/") != std::string::npos ||
                    line.find(" " + RecordingGfxDevice::NameOf(newBall) + "/") != std::string::npos)
            << line;
    }
}

TEST_F(SkyboxTest, StoredFormRoundTripsInBothByteOrdersWithAndWithoutTypeTrees)
{
    const auto loose = [] {
        auto* skybox = static_cast<Skybox*>(Object::Produce(CLASS_ID(Skybox), 0, kMemBaseObject, kObjectCreationLocked));
        skybox->Reset();
        return skybox;
    };
    // Seed 0 gives no material and seed 3 gives one; with the two byte orders and two ways of
    // reading that makes eight rounds.
    for (int seed : {0, 3})
        for (bool swap : {false, true})
            for (bool trees : {false, true})
            {
                SCOPED_TRACE(std::to_string(seed) + " " + std::to_string(swap) + " " + std::to_string(trees));
                Skybox* source = loose();
                Skybox* target = loose();
                FillFixtureSkybox(*source, seed);
                source->SetEnabled(seed == 0);
                // A leftover value that the read has to overwrite. It matters for seed 0, where
                // the stored ID is 0 and an untouched target could otherwise pass.
                target->SetMaterialInstanceID(99);
                SerializedFixture fixture;
                MakeFixture(*source, fixture, swap);
                // With type trees the read is given the whole fixture, field descriptions
                // included. Without them it gets only the bytes and has to be told whether to
                // swap.
                if (trees)
                    SafeReadFixture(*target, fixture);
                else
                    ReadFromBytes(*target, fixture.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
                EXPECT_EQ(target->GetMaterialInstanceID(), source->GetMaterialInstanceID());
                EXPECT_EQ(target->GetMaterialInstanceID() == 0, seed == 0);
                EXPECT_EQ(target->GetEnabled(), seed == 0);
                SerializedFixture again;
                MakeFixture(*target, again, swap);
                EXPECT_EQ(again.data, fixture.data);

                // "Base" of type "Skybox": the behaviour's fields, then the material.
                EXPECT_STREQ(fixture.tree.Root().Name(), "Base");
                EXPECT_STREQ(fixture.tree.Root().Type(), "Skybox");
                EXPECT_EQ(fixture.tree.Root().GetNode().m_Version, 1);
                std::vector<std::string> names;
                TypeTreeIterator last;
                // Next steps from sibling to sibling, so only the top-level fields are listed, and
                // last ends on the material reference examined below.
                for (TypeTreeIterator field = fixture.tree.Root().Children(); !field.IsNull(); field = field.Next())
                {
                    names.push_back(field.Name());
                    last = field;
                }
                EXPECT_EQ(names, (std::vector<std::string>{"m_GameObject", "m_Enabled", "m_CustomSkybox"}));
                ASSERT_FALSE(last.IsNull());
                EXPECT_STREQ(last.Type(), "PPtr<Material>");
                EXPECT_EQ(last.GetNode().m_MetaFlag & 0x800u, 0x800u);
                DestroySingleObject(source);
                DestroySingleObject(target);
            }
    // A fresh component is enabled and has no material.
    Skybox* fresh = loose();
    EXPECT_TRUE(fresh->GetEnabled());
    EXPECT_EQ(fresh->GetMaterialInstanceID(), 0);
    DestroySingleObject(fresh);
}
} // namespace skyboxtest
