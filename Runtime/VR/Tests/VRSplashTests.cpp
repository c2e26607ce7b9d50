// The headset's start-up splash over a scripted headset: its grey camera
// and two quads, the first scene's load taken over (asynchronous, held back
// until the splash's time is up and the load's background part is done),
// the quads hidden, the scene let in and the splash's objects gone; built-in
// resources present or missing; a device that goes mid-splash.
// The clock is the test's, so no outcome depends on machine speed.
#include <string>
#include <vector>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Utilities/TimeSinceStartup.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Loading/AsyncOperation.h"
#include "Runtime/Meshes/Fixtures/MeshFixtures.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/TestSupport/FaceNormalCube.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/VR/Tests/VRTestSupport.h"
#include "Runtime/VR/VRSplashScreen.h"
#include "TestSupport/TemporaryFolder.h"

namespace vrtest
{
namespace
{
// The time the splash sees while TestClock is installed. It moves only when a test sets it, so the
// tests can stand just before or exactly on a limit.
double s_Now = 0.0;
double TestClock() { return s_Now; }

// A load whose background part and integration the test finishes by hand.
class ScriptedLoad : public PreloadManagerOperation
{
public:
    // Does nothing: the tests move the load along with SetStatus, in whatever order they need.
    void Perform() override {}
    bool GetAllowSceneActivation() const override { return allowActivation; }
    void SetAllowSceneActivation(bool allow) override { allowActivation = allow; }
    // Starts as true, so finding it false proves that the splash held the scene back.
    bool allowActivation = true;
};

// Set by LoadFirstScene. The test owns one reference to it, which TearDown releases.
ScriptedLoad* s_Load = nullptr;
// One entry per load call, holding its asynchronous flag, so the size gives the number of loads
// and the values their kind.
std::vector<bool> s_Loads;
// Takes the place of the first scene's load through the VR hooks. An asynchronous call returns a
// new operation; a synchronous one is only noted and returns null, as there is nothing to wait
// for.
AsyncOperation* LoadFirstScene(bool asynchronous)
{
    s_Loads.push_back(asynchronous);
    if (!asynchronous)
        return nullptr;
    s_Load = new ScriptedLoad;
    // The test keeps a reference of its own to watch the splash give its back.
    s_Load->Retain();
    return s_Load;
}

// Looks the object up by ID, because a kept pointer would dangle once the object is destroyed. ID
// 0 stands for no object and counts as not alive.
bool Alive(int instanceID) { return instanceID != 0 && Object::IDToPointer(instanceID) != nullptr; }

struct QuadSeen
{
    Vector3f localPosition;
    Vector3f localScale;
    // 0 unless the quad has a renderer with exactly one material, so a missing or a second
    // material shows up in the comparison with the splash's own ID.
    int materialID;
    bool meshFilter;
};

// Copies out what the tests compare for each child of the root, in child order, and checks the
// names on the way. The caller relies on that order: entry 0 is matched with the splash's material
// 0.
std::vector<QuadSeen> QuadsUnder(Velka::GameObject& root)
{
    std::vector<QuadSeen> quads;
    Transform& transform = *root.QueryComponentTransform();
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Velka::GameObject& quad = transform.GetChild(i).GetGameObject();
        EXPECT_EQ(std::string(quad.GetName()), "Quad");
        auto* renderer = quad.QueryComponent<Renderer>();
        const int material = renderer != nullptr && renderer->GetMaterialCount() == 1 ? renderer->GetMaterial(0).GetInstanceID() : 0;
        quads.push_back({transform.GetChild(i).GetLocalPosition(), transform.GetChild(i).GetLocalScale(), material,
                         quad.QueryComponent<MeshFilter>() != nullptr});
    }
    return quads;
}
} // namespace

class VRSplash : public VRLayerTest
{
protected:
    void SetUp() override
    {
        VRLayerTest::SetUp();
        // The clock does not start at zero, so a splash that took its start time for granted would
        // end at the wrong moment. Counted from a first frame at 10.0, the time is up at 14.5.
        s_Now = 10.0;
        s_Load = nullptr;
        s_Loads.clear();
        SetTimeSinceStartupFunctionForTests(&TestClock);
        // The hook must be in place before the first splash frame, since that frame starts the
        // load.
        m_VRHooks.Edit([](VRHooks& hooks) { hooks.loadFirstScene = &LoadFirstScene; });
        m_Settings->m_ShowVelkaSplashScreen = true;
        // Installs the frame-start slot, through which FrameAt drives the splash.
        VRModuleSetup();
    }
    // Undoes things in reverse: built-in resources, then the persistent manager, then the file
    // system beneath them. The base class's tear-down runs while the test's load and clock are
    // still there, and the real clock returns last.
    void TearDown() override
    {
        if (m_Builtins)
            CleanupBuiltinResourceManager();
        delete m_Manager;
        if (m_CreatedFileSystem)
            DestroyFileSystem();
        VRLayerTest::TearDown();
        // Matches the Retain in LoadFirstScene.
        if (s_Load != nullptr)
            s_Load->Release();
        s_Load = nullptr;
        SetTimeSinceStartupFunctionForTests(nullptr);
    }
    // The built-in resource file with the splash's shader, its two textures
    // and the quad mesh.
    void LoadBuiltins()
    {
        // The fixture shaders' programs are glcore ones.
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNameCount = 1;
        m_Device.SetOpenGLLevel(13);
        // Noted so that TearDown destroys the file system only if this test made it; the
        // persistent manager is handled the same way through m_Manager.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        if (GetPersistentManagerPtr() == nullptr)
            m_Manager = new PathTablePersistentManager(2);
        SerializedFileDescription description;
        description.typeTrees = true;
        AddBuiltinShaderResources(description);
        AddSplashScreenTextureFixtures(description);
        AddTexture2DFixture(description, 10403, "VelkaSplash-cube.png", 16, 16, kTexFormatRGBA32, false);
        // A cube serves as the quad's mesh, as the test compares only which mesh is used and not
        // its shape. It is needed just for writing the file and is destroyed right after.
        Mesh* quad = MakeFaceNormalCube();
        AddMeshFixture(description, *quad, 10210);
        DestroySingleObject(quad);
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        const std::string path = m_Resources.PathOf("velka default resources");
        ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        // Remapped before the resources are initialised, so that the built-in path leads to the
        // file just written in the temporary folder.
        GetPersistentManager().SetPathRemap("library/velka default resources", path.c_str());
        InitializeBuiltinResources();
        // Set last: a failed ASSERT above returns from this function only, and TearDown must then
        // not clean up resources that were never initialised.
        m_Builtins = true;
    }
    // The VRFrameStart player-loop slot at that time.
    static void FrameAt(double now)
    {
        // The clock is set first, since the splash reads it while the slot runs.
        s_Now = now;
        RunSlot(PlayerLoopSlot::VRFrameStart);
    }

    TemporaryFolder m_Resources{"velka-vr-splash"};
    bool m_Builtins = false;
    bool m_CreatedFileSystem = false;
    PersistentManager* m_Manager = nullptr;
};

// No built-in resources here: the quads go without mesh and texture, and the
// splash runs its course all the same.
TEST_F(VRSplash, TheSplashHoldsTheFirstSceneUntilItsTimeIsUpAndTheLoadIsReadyThenGoes)
{
    VRDeviceOculus* device = StartHeadset(PresentHeadset());
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->ShouldShowSplash());
    // Switched off first, so that finding it on after ShowSplash shows that starting the device
    // resets it.
    device->SetShowDeviceView(false);
    m_Device.ClearLog();

    device->ShowSplash();
    VRSplashScreen* splash = device->GetSplash();
    ASSERT_NE(splash, nullptr);
    device->ShowSplash();
    EXPECT_EQ(device->GetSplash(), splash) << "one splash at a time";
    // The device was started for the splash's camera.
    EXPECT_TRUE(device->GetShowDeviceView());
    Velka::GameObject* cameraObject = splash->GetCameraObject();
    ASSERT_NE(cameraObject, nullptr);
    EXPECT_EQ(std::string(cameraObject->GetName()), "camera");
    Camera* camera = cameraObject->QueryComponent<Camera>();
    ASSERT_NE(camera, nullptr);
    const ColorRGBAf background = camera->GetBackgroundColor();
    EXPECT_FLOAT_EQ(background.r, 77.0f / 255.0f);
    EXPECT_FLOAT_EQ(background.g, 77.0f / 255.0f);
    EXPECT_FLOAT_EQ(background.b, 77.0f / 255.0f);
    EXPECT_FLOAT_EQ(background.a, 0.0f);
    Velka::GameObject* root = splash->GetRootObject();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(root->GetName()), "SplashRootObject");
    EXPECT_EQ(root->QueryComponentTransform()->GetParent(), nullptr) << "unparented after placing";
    // The quads are made in the first frame and not with the splash, so the root is still empty.
    EXPECT_EQ(root->QueryComponentTransform()->GetChildrenCount(), 0);
    EXPECT_TRUE(s_Loads.empty()) << "nothing loads before the splash's first frame";

    // First frame: the quads, and the scene's load started with activation held.
    FrameAt(10.0);
    ASSERT_EQ(device->GetSplash(), splash);
    EXPECT_TRUE(splash->IsStarted());
    // A single load, and an asynchronous one.
    EXPECT_EQ(s_Loads, std::vector<bool>{true});
    ASSERT_NE(s_Load, nullptr);
    EXPECT_FALSE(s_Load->allowActivation);
    const std::vector<QuadSeen> quads = QuadsUnder(*root);
    ASSERT_EQ(quads.size(), 2u);
    // The second quad, the text, lies lower and further away than the first, and is flattened to
    // 0.21 of its height.
    const Vector3f positions[2] = {{0, 0, 3}, {0, -0.75f, 4}};
    const Vector3f scales[2] = {{1, 1, 1}, {1, 0.21f, 1}};
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(quads[size_t(i)].meshFilter) << i;
        EXPECT_NEAR(Magnitude(quads[size_t(i)].localPosition - positions[i]), 0.0f, 1e-5f) << i;
        EXPECT_NEAR(Magnitude(quads[size_t(i)].localScale - scales[i]), 0.0f, 1e-5f) << i;
        EXPECT_NE(splash->GetMaterialID(i), 0) << i;
        EXPECT_EQ(quads[size_t(i)].materialID, splash->GetMaterialID(i)) << i;
    }
    // Taken while the objects live; after the splash has ended only the IDs can still be asked
    // about.
    const int cameraID = cameraObject->GetInstanceID(), rootID = root->GetInstanceID();
    const int materialIDs[2] = {splash->GetMaterialID(0), splash->GetMaterialID(1)};

    // Within the splash's time nothing changes, whatever the load does.
    s_Load->SetStatus(PreloadManagerOperation::kStatusPerformed);
    // 4.49 after the first frame, just short of the limit. The load already counts as performed,
    // so only the time can be holding the splash here.
    FrameAt(14.49);
    EXPECT_TRUE(root->IsSelfActive());
    EXPECT_TRUE(splash->IsHidePending());
    // Time up, but the load's background part still running: still showing.
    s_Load->SetStatus(PreloadManagerOperation::kStatusWaiting);
    // The first step is exactly on the limit, the last far past it: however late it gets, time
    // alone does not hide the quads.
    for (double t : {14.5, 15.0, 20.0})
        FrameAt(t);
    EXPECT_TRUE(root->IsSelfActive());
    EXPECT_TRUE(splash->IsHidePending());
    EXPECT_FALSE(s_Load->allowActivation);

    // Background part done: the quads are hidden, the scene not yet let in.
    s_Load->SetStatus(PreloadManagerOperation::kStatusPerformed);
    FrameAt(20.1);
    // Hiding and letting the scene in take separate frames, so there is a frame without the quads
    // before the scene can activate.
    EXPECT_FALSE(root->IsSelfActive());
    EXPECT_FALSE(splash->IsHidePending());
    EXPECT_FALSE(s_Load->allowActivation);
    // Then the scene is let in; the splash stays until it is integrated.
    FrameAt(20.2);
    EXPECT_TRUE(s_Load->allowActivation);
    EXPECT_EQ(device->GetSplash(), splash);
    // A further frame with the load not yet complete: the camera must stay until the scene has
    // been integrated.
    FrameAt(20.3);
    EXPECT_EQ(device->GetSplash(), splash);
    EXPECT_TRUE(Alive(cameraID));

    s_Load->SetStatus(PreloadManagerOperation::kStatusComplete);
    FrameAt(20.4);
    EXPECT_EQ(device->GetSplash(), nullptr);
    EXPECT_FALSE(Alive(cameraID));
    EXPECT_FALSE(Alive(rootID));
    for (int id : materialIDs)
        EXPECT_FALSE(Alive(id)) << id;
    // The remaining reference is the test's own. A count of 2 would mean the splash had kept its
    // share, and reading the load would be invalid had it released too many.
    EXPECT_EQ(s_Load->GetRefCount(), 1) << "the splash gave its reference back";
    EXPECT_EQ(s_Loads, std::vector<bool>{true}) << "the scene was loaded once";
    // Later frames find no splash.
    FrameAt(30.0);
    EXPECT_EQ(s_Loads.size(), 1u);
}

TEST_F(VRSplash, EachQuadShowsItsBuiltInTextureOnTheQuadMeshThroughTheGUITextureShader)
{
    // Before the splash is made, because it looks up its shader, textures and mesh among these
    // resources.
    LoadBuiltins();
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    Object* quadMesh = resources.GetResource(CLASS_ID(Mesh), "Quad.fbx");
    Object* shader = resources.GetResource(CLASS_ID(Shader), "Internal-GUITexture.shader");
    Object* textures[2] = {resources.GetResource(CLASS_ID(Texture2D), "VelkaSplash-cube.png"),
                           resources.GetResource(CLASS_ID(Texture2D), "VelkaSplash-text.png")};
    ASSERT_NE(quadMesh, nullptr);
    // Must not be null, as the shader comparison below would also hold for two null pointers.
    ASSERT_NE(shader, nullptr);
    ASSERT_NE(textures[0], nullptr);
    ASSERT_NE(textures[1], nullptr);

    VRDeviceOculus* device = StartHeadset(PresentHeadset());
    ASSERT_NE(device, nullptr);
    device->ShowSplash();
    FrameAt(10.0);
    VRSplashScreen* splash = device->GetSplash();
    ASSERT_NE(splash, nullptr);
    Transform& root = *splash->GetRootObject()->QueryComponentTransform();
    ASSERT_EQ(root.GetChildrenCount(), 2);
    const Corvex::FastPropertyName mainTex("_MainTex");
    for (int i = 0; i < 2; ++i)
    {
        Velka::GameObject& quad = root.GetChild(i).GetGameObject();
        auto* filter = quad.QueryComponent<MeshFilter>();
        ASSERT_NE(filter, nullptr);
        // Compared by ID, which identifies the mesh without going through the object.
        EXPECT_EQ(filter->GetSharedMeshReference().GetInstanceID(), quadMesh->GetInstanceID()) << i;
        auto* material = static_cast<Velka::Material*>(Object::IDToPointer(splash->GetMaterialID(i)));
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetShader(), shader) << i;
        EXPECT_EQ(material->GetHideFlags(), 61) << i;
        ASSERT_NE(material->GetTexture(mainTex), nullptr) << i;
        EXPECT_EQ(material->GetTexture(mainTex)->GetInstanceID(), textures[i]->GetInstanceID()) << i;
    }
}

TEST_F(VRSplash, WithoutAnAsynchronousLoadItHidesOnTimeThenUnloadsAndLoadsTheSceneAtOnce)
{
    // Built without a device, so the test calls Update itself. True means the splash goes on,
    // false that it is finished and can be dropped. The first argument turns the asynchronous load
    // off.
    VRSplashScreen splash(false, VRSplashScreen::kDuration, Vector3f(0, 0, 0), 1.0f);
    const int cameraID = splash.GetCameraObject()->GetInstanceID(), rootID = splash.GetRootObject()->GetInstanceID();
    s_Now = 10.0;
    EXPECT_TRUE(splash.Update());
    // The first update starts the splash's time but no load, unlike the asynchronous case, where
    // the load begins at once.
    EXPECT_TRUE(s_Loads.empty());
    s_Now = 14.49;
    EXPECT_TRUE(splash.Update());
    EXPECT_TRUE(splash.IsHidePending());
    // Nothing to wait for: hidden as soon as the time is up.
    s_Now = 14.5;
    // Still true: this update only hides the quads, and the load waits for the next one.
    EXPECT_TRUE(splash.Update());
    EXPECT_FALSE(splash.IsHidePending());
    EXPECT_FALSE(splash.GetRootObject()->IsSelfActive());
    EXPECT_TRUE(s_Loads.empty());
    s_Now = 14.6;
    // The scene is loaded inside this call, and the splash reports its end in the same step.
    EXPECT_FALSE(splash.Update());
    EXPECT_EQ(s_Loads, std::vector<bool>{false});
    // The scene's replacement took the splash's objects.
    EXPECT_FALSE(Alive(cameraID));
    EXPECT_FALSE(Alive(rootID));
    // The object was destroyed from outside the splash, so the getter has to answer null and not a
    // stale pointer.
    EXPECT_EQ(splash.GetCameraObject(), nullptr);
}

TEST_F(VRSplash, ASplashWithoutItsCameraEndsAtOnce)
{
    VRDeviceOculus* device = StartHeadset(PresentHeadset());
    ASSERT_NE(device, nullptr);
    device->ShowSplash();
    ASSERT_NE(device->GetSplash(), nullptr);
    // The camera goes before the first frame, so that frame has to end the splash without starting
    // a load.
    DestroyObjectHighLevel(device->GetSplash()->GetCameraObject());
    FrameAt(10.0);
    EXPECT_EQ(device->GetSplash(), nullptr);
    EXPECT_TRUE(s_Loads.empty());
}

TEST_F(VRSplash, ADeviceThatGoesMidSplashStillLetsTheSceneIn)
{
    VRDeviceOculus* device = StartHeadset(PresentHeadset());
    ASSERT_NE(device, nullptr);
    device->ShowSplash();
    FrameAt(10.0);
    ASSERT_NE(s_Load, nullptr);
    EXPECT_FALSE(s_Load->allowActivation);
    // Destroyed while activation is held. Were the flag left at false, nobody would remain to set
    // it and the first scene would never appear.
    DestroyVRDevice();
    EXPECT_TRUE(s_Load->allowActivation);
    EXPECT_EQ(s_Load->GetRefCount(), 1);
}

TEST_F(VRSplash, OnlyADeviceAndTheSettingsSplashChoiceShowIt)
{
    struct Case
    {
        int type;
        bool settingsSplash;
        bool shows;
    };
    // The setting and a real device are both needed: the none device shows no splash even with the
    // setting on.
    const Case cases[] = {
        {kVRDeviceOculus, true, true}, {kVRDeviceOculus, false, false}, {kVRDeviceSplit, true, true}, {kVRDeviceNone, true, false}};
    for (const Case& c : cases)
    {
        m_Settings->m_ShowVelkaSplashScreen = c.settingsSplash;
        // The headset device needs a scripted headset to start with; the other types are created
        // directly.
        if (c.type == kVRDeviceOculus)
            StartHeadset(PresentHeadset());
        else
            CreateVRDevice(c.type);
        ASSERT_NE(GetVRDevice(), nullptr);
        EXPECT_EQ(GetVRDevice()->GetDeviceType(), c.type);
        EXPECT_EQ(GetIVRDevice()->ShouldShowSplash(), c.shows) << c.type << " " << c.settingsSplash;
        DestroyVRDevice();
    }
}
} // namespace vrtest
