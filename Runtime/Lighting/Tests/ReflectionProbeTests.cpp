/*
 * Exercises reflection probes and the manager that renders them on a recording graphics device,
 * with no real drawing. The fixture builds a scene with quality settings and a time manager, and
 * its frame helper raises the frame count before it updates the probe manager, so recorded steps
 * carry the right frame. A step observer writes one text line per render step into a log owned by
 * the fixture, and many tests compare those lines with the expected schedule. Other tests read the
 * manager's queues, arrays and texture pool directly, or send probes through serialized data and
 * back. Most tests drain the work queued by creating probes before they start to measure.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Effects/SkyboxDrawing.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RenderTextureTestCaps.h"
#include "Runtime/Lighting/Fixtures/LightingFixtures.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/QualitySettingsTestAccess.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Handed to the scene start-up as a function pointer. It adds the classes these tests produce on
// top of the common lighting ones.
void RegisterProbeTestClasses()
{
    RegisterLightingTestClasses();
    RegisterClass_RenderTexture();
    RegisterClass_Camera();
    RegisterClass_ReflectionProbe();
    RegisterClass_TimeManager();
}

// One line per step the manager carries out: "frame probe step face".
struct ProbeStepLog
{
    // Filled in the order the steps run, so comparing the whole vector checks order as well as
    // content.
    std::vector<std::string> lines;
    // Copied from the time manager by the fixture's frame helper before the probe manager runs. A
    // step logged in that update is therefore stamped with the new count.
    int frame = 0;
    // Destroyed (its game object) when it reaches this step, once.
    ReflectionProbe* destroyAt = nullptr;
    // The default of -1 equals no step, so nothing is destroyed until a test sets both this and
    // the probe.
    int destroyStep = -1;
};
// The observer is a plain function with no user data, so it finds the running test's log through
// this pointer. It is valid only between SetUp and TearDown.
ProbeStepLog* s_StepLog = nullptr;

// Called by the manager at each render step. It builds the line from the current frame, the
// probe's name and the step's word, and adds the face number for face steps alone: frame 5, probe
// "p", face 2 gives "5 p face 2", while a finish gives "5 p finish".
void RecordProbeStep(ReflectionProbe& probe, int step, int face)
{
    // Indexed by the step value, so the order of the words must match the order of the step
    // constants.
    static const char* const kSteps[] = {"face", "mip1", "mips", "finish"};
    ProbeStepLog& log = *s_StepLog;
    std::string line = std::to_string(log.frame) + " " + probe.GetName() + " " + kSteps[step];
    if (step == kProbeStepFace)
        line += " " + std::to_string(face);
    // Logged before a possible destruction, while the probe can still be named. The step that
    // kills a probe is thus the last line that may mention it.
    log.lines.push_back(line);
    if (&probe == log.destroyAt && step == log.destroyStep)
    {
        // Cleared first so that the destruction happens once. A test also reads the null here as
        // proof that the chosen step was reached.
        log.destroyAt = nullptr;
        // The probe reference is dead after this call, so nothing may touch it below. The manager
        // is in the middle of a step for this very probe when control returns to it.
        DestroyObjectHighLevel(probe.GetGameObjectPtr(), true);
    }
}

// Shared set-up for the probe tests. Quality settings and time manager are real objects placed in
// the manager slots, so a test can flip a quality value or advance a frame and the probe manager
// sees it.
class ReflectionProbeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The caps are global and tests change them further, for instance by lowering the cube map
        // limit, so the whole struct is copied here and put back at the end of TearDown.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.maxCubeMapSize = 2048;
        gGraphicsCaps.maxTextureSize = 4096;
        gGraphicsCaps.shaderCaps = 30;
        SetRenderTextureTestCaps();
        gGraphicsCaps.hasRenderToCubemap = true;
        StartLightingTestScene(m_Device, &RegisterProbeTestClasses);
        CreateRendererScene();
        CreateRenderBufferManager();
        m_Quality = static_cast<QualitySettings*>(Object::Produce(CLASS_ID(QualitySettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Quality->Reset();
        // Queued renders advance only while this switch is on; with it off the requests stay where
        // they are.
        QualitySettingsTestAccess::Current(*m_Quality).realtimeReflectionProbes = true;
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        // The log must be reachable before the observer is installed, because the observer
        // dereferences the pointer without a check.
        s_StepLog = &m_Steps;
        SetProbeRenderStepObserverForTests(&RecordProbeStep);
        ASSERT_NE(GetReflectionProbesPtr(), nullptr) << "the render settings' class initialisation makes the manager";
    }
    void TearDown() override
    {
        // Tear-down runs the other way round: the observer goes first, so no step taken while
        // objects are destroyed can reach a log pointer that is already null.
        SetProbeRenderStepObserverForTests(nullptr);
        s_StepLog = nullptr;
        // The slot is emptied before the object it points to is destroyed, so no code run by the
        // destruction finds a dangling manager. The same order holds for the quality settings and
        // the time manager below.
        SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);
        // Still null in a test that never asked for render settings.
        if (m_Settings != nullptr)
            DestroySingleObject(m_Settings);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(m_Quality);
        DestroySingleObject(m_Time);
        // Unbinds whatever target a test left active before the render buffers are cleaned up.
        RenderTexture::SetActive(nullptr);
        DestroyRendererScene();
        ResetScene();
        GetRenderBufferManager().Cleanup();
        DestroyRenderBufferManager();
        StopLightingTestScene();
        // Last, so that the steps above still run under the caps the test's resources were made
        // with.
        gGraphicsCaps = m_SavedCaps;
    }

    // Makes a game object with a transform, places it and adds the probe component to it, so the
    // probe is enabled in the manager as it would be in a scene. Adding the component can queue a
    // render of its own, which is why callers that count steps drain the queues afterwards.
    static ReflectionProbe* NewProbe(const char* name, int mode = kReflectionProbeModeRealtime,
                                     const Vector3f& position = Vector3f(0, 0, 0))
    {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(position);
        VelkaStr error;
        auto* probe = static_cast<ReflectionProbe*>(AddComponentWithRequirements(*go, CLASS_ID(ReflectionProbe), nullptr, &error));
        EXPECT_NE(probe, nullptr) << error.c_str();
        probe->SetName(name);
        // Set before the mode, so that from here on a render comes from an explicit request and
        // not from the refresh policy.
        probe->SetRefreshMode(kRefreshViaScripting);
        probe->SetMode(mode);
        // Small and equal for all probes made here, so two of them share a pool key until a test
        // changes one.
        probe->SetResolution(16);
        return probe;
    }
    // A probe with default values and no game object, for tests of stored values alone. The caller
    // owns it and must destroy it.
    static ReflectionProbe* LooseProbe()
    {
        auto* probe = static_cast<ReflectionProbe*>(Object::Produce(CLASS_ID(ReflectionProbe), 0, kMemBaseObject, kObjectCreationLocked));
        probe->Reset();
        return probe;
    }
    // One frame: the time manager's count goes up, then the manager's update.
    void Frame()
    {
        // The count has to rise before the manager updates: a render requested in frame 20 does
        // its first step in frame 21, and the expected lines rely on that.
        m_Time->Update();
        m_Steps.frame = m_Time->GetFrameCount();
        GetReflectionProbes().Update();
    }
    // Drops what the components' own awake and mode changes queued.
    void ClearQueues()
    {
        // Twenty frames are more than the slowest render needs, which is eight with individually
        // sliced faces. A probe that refreshes every frame never runs dry, though, and may be
        // partway through a render when this returns.
        for (int i = 0; i < 20; ++i)
            Frame();
        // The frame count is not reset, so tests compare against the id of a request or look at
        // differences, not at absolute frames.
        m_Steps.lines.clear();
    }
    // Leaves the object in the fixture's pointer, from which TearDown takes it out of its slot and
    // destroys it.
    RenderSettings& Settings() { return RenderSettingsInSlot(m_Settings); }
    // No pixels are written: the tests that use it compare pointers and texture IDs, not contents.
    static Cubemap* NewCubemap(int size)
    {
        auto* t = static_cast<Cubemap*>(Object::Produce(CLASS_ID(Cubemap), 0, kMemBaseObject, kObjectCreationLocked));
        t->Reset();
        t->InitTexture(size, size, kTexFormatRGBA32, 0);
        return t;
    }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    QualitySettings* m_Quality = nullptr;
    TimeManager* m_Time = nullptr;
    RenderSettings* m_Settings = nullptr;
    // Owned by the fixture, so each test starts with an empty log and no probe marked for
    // destruction.
    ProbeStepLog m_Steps;
};
} // namespace

// Checks the defaults of a fresh probe, then feeds out-of-range and NaN values through the setters
// and compares what is left after the consistency check.
TEST_F(ReflectionProbeTest, ResetDefaultsAndConsistencyClamps)
{
    ReflectionProbe* p = LooseProbe();
    EXPECT_EQ(p->GetResolution(), 128);
    EXPECT_EQ(p->GetImportance(), 1);
    EXPECT_EQ(p->GetSize(), Vector3f(10, 10, 10));
    EXPECT_FLOAT_EQ(p->GetNearClip(), 0.3f);
    EXPECT_FLOAT_EQ(p->GetFarClip(), 1000.0f);
    EXPECT_EQ(p->GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(p->GetBackgroundColor().g, 77.0f / 255.0f);
    EXPECT_TRUE(p->GetHDR());
    EXPECT_TRUE(p->GetUseOcclusionCulling());
    EXPECT_FALSE(p->GetBoxProjection());
    // Far below any frame count, so a new probe does not look as if it had finished a recent
    // render.
    EXPECT_EQ(p->GetLastFinishedFrame(), -9999);
    // An index of -1 means the probe has no entry in the manager's arrays.
    EXPECT_EQ(p->GetArrayIndex(), -1);

    // Comparisons with NaN are false, so a clamp written as "if below the minimum" would let it
    // through. The rows with NaN expect the lower bound instead.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int resolution;
        float nearClip, farClip, shadow, intensity, blend;
        int frequency;
        int wantResolution;
        float wantNear, wantFar, wantShadow, wantIntensity, wantBlend;
        int wantFrequency;
    };
    // Inputs first, then the wanted results. In the first row, resolution 1 rises to 2, near clip
    // 0 to 0.01, and far clip 0 to near plus 0.00001, which is 0.01001; the negative values become
    // 0. The second row is in range and comes back unchanged, and its resolution of 3 shows that
    // no rounding to a power of two takes place.
    const Case cases[] = {
        {1, 0.0f, 0.0f, -1.0f, -1.0f, -2.0f, -3, 2, 0.01f, 0.01001f, 0.0f, 0.0f, 0.0f, 0},
        {3, 0.02f, 5.0f, 7.0f, 0.5f, 2.0f, 4, 3, 0.02f, 5.0f, 7.0f, 0.5f, 2.0f, 4},
        {-7, 0.01f, 0.01f, 0.0f, nan, nan, 0, 2, 0.01f, 0.01001f, 0.0f, 0.0f, 0.0f, 0},
        {128, 2.0f, 2.0f, nan, 3.0f, 0.0f, 0, 128, 2.0f, 2.00001f, 0.0f, 3.0f, 0.0f, 0},
        {64, nan, 10.0f, 1.0f, 1.0f, 1.0f, 1, 64, 0.01f, 10.0f, 1.0f, 1.0f, 1.0f, 1},
    };
    for (const Case& c : cases)
    {
        // The resolutions differ from row to row, so the number alone tells which row failed.
        SCOPED_TRACE(c.resolution);
        // One probe serves all rows. That works because each row sets every field it later checks,
        // so nothing carries over from the row before.
        p->SetResolution(c.resolution);
        p->SetNearClip(c.nearClip);
        p->SetFarClip(c.farClip);
        p->SetShadowDistance(c.shadow);
        p->SetIntensityMultiplier(c.intensity);
        p->SetBlendDistance(c.blend);
        p->SetUpdateFrequency(c.frequency);
        // Run after all setters because the far clip's limit depends on the near clip: with both
        // at 2.0, far must end at 2.00001.
        p->CheckConsistency();
        EXPECT_EQ(p->GetResolution(), c.wantResolution);
        EXPECT_FLOAT_EQ(p->GetNearClip(), c.wantNear);
        EXPECT_FLOAT_EQ(p->GetFarClip(), c.wantFar);
        EXPECT_FLOAT_EQ(p->GetShadowDistance(), c.wantShadow);
        EXPECT_FLOAT_EQ(p->GetIntensityMultiplier(), c.wantIntensity);
        EXPECT_FLOAT_EQ(p->GetBlendDistance(), c.wantBlend);
        EXPECT_EQ(p->GetUpdateFrequency(), c.wantFrequency);
    }
    DestroySingleObject(p);
}

// The world box is the position plus the offset, with half the size as extent. Scale and rotation
// are set to values that would show up if they were applied.
TEST_F(ReflectionProbeTest, GlobalBoxFollowsPositionButNotRotationOrScale)
{
    ReflectionProbe* p = NewProbe("box", kReflectionProbeModeBaked, Vector3f(1, 2, 3));
    Transform* t = p->GetGameObjectPtr()->QueryComponentTransform();
    // Were the scale applied, the extent would be (6, 3, 9) instead of (2, 1, 3).
    t->SetLocalScale(Vector3f(3, 3, 3));
    Quaternionf rotation;
    // Facing along +x is a quarter turn about y, which would swap the x and z extents if the box
    // turned with the probe.
    LookRotationToQuaternion(Vector3f(1, 0, 0), Vector3f(0, 1, 0), &rotation);
    t->SetRotation(rotation);
    // The negative x tests that the sign is dropped: -4 gives an extent of 2.
    p->SetSize(Vector3f(-4, 2, 6));
    p->SetCenter(Vector3f(1, 0, -1));
    const AABB box = p->GetGlobalAABB();
    // Position (1, 2, 3) plus offset (1, 0, -1).
    EXPECT_EQ(box.GetCenter(), Vector3f(2, 2, 2));
    EXPECT_EQ(box.GetExtent(), Vector3f(2, 1, 3));
    EXPECT_EQ(p->GetExtents(), Vector3f(2, 1, 3));

    // NaN from data or scripts: an empty box, overlapping no renderer.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN enters once through the size and once through the offset, since each reaches the box by
    // its own path.
    for (const auto& [size, offset] :
         {std::pair{Vector3f(nan, 1, 1), Vector3f(0, 0, 0)}, std::pair{Vector3f(4, 4, 4), Vector3f(0, nan, 0)}})
    {
        p->SetSize(size);
        p->SetCenter(offset);
        const AABB empty = p->GetGlobalAABB();
        EXPECT_EQ(empty.GetExtent(), Vector3f(0, 0, 0));
        // Only the absence of NaN is required; which centre the empty box takes is left open. NaN
        // has to be asked for with isnan, as it compares unequal even to itself.
        EXPECT_FALSE(std::isnan(empty.GetCenter().x) || std::isnan(empty.GetCenter().y) || std::isnan(empty.GetCenter().z));
    }
}

// Follows the texture a probe reports as its mode changes, then the HDR decode values and an
// unknown mode.
TEST_F(ReflectionProbeTest, TextureByModeAndDecodeValuesWithIntensity)
{
    // Makes the black cube that stands in for a probe without a rendered texture.
    BuiltinTextures::Create();
    ReflectionProbe* p = NewProbe("modes", kReflectionProbeModeBaked);
    Cubemap* baked = NewCubemap(4);
    Cubemap* custom = NewCubemap(4);
    p->SetBakedTexture(baked);
    // Both textures are set together and stay set, so only the mode can decide which one is
    // returned.
    p->SetCustomBakedTexture(custom);
    EXPECT_EQ(p->GetTexture(), baked);
    p->SetMode(kReflectionProbeModeCustom);
    EXPECT_EQ(p->GetTexture(), custom);
    p->SetMode(kReflectionProbeModeRealtime);
    // Without this guard, two null pointers would make the next comparison pass.
    ASSERT_NE(BuiltinTextures::GetBlackCubeTexture(), nullptr);
    EXPECT_EQ(p->GetTexture(), BuiltinTextures::GetBlackCubeTexture()) << "not rendered yet";

    p->SetIntensityMultiplier(2.0f);
    // The probe shows the black cube at this point, so its decode values must equal those worked
    // out from that texture's usage mode with the same intensity.
    const ColorRGBAf plain = GetTextureDecodeValuesWithIntensity(BuiltinTextures::GetBlackCubeTexture()->GetUsageMode(), false, 2.0f);
    const Vector4f decode = p->GetHDRDecodeValues();
    EXPECT_FLOAT_EQ(decode.x, plain.r);
    EXPECT_FLOAT_EQ(decode.y, plain.g);

    LogCapture log;
    // A value outside the three modes is stored as given. The error comes with the texture query,
    // which returns null, and exactly one message is expected from the pair of calls.
    p->SetMode(7);
    EXPECT_EQ(p->GetTexture(), nullptr);
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Unknown probe mode: 7"), std::string::npos) << errors[0];
}

// Sorts the setters into three groups: those that just store, those that mark the probe dirty and
// ask for a render, and the baked texture, which also updates the manager's arrays.
TEST_F(ReflectionProbeTest, SettersStoreMarkDirtyOrRefreshTheArraysAsEachIsMeant)
{
    ReflectionProbe* p = NewProbe("setters");
    // Otherwise the request from the probe's creation would still be pending and hide whether a
    // setter adds one.
    ClearQueues();
    ReflectionProbes& m = GetReflectionProbes();
    // A clean baseline, so that a dirty flag seen later was raised by the setters under test.
    p->SetDirtyFlag(false);

    p->SetMode(kReflectionProbeModeRealtime); // the value it has
    p->SetResolution(32);
    p->SetTimeSlicingMode(kTimeSlicingIndividualFaces);
    p->SetImportance(4);
    // None of the four setters above raises the flag or asks for a render, although three of them
    // changed a value or could have.
    EXPECT_FALSE(p->IsDirty());
    EXPECT_TRUE(m.GetImmediateRequests().empty());
    EXPECT_EQ(p->GetResolution(), 32);

    p->SetRefreshMode(kRefreshOnAwake);
    EXPECT_TRUE(p->IsDirty());
    ASSERT_EQ(m.GetImmediateRequests().size(), 1u);
    EXPECT_EQ(m.GetImmediateRequests()[0].kind, kProbeRequestCompleteUpdate);
    // 63 is binary 111111, one bit for each of the six cube faces.
    EXPECT_EQ(m.GetImmediateRequests()[0].faceMask, 63);
    // Leaving realtime mode and coming back would ask for another update, but one is already
    // pending.
    p->SetMode(kReflectionProbeModeCustom);
    p->SetMode(kReflectionProbeModeRealtime);
    EXPECT_EQ(m.GetImmediateRequests().size(), 1u) << "one complete update pending at a time";

    // A baked texture reaches the probe's entry at once.
    p->SetMode(kReflectionProbeModeBaked);
    // Gives the probe its entry while it still has no baked texture. The test calls no rebuild
    // after setting the texture, so the new ID has to come from the setter.
    m.RebuildArrays();
    Cubemap* baked = NewCubemap(4);
    p->SetBakedTexture(baked);
    ASSERT_EQ(m.GetCubeProbeCount(), 1);
    EXPECT_EQ(m.GetCubeData()[0].texture, baked->GetTextureID());
}

// Pins the schedule of a time-sliced render: which step runs in which frame, for both sliced
// modes.
TEST_F(ReflectionProbeTest, TimeSlicingSpreadsTheWorkOverFrames)
{
    ReflectionProbe* p = NewProbe("p");
    ClearQueues();
    p->SetTimeSlicingMode(kTimeSlicingIndividualFaces);
    // The id is the frame count at the time of the request, which makes it the base for the frames
    // expected below.
    const int id = p->RenderProbe(nullptr);
    EXPECT_EQ(id, m_Time->GetFrameCount());
    EXPECT_EQ(p->RenderProbe(nullptr), id) << "a render in progress keeps its id";
    // Six single faces, one request for the first mip and one for the remaining mips, which also
    // finishes the render.
    EXPECT_EQ(GetReflectionProbes().GetQueuedRequests().size(), 8u) << "and queues nothing more";
    for (int i = 0; i < 8; ++i)
    {
        // Asked before each frame, so the render must still be open after seven frames and closed
        // only after the eighth.
        EXPECT_FALSE(p->IsFinishedRendering(id)) << i;
        Frame();
    }
    EXPECT_TRUE(p->IsFinishedRendering(id));
    const int f = id;
    // Builds an expected line from an offset to the request's frame: with id 20, at(1, "face 0")
    // is "21 p face 0".
    auto at = [f](int frame, const char* rest) { return std::to_string(f + frame) + " p " + rest; };
    // The last two lines share a frame, because finishing belongs to the request that makes the
    // remaining mips.
    EXPECT_EQ(m_Steps.lines, (std::vector<std::string>{at(1, "face 0"), at(2, "face 1"), at(3, "face 2"), at(4, "face 3"), at(5, "face 4"),
                                                       at(6, "face 5"), at(7, "mip1"), at(8, "mips"), at(8, "finish")}));
    EXPECT_TRUE(p->IsRuntimeTextureValid());
    EXPECT_EQ(p->GetTexture(), p->GetRuntimeTexture());

    m_Steps.lines.clear();
    p->SetTimeSlicingMode(kTimeSlicingAllFacesAtOnce);
    // Requested in frame f + 8, so its first step falls in f + 9. All six faces then share one
    // frame, and the render takes three frames instead of eight.
    const int second = p->RenderProbe(nullptr);
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_TRUE(p->IsFinishedRendering(second));
    EXPECT_EQ(m_Steps.lines, (std::vector<std::string>{at(9, "face 0"), at(9, "face 1"), at(9, "face 2"), at(9, "face 3"), at(9, "face 4"),
                                                       at(9, "face 5"), at(10, "mip1"), at(11, "mips"), at(11, "finish")}));
}

// A probe that refreshes every frame starts its next render as soon as the last one is done, with
// no idle frame between, so finishes come exactly eight frames apart.
TEST_F(ReflectionProbeTest, EveryFrameIndividualFacesCompletesEveryEightFrames)
{
    ReflectionProbe* p = NewProbe("p");
    ClearQueues();
    p->SetTimeSlicingMode(kTimeSlicingIndividualFaces);
    p->SetRefreshMode(kRefreshEveryFrame);
    // Clears the lines logged while the new mode took hold. The render cycle may be at any point
    // afterwards, so the checks rely on spacing alone.
    ClearQueues();
    // 24 frames are three periods of eight, so they hold three finishes wherever in the cycle they
    // begin.
    for (int i = 0; i < 24; ++i)
        Frame();
    std::vector<int> finished;
    // stoi stops at the first space and so picks out the frame number that opens the line.
    for (const std::string& line : m_Steps.lines)
        if (line.find("finish") != std::string::npos)
            finished.push_back(std::stoi(line));
    ASSERT_EQ(finished.size(), 3u);
    EXPECT_EQ(finished[1] - finished[0], 8);
    EXPECT_EQ(finished[2] - finished[1], 8);
}

// Without time slicing a render is done whole within one update and repeated for each reflection
// bounce, so three bounces mean 18 faces and three finishes.
TEST_F(ReflectionProbeTest, CompleteUpdateRendersOncePerBounce)
{
    ReflectionProbe* p = NewProbe("p");
    // A second realtime probe in the scene must not change the count for the first.
    ReflectionProbe* other = NewProbe("other", kReflectionProbeModeRealtime, Vector3f(3, 0, 0));
    ClearQueues();
    for (int bounces : {1, 2, 3})
    {
        SCOPED_TRACE(bounces);
        Settings().SetReflectionBounces(bounces);
        m_Steps.lines.clear();
        p->SetTimeSlicingMode(kTimeSlicingNone);
        p->RenderProbe(nullptr);
        // One frame is enough, because nothing of an unsliced render is left for a later update.
        Frame();
        int faces = 0, finishes = 0;
        for (const std::string& line : m_Steps.lines)
        {
            // The spaces around the name keep the other probe's lines out: " other face" does not
            // contain " p face".
            faces += line.find(" p face") != std::string::npos ? 1 : 0;
            finishes += line.find(" p finish") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(faces, 6 * bounces);
        EXPECT_EQ(finishes, bounces);
        EXPECT_FALSE(p->IsRenderInProgress());
    }
    (void)other;
}

// What holds while a probe's faces draw: the other probes hidden with one
// bounce (shown with more), the render counter up, the quality level's
// shadow distance the probe's, and the hidden camera set up from the probe.
TEST_F(ReflectionProbeTest, WhileItsFacesDraw)
{
    // The hidden probe's entry is expected to show the black cube, which must exist for the
    // comparison.
    BuiltinTextures::Create();
    ReflectionProbe* p = NewProbe("p", kReflectionProbeModeRealtime, Vector3f(1, 2, 3));
    ReflectionProbe* other = NewProbe("other", kReflectionProbeModeBaked, Vector3f(3, 0, 0));
    Cubemap* baked = NewCubemap(4);
    other->SetBakedTexture(baked);
    p->SetShadowDistance(7.0f);
    p->SetNearClip(0.5f);
    p->SetFarClip(40.0f);
    p->SetCullingMask(0x0F0Fu);
    p->SetBackgroundColor(ColorRGBAf(0.1f, 0.5f, 0.9f, 0.0f));
    // Differs from the probe's own 7, so both the swap during the faces and the restoring
    // afterwards can be seen.
    QualitySettingsTestAccess::Current(*m_Quality).shadowDistance = 33.0f;
    // Run before the observer below is installed, so renders queued by creating the probes are not
    // recorded.
    ClearQueues();
    struct Seen
    {
        TextureID other = 0;
        int renders = 0;
        float shadowDistance = 0;
    };
    // The observer is a function pointer, so its lambda may not capture. A static local can still
    // be used inside it, and it has to be emptied for each round since it outlives them.
    static std::vector<Seen> s_Seen;
    // Replaces the fixture's recorder for the rest of this test, so the step log stays empty. It
    // reads the global state from inside a face step, the only moment at which the temporary
    // changes are visible.
    SetProbeRenderStepObserverForTests([](ReflectionProbe& probe, int step, int) {
        if (step != kProbeStepFace || probe.GetName() != std::string("p"))
            return;
        Seen seen;
        // The other probe is found by name because the lambda cannot capture its pointer. Its
        // array index then leads to its entry in the cube data.
        for (ReflectionProbe* q : GetReflectionProbes().GetProbes())
            if (q->GetName() == std::string("other"))
                seen.other = GetReflectionProbes().GetCubeData()[size_t(q->GetArrayIndex())].texture;
        seen.renders = GetReflectionProbeRenderCount();
        seen.shadowDistance = GetQualitySettings().GetCurrent().shadowDistance;
        s_Seen.push_back(seen);
    });
    for (int bounces : {1, 2})
    {
        SCOPED_TRACE(bounces);
        Settings().SetReflectionBounces(bounces);
        s_Seen.clear();
        p->SetTimeSlicingMode(kTimeSlicingAllFacesAtOnce);
        const int id = p->RenderProbe(nullptr);
        for (int i = 0; i < 3; ++i)
            Frame();
        EXPECT_TRUE(p->IsFinishedRendering(id));
        // Six with two bounces as well: a render sliced over frames draws its faces once, unlike
        // the unsliced kind, which repeats them per bounce.
        ASSERT_EQ(s_Seen.size(), 6u);
        for (const Seen& seen : s_Seen)
        {
            // With one bounce the other probe's entry holds the black cube, so no reflection shows
            // inside a reflection; with two it keeps its baked texture.
            EXPECT_EQ(seen.other, bounces == 1 ? BuiltinTextures::GetBlackCubeTextureID() : baked->GetTextureID());
            EXPECT_EQ(seen.renders, 1);
            EXPECT_FLOAT_EQ(seen.shadowDistance, 7.0f);
        }
        EXPECT_EQ(GetReflectionProbes().GetCubeData()[size_t(other->GetArrayIndex())].texture, baked->GetTextureID()) << "back afterwards";
        // Back at zero, so each rise of the counter was matched by a drop.
        EXPECT_EQ(GetReflectionProbeRenderCount(), 0);
        EXPECT_FLOAT_EQ(GetQualitySettings().GetCurrent().shadowDistance, 33.0f);
    }
    // The camera keeps its last set-up after the render, so it can be examined here instead of
    // inside the observer.
    Camera* camera = GetReflectionProbes().GetProbeCamera();
    EXPECT_EQ(camera->GetGameObject().QueryComponentTransform()->GetPosition(), Vector3f(1, 2, 3));
    EXPECT_FLOAT_EQ(camera->GetNear(), 0.5f);
    EXPECT_FLOAT_EQ(camera->GetFar(), 40.0f);
    EXPECT_EQ(camera->GetCullingMask(), 0x0F0Fu);
    // The colour goes through 8-bit channels: 0.1 × 255 is 25.5 and becomes 26, 0.5 gives 128 and
    // 0.9 gives 230. Alpha was set to 0 but arrives as 1.
    EXPECT_EQ(camera->GetBackgroundColor(), ColorRGBAf(26.0f / 255.0f, 128.0f / 255.0f, 230.0f / 255.0f, 1.0f));
    // A 90 degree view with an aspect of 1 covers exactly one cube face.
    EXPECT_FLOAT_EQ(camera->GetFov(), 90.0f);
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1.0f);
}

// Turning realtime probes off in the quality settings pauses a sliced render where it stands, and
// turning them on carries on from there.
TEST_F(ReflectionProbeTest, QualitySwitchOffKeepsRequestsAndOnResumes)
{
    ReflectionProbe* p = NewProbe("p");
    ClearQueues();
    p->SetTimeSlicingMode(kTimeSlicingAllFacesAtOnce);
    // Queues three requests. The single frame after it uses up the one for the faces.
    const int id = p->RenderProbe(nullptr);
    Frame();
    QualitySettingsTestAccess::Current(*m_Quality).realtimeReflectionProbes = false;
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(GetReflectionProbes().GetRealtimeSwitch(), 0);
    // The first mip and the remaining mips are still waiting after five frames with the switch
    // off.
    EXPECT_EQ(GetReflectionProbes().GetQueuedRequests().size(), 2u);
    EXPECT_FALSE(p->IsFinishedRendering(id));
    QualitySettingsTestAccess::Current(*m_Quality).realtimeReflectionProbes = true;
    // Two frames for the two waiting requests; the faces are not drawn again.
    Frame();
    Frame();
    EXPECT_TRUE(p->IsFinishedRendering(id));
    EXPECT_EQ(GetReflectionProbes().GetRealtimeSwitch(), 1);
}

// Takes one probe out by disabling it and another by destroying it, and checks that the third
// keeps its requests in order.
TEST_F(ReflectionProbeTest, RemovingOrDestroyingAProbeDropsOnlyItsRequests)
{
    ReflectionProbe* a = NewProbe("a");
    ReflectionProbe* b = NewProbe("b");
    ReflectionProbe* c = NewProbe("c");
    ClearQueues();
    for (ReflectionProbe* p : {a, b, c})
    {
        p->SetTimeSlicingMode(kTimeSlicingAllFacesAtOnce);
        p->RenderProbe(nullptr);
    }
    c->SetTimeSlicingMode(kTimeSlicingNone);
    // A further call for c on top of its sliced render, so that its removal is tested with more
    // than one kind of request made.
    c->SetProbeDirty();
    ReflectionProbes& m = GetReflectionProbes();
    // Three probes with three requests each. Marking c dirty adds nothing to this queue.
    ASSERT_EQ(m.GetQueuedRequests().size(), 9u);

    // Disabling leaves the manager; destroying frees the component.
    b->SetEnabled(false);
    // From here c points to freed memory and is not used again, while b is only disabled and stays
    // usable.
    DestroyObjectHighLevel(c->GetGameObjectPtr(), true);
    std::vector<std::string> left;
    // Kinds 0, 1 and 2 are the faces, the first mip and the remaining mips, in the order they must
    // run.
    for (const ProbeRenderRequest& r : m.GetQueuedRequests())
        left.push_back(std::string(r.probe->GetName()) + " " + std::to_string(r.kind));
    EXPECT_EQ(left, (std::vector<std::string>{"a 0", "a 1", "a 2"}));
    EXPECT_TRUE(m.GetImmediateRequests().empty());
    EXPECT_EQ(m.GetProbes(), (std::vector<ReflectionProbe*>{a}));
    EXPECT_EQ(b->GetArrayIndex(), -1);
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_FALSE(a->IsRenderInProgress());

    // A probe outside the list queues nothing and stays free to render once back.
    b->SetTimeSlicingMode(kTimeSlicingAllFacesAtOnce);
    b->RenderProbe(nullptr);
    // If the refused call left the probe marked as rendering, the later call would be taken for a
    // repeat of a render in progress and queue nothing.
    EXPECT_FALSE(b->IsRenderInProgress());
    EXPECT_TRUE(m.GetQueuedRequests().empty());
    b->SetEnabled(true);
    b->RenderProbe(nullptr);
    // A full set of three requests shows that the probe is accepted again once enabled.
    EXPECT_EQ(m.GetQueuedRequests().size(), 3u);
}

// Destroys a probe from inside its own render step, both in the sliced queue and in an unsliced
// render. The manager must notice the loss on return, drop the rest of its work and go on with the
// other probe.
TEST_F(ReflectionProbeTest, AProbeDestroyedWhileItRendersLeavesNoRequestBehind)
{
    struct Case
    {
        int timeSlicing;
        int step;
    };
    // The steps chosen have work after them, such as more faces, mips or a finish, which must not
    // run for a dead probe.
    for (const Case& c : {Case{kTimeSlicingAllFacesAtOnce, kProbeStepFace}, Case{kTimeSlicingIndividualFaces, kProbeStepFace},
                          Case{kTimeSlicingAllFacesAtOnce, kProbeStepFirstMip}, Case{kTimeSlicingNone, kProbeStepFace},
                          Case{kTimeSlicingNone, kProbeStepRemainingMips}})
    {
        // Packs both values into one number: time slicing in the tens, step in the units.
        SCOPED_TRACE(c.timeSlicing * 10 + c.step);
        ReflectionProbe* doomed = NewProbe("doomed");
        ReflectionProbe* other = NewProbe("other");
        ClearQueues();
        // With two bounces an unsliced render still has a second pass to come when the first is
        // cut short.
        Settings().SetReflectionBounces(2);
        doomed->SetTimeSlicingMode(c.timeSlicing);
        other->SetTimeSlicingMode(kTimeSlicingAllFacesAtOnce);
        // Queued ahead of the other probe, so requests are removed from in front of ones that must
        // survive.
        doomed->RenderProbe(nullptr);
        const int id = other->RenderProbe(nullptr);
        m_Steps.destroyAt = doomed;
        m_Steps.destroyStep = c.step;
        // Many more frames than the other probe's three requests need, which leaves time for a
        // stray request to show itself.
        for (int i = 0; i < 12; ++i)
            Frame();
        // Guards the checks below: if the chosen step never ran, they would prove nothing.
        EXPECT_EQ(m_Steps.destroyAt, nullptr) << "the probe was destroyed";
        for (const ProbeRenderRequest& r : GetReflectionProbes().GetQueuedRequests())
            EXPECT_NE(r.probe->GetName(), std::string("doomed"));
        EXPECT_TRUE(GetReflectionProbes().GetImmediateRequests().empty());
        EXPECT_TRUE(other->IsFinishedRendering(id));
        // Nothing of the doomed probe ran after its destruction.
        size_t destroyedAt = 0;
        // Looks for the last line that names the doomed probe. Since the line is logged before the
        // destruction, it must be the very step at which the probe was destroyed.
        for (size_t i = 0; i < m_Steps.lines.size(); ++i)
            if (m_Steps.lines[i].find(" doomed ") != std::string::npos)
                destroyedAt = i;
        const std::string& last = m_Steps.lines[destroyedAt];
        EXPECT_NE(last.find(c.step == kProbeStepFace ? " face" : (c.step == kProbeStepFirstMip ? " mip1" : " mips")), std::string::npos)
            << last;
        // The other probe has to go too, so that the next case begins with only its own two.
        DestroyObjectHighLevel(other->GetGameObjectPtr(), true);
        m_Steps.lines.clear();
    }
}

// Pool entries are found by a key made from a probe's settings. The test covers what goes into the
// key, when entries are shared, how lost textures are remade and how the pool is released.
TEST_F(ReflectionProbeTest, PoolSharesTexturesOfEqualSettings)
{
    ReflectionProbe* a = NewProbe("a");
    ReflectionProbe* b = NewProbe("b");
    ClearQueues();
    ReflectionProbes& m = GetReflectionProbes();
    // The two probes differ in name alone, which must not affect the key.
    EXPECT_EQ(ReflectionProbes::ComputePoolKey(*a), ReflectionProbes::ComputePoolKey(*b));
    const Hash128 sameKey = ReflectionProbes::ComputePoolKey(*a);
    b->SetHDR(false);
    EXPECT_NE(ReflectionProbes::ComputePoolKey(*b), sameKey);
    // Each setting is put back before the next is tried, so every difference in the key comes from
    // a single setting.
    b->SetHDR(true);
    b->SetResolution(32);
    EXPECT_NE(ReflectionProbes::ComputePoolKey(*b), sameKey);
    b->SetResolution(16);
    b->SetType(kReflectionProbeTypeCard);
    EXPECT_NE(ReflectionProbes::ComputePoolKey(*b), sameKey);
    b->SetType(kReflectionProbeTypeCube);

    // One after the other: the second takes the first's freed entry; at
    // once, each has its own.
    for (ReflectionProbe* p : {a, b})
    {
        p->SetTimeSlicingMode(kTimeSlicingNone);
        p->RenderProbe(nullptr);
        // Finishes the first probe's render before the second asks for a texture, so the entry is
        // free again and one is enough.
        Frame();
    }
    ASSERT_EQ(m.GetTexturePool().size(), 1u);
    EXPECT_TRUE(m.GetTexturePool()[0]->free);
    EXPECT_EQ(m.GetTexturePool()[0]->GetCapture()->GetDimension(), kTexDimCube);
    EXPECT_EQ(m.GetTexturePool()[0]->GetCapture()->GetWidth(), 16);
    EXPECT_EQ(m.GetTexturePool()[0]->GetCapture()->GetHideFlags(), 61);
    EXPECT_EQ(m.GetTexturePool()[0]->GetCapture()->GetDepthFormat(), kDepthFormatNone);
    for (ReflectionProbe* p : {a, b})
    {
        p->SetTimeSlicingMode(kTimeSlicingAllFacesAtOnce);
        p->RenderProbe(nullptr);
    }
    // Changed after the request but before the first step. The render takes its pool entry by the
    // settings in force when it runs, so b needs a second entry without HDR.
    b->SetHDR(false);
    for (int i = 0; i < 6; ++i)
        Frame();
    EXPECT_EQ(m.GetTexturePool().size(), 2u) << "b without HDR takes an entry of its own";
    EXPECT_EQ(m.GetTexturePool()[0]->GetCapture()->GetColorFormat(), m_Device.GetDefaultHDRRTFormat());
    EXPECT_EQ(m.GetTexturePool()[1]->GetCapture()->GetColorFormat(), kRTFmtARGB32);

    // A lost device releases every render texture's surfaces: the probes
    // render again at the next update, into the pool's textures made anew.
    RenderTexture::ReleaseAll();
    EXPECT_FALSE(m.GetTexturePool()[0]->GetCapture()->IsCreated());
    m_Steps.lines.clear();
    Frame();
    for (ReflectionProbe* p : {a, b})
    {
        EXPECT_TRUE(p->IsRuntimeTextureValid());
        EXPECT_TRUE(p->GetRuntimeTexture()->IsCreated());
        // Searches for the exact line with the current frame, so a finish from an earlier frame
        // would not count.
        EXPECT_NE(std::find(m_Steps.lines.begin(), m_Steps.lines.end(), std::to_string(m_Steps.frame) + " " + p->GetName() + " finish"),
                  m_Steps.lines.end())
            << p->GetName();
    }
    // The existing entries are reused after the loss, not joined by new ones.
    EXPECT_EQ(m.GetTexturePool().size(), 2u);
    EXPECT_TRUE(m.GetTexturePool()[0]->GetCapture()->IsCreated());

    // The manager's clean-up gives every pool texture back.
    const int live = RenderTexture::GetLiveRenderTextureCount();
    m.ReleasePool();
    EXPECT_TRUE(m.GetTexturePool().empty());
    // Four textures for two entries, so two per entry. The probes' own runtime textures are not
    // part of the pool and stay alive.
    EXPECT_EQ(RenderTexture::GetLiveRenderTextureCount(), live - 4);
}

// A probe too large for the device's cube maps is refused without blocking it, and the error
// appears once however often the render is asked for.
TEST_F(ReflectionProbeTest, PoolRefusesASizeAboveTheDeviceCubeLimitOncePerProbe)
{
    BuiltinTextures::Create();
    gGraphicsCaps.maxCubeMapSize = 64;
    ReflectionProbe* big = NewProbe("big");
    ReflectionProbe* fits = NewProbe("fits");
    big->SetResolution(128);
    // Exactly at the limit, which shows that the limit itself is still allowed.
    fits->SetResolution(64);
    LogCapture log;
    // The capture is already running, because a render left over from creating the big probe can
    // be refused here, and that message belongs to the one allowed.
    ClearQueues();
    for (int i = 0; i < 3; ++i)
        for (ReflectionProbe* p : {big, fits})
        {
            p->SetTimeSlicingMode(kTimeSlicingNone);
            p->RenderProbe(nullptr);
            Frame();
        }
    std::vector<std::string> errors;
    // Other errors may be logged along the way, so only the probe messages are counted.
    for (const std::string& e : log.Messages(LogType_Error))
        if (e.find("Reflection probe") != std::string::npos)
            errors.push_back(e);
    // The oversized probe is asked to render three times below, yet logs a single error.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("resolution 128"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("(64)"), std::string::npos) << errors[0];
    // The request has to be closed even though nothing was drawn; otherwise the probe would count
    // as rendering for ever and take no new request.
    EXPECT_FALSE(big->IsRenderInProgress()) << "a refused render still finishes";
    EXPECT_FALSE(big->IsRuntimeTextureValid());
    EXPECT_EQ(big->GetTexture(), BuiltinTextures::GetBlackCubeTexture());
    EXPECT_TRUE(fits->IsRuntimeTextureValid());
}

// Checks what the manager exposes for blending: separate arrays for cube and card probes, and the
// default reflection taken from the render settings.
TEST_F(ReflectionProbeTest, ArraysAndDefaultReflection)
{
    BuiltinTextures::Create();
    ReflectionProbe* cube = NewProbe("cube", kReflectionProbeModeBaked, Vector3f(1, 2, 3));
    ReflectionProbe* card = NewProbe("card", kReflectionProbeModeBaked, Vector3f(0, 0, 5));
    card->SetType(kReflectionProbeTypeCard);
    cube->SetBoxProjection(true);
    cube->SetImportance(5);
    ReflectionProbes& m = GetReflectionProbes();
    Cubemap* sky = NewCubemap(4);
    // Through the render settings' seam.
    Settings().SetDefaultReflectionMode(1);
    Settings().SetReflectionIntensity(0.5f);
    Settings().SetCustomReflection(sky->GetInstanceID());
    // The manager holds the values as soon as the render settings have been changed, with no frame
    // in between.
    EXPECT_EQ(m.GetDefaultReflectionInstanceID(), sky->GetInstanceID());
    EXPECT_FLOAT_EQ(m.GetDefaultReflectionIntensity(), 0.5f);
    ReflectionProbeBlendData d;
    m.GetDefaultReflectionData(d);
    // With no probe chosen, both blend slots carry the default reflection, and the infinite bounds
    // let it apply at any position.
    for (const ReflectionProbeSlotData& slot : d.probes)
    {
        EXPECT_EQ(slot.texture, sky->GetTextureID());
        EXPECT_TRUE(std::isinf(slot.bounds.GetExtent().x));
    }
    EXPECT_EQ(d.blend, 0.0f);

    ASSERT_EQ(m.GetCubeProbeCount(), 1);
    ASSERT_EQ(m.GetCardData().size(), 1u);
    EXPECT_EQ(cube->GetArrayIndex(), 0);
    // Both indices are 0 because each counts within the array of its own type.
    EXPECT_EQ(card->GetArrayIndex(), 0);
    EXPECT_EQ(m.GetCubeData()[0].texture, BuiltinTextures::GetBlackCubeTextureID()) << "no baked texture";
    EXPECT_EQ(m.GetCardData()[0].texture, BuiltinTextures::GetBlackTextureID());
    // The fourth component holds the box projection switch: 1 for on.
    EXPECT_EQ(m.GetCubeData()[0].positionAndBoxProjection, Vector4f(1, 2, 3, 1));
    EXPECT_EQ(m.GetCubeData()[0].importance, 5);
    EXPECT_EQ(m.GetCubeBoxes()[0], cube->GetGlobalAABB());
    EXPECT_EQ(m.GetCardFrames()[0].origin, Vector3f(0, 0, 5));
}

// Walks the type tree in step with a table of expected fields. Order counts, since the stored data
// is laid out in it, so a renamed, moved or retyped field fails here before it breaks stored
// probes.
TEST_F(ReflectionProbeTest, TheStoredLayoutNamesTypesAndFlagsEachField)
{
    ReflectionProbe* p = LooseProbe();
    SerializedFixture fixture;
    MakeFixture(*p, fixture);
    EXPECT_EQ(fixture.tree.Root().GetNode().m_Version, 2);
    // The alignment flag sits on the last of a run of one-byte fields: on m_Enabled, which stands
    // alone before an int, and on the fourth of the bools, not on each one.
    const struct
    {
        const char* name;
        const char* type;
        bool aligns;
    } rows[] = {
        {"m_Enabled", "UInt8", true},
        {"m_Type", "int", false},
        {"m_Mode", "int", false},
        {"m_RefreshMode", "int", false},
        {"m_TimeSlicingMode", "int", false},
        {"m_Resolution", "int", false},
        {"m_UpdateFrequency", "int", false},
        {"m_Importance", "int", false},
        {"m_BoxSize", "Vector3f", false},
        {"m_BoxOffset", "Vector3f", false},
        {"m_NearClip", "float", false},
        {"m_FarClip", "float", false},
        {"m_ShadowDistance", "float", false},
        {"m_ClearFlags", "unsigned int", false},
        {"m_BackGroundColor", "ColorRGBA", false},
        {"m_CullingMask", "BitField", false},
        {"m_IntensityMultiplier", "float", false},
        {"m_BlendDistance", "float", false},
        {"m_HDR", "bool", false},
        {"m_BoxProjection", "bool", false},
        {"m_RenderDynamicObjects", "bool", false},
        {"m_UseOcclusionCulling", "bool", true},
        {"m_CustomBakedTexture", "PPtr<Texture>", false},
        {"m_BakedTexture", "PPtr<Texture>", false},
    };
    TypeTreeIterator field = fixture.tree.Root().Children();
    // The component's game object reference comes first.
    ASSERT_FALSE(field.IsNull());
    // Skips the game object reference, which the table does not list.
    field = field.Next();
    for (const auto& row : rows)
    {
        // Stops the test when the tree has fewer fields than the table, before the iterator is
        // read past its end.
        ASSERT_FALSE(field.IsNull()) << row.name;
        EXPECT_STREQ(field.Name(), row.name);
        EXPECT_STREQ(field.Type(), row.type) << row.name;
        EXPECT_EQ((field.GetNode().m_MetaFlag & kAlignAfterField) != 0, row.aligns) << row.name;
        field = field.Next();
    }
    // Catches the opposite case, a stored field that the table does not know.
    EXPECT_TRUE(field.IsNull());
    DestroySingleObject(p);
}

// Cube and card, each mode, box projection on and off, in both byte orders
// with and without type trees, through a serialized file.
TEST_F(ReflectionProbeTest, StoredProbesLoadInBothByteOrdersWithAndWithoutTypeTrees)
{
    // The file system is made only if there is none yet, and only one made here is destroyed at
    // the end.
    const bool createdFileSystem = GetFileSystem() == nullptr;
    if (createdFileSystem)
        CreateFileSystem();
    CreatePersistentManager(2);
    TemporaryFolder folder("velka-reflection-probes");
    ASSERT_TRUE(folder.IsValid());
    // Gives each of the four combinations a file of its own. Objects are looked up by path and
    // local ID, so a reused path could bring back objects from the round before.
    int file = 0;
    for (bool bigEndian : {false, true})
        for (bool typeTrees : {false, true})
        {
            SCOPED_TRACE(std::to_string(bigEndian) + " " + std::to_string(typeTrees));
            SerializedFileDescription d;
            d.bigEndian = bigEndian;
            d.typeTrees = typeTrees;
            // Two types, three modes and box projection on or off make twelve probes with IDs 1 to
            // 12, clear of the 40, 41, 70 and 71 used further down.
            SInt64 localID = 1;
            for (int type : {kReflectionProbeTypeCube, kReflectionProbeTypeCard})
                for (int mode : {kReflectionProbeModeBaked, kReflectionProbeModeRealtime, kReflectionProbeModeCustom})
                    for (bool box : {false, true})
                    {
                        // The local ID doubles as the seed for the probe's values, so the reading
                        // side can work out what to expect from the ID alone.
                        AddFixtureReflectionProbe(d, localID, type, mode, box, int(localID));
                        ++localID;
                    }
            // Render settings under ID 40 that refer to the default cubemap under ID 41, with an
            // intensity of 0.75.
            AddFixtureRenderSettingsWithDefaultReflection(d, 40, 41, 0.75f);
            AddCubemapFixture(d, 70, "Baked", 4, kTexFormatRGBA32, false);
            AddCubemapFixture(d, 71, "Custom", 4, kTexFormatRGBA32, false);
            SerializeByteArray bytes;
            WriteSerializedFile(d, bytes);
            const std::string path = folder.PathOf("probes" + std::to_string(file++));
            ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));

            PersistentManager& persistent = GetPersistentManager();
            // The loops below must nest in the same order as the writing ones, because the running
            // ID is the only link between a stored probe and its expected type, mode and box flag.
            localID = 1;
            for (int type : {kReflectionProbeTypeCube, kReflectionProbeTypeCard})
                for (int mode : {kReflectionProbeModeBaked, kReflectionProbeModeRealtime, kReflectionProbeModeCustom})
                    for (bool box : {false, true})
                    {
                        // Taken before the ID is advanced in the next statement.
                        const int seed = int(localID);
                        Object* object = persistent.ReadObject(persistent.GetInstanceIDFromPathAndFileID(path.c_str(), localID++));
                        ASSERT_NE(object, nullptr) << seed;
                        ASSERT_EQ(object->GetClassID(), CLASS_ID(ReflectionProbe));
                        const auto* p = static_cast<ReflectionProbe*>(object);
                        // The expected values come from the same fill function and seed as the
                        // stored ones, applied to a loose probe that is freed at the end of the
                        // round.
                        ReflectionProbe* want = LooseProbe();
                        FillFixtureReflectionProbe(*want, type, mode, box, seed);
                        EXPECT_EQ(p->GetType(), type);
                        EXPECT_EQ(p->GetMode(), mode);
                        EXPECT_EQ(p->GetBoxProjection(), box);
                        EXPECT_EQ(p->GetResolution(), want->GetResolution());
                        EXPECT_EQ(p->GetImportance(), want->GetImportance());
                        EXPECT_EQ(p->GetSize(), want->GetSize());
                        EXPECT_EQ(p->GetCenter(), want->GetCenter());
                        EXPECT_FLOAT_EQ(p->GetNearClip(), want->GetNearClip());
                        EXPECT_FLOAT_EQ(p->GetFarClip(), want->GetFarClip());
                        EXPECT_EQ(p->GetCullingMask(), want->GetCullingMask());
                        EXPECT_EQ(p->GetBackgroundColor(), want->GetBackgroundColor());
                        EXPECT_FLOAT_EQ(p->GetIntensityMultiplier(), want->GetIntensityMultiplier());
                        EXPECT_EQ(p->GetHDR(), want->GetHDR());
                        EXPECT_EQ(p->GetUseOcclusionCulling(), want->GetUseOcclusionCulling());
                        // The baked texture is referenced in baked mode alone and the custom one
                        // in custom mode alone; realtime probes must load with neither.
                        EXPECT_EQ(p->GetBakedTextureInstanceID() != 0, mode == kReflectionProbeModeBaked);
                        EXPECT_EQ(p->GetCustomBakedTextureInstanceID() != 0, mode == kReflectionProbeModeCustom);
                        DestroySingleObject(want);
                    }
            // The render settings hand their default reflection to the manager as they wake.
            Object* settings = persistent.ReadObject(persistent.GetInstanceIDFromPathAndFileID(path.c_str(), 40));
            ASSERT_NE(settings, nullptr);
            const int cube = persistent.GetInstanceIDFromPathAndFileID(path.c_str(), 41);
            EXPECT_EQ(static_cast<RenderSettings*>(settings)->GetCustomReflectionInstanceID(), cube);
            EXPECT_EQ(GetReflectionProbes().GetDefaultReflectionInstanceID(), cube);
            EXPECT_FLOAT_EQ(GetReflectionProbes().GetDefaultReflectionIntensity(), 0.75f);
            // Loaded as the arrays resolve it.
            GetReflectionProbes().RebuildArrays();
            Object* cubemap = Object::IDToPointer(cube);
            ASSERT_NE(cubemap, nullptr);
            ReflectionProbeBlendData data;
            GetReflectionProbes().GetDefaultReflectionData(data);
            // Both blend slots must resolve to the loaded default cubemap, as no probe has been
            // blended in.
            EXPECT_EQ(data.probes[0].texture, static_cast<Texture*>(cubemap)->GetTextureID());
            EXPECT_EQ(data.probes[1].texture, static_cast<Texture*>(cubemap)->GetTextureID());
        }
    // Taken down before the file system it reads through.
    DestroyPersistentManager();
    if (createdFileSystem)
        DestroyFileSystem();
}

// Intensities stored as version 1 are converted on load, while version 2 values are taken as they
// are. Both are tried in native and swapped byte order.
TEST_F(ReflectionProbeTest, VersionOneIntensityIsReadThroughTheGammaCurve)
{
    for (bool swap : {false, true})
        for (int version : {1, 2})
        {
            SCOPED_TRACE(std::to_string(swap) + " " + std::to_string(version));
            StoredReflectionProbe stored;
            stored.version = version;
            stored.intensity = 0.5f;
            SerializedFixture fixture;
            MakeFixture(stored, fixture, swap);
            ReflectionProbe* p = LooseProbe();
            SafeReadFixture(*p, fixture);
            // 0.5 through the sRGB curve is 1.055 × 0.5^(1/2.4) − 0.055, about 0.7354. A plain
            // 1/2.2 power would give about 0.7297, well outside the tolerance.
            EXPECT_NEAR(p->GetIntensityMultiplier(), version == 1 ? 0.7354f : 0.5f, 1e-4f);
            // The remaining fields must read the same for both versions, so the conversion touches
            // the intensity alone.
            EXPECT_EQ(p->GetResolution(), 64);
            EXPECT_EQ(p->GetSize(), Vector3f(4, 6, 8));
            EXPECT_EQ(p->GetCullingMask(), 0x0000FFFFu);
            EXPECT_FALSE(p->GetUseOcclusionCulling());
            DestroySingleObject(p);
        }
}

// Covers three things: the camera the manager keeps for probe renders, a render into a target
// given by the caller, and the loss of HDR on a device that lacks the format.
TEST_F(ReflectionProbeTest, HiddenCameraTargetsAndTheHDRFallback)
{
    ReflectionProbes& m = GetReflectionProbes();
    Camera* camera = m.GetProbeCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(m.GetProbeCamera(), camera) << "made once";
    EXPECT_STREQ(camera->GetGameObject().GetName(), "Reflection Probes Camera");
    EXPECT_EQ(camera->GetGameObject().GetHideFlags(), 61);
    EXPECT_FALSE(camera->GetEnabled());

    // A target given to RenderProbe receives the result; the probe keeps no texture of its own.
    BuiltinTextures::Create();
    ReflectionProbe* p = NewProbe("p");
    ClearQueues();
    // The probe must own a texture at this point, left from the render its creation queued. Only
    // then does the null below show that the texture was given up.
    ASSERT_TRUE(p->IsRuntimeTextureValid());
    auto* target = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
    target->Reset();
    // A probe renders six faces, so the target has to be a cube.
    target->SetDimension(kTexDimCube);
    p->SetTimeSlicingMode(kTimeSlicingAllFacesAtOnce);
    const int id = p->RenderProbe(target);
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_TRUE(p->IsFinishedRendering(id));
    EXPECT_EQ(p->GetRuntimeTexture(), nullptr);
    // The result lives in the caller's target, so the probe itself falls back to the black cube as
    // if it had not been rendered.
    EXPECT_EQ(p->GetTexture(), BuiltinTextures::GetBlackCubeTexture());

    // A device without an HDR render-texture format: the probe falls back, with a warning.
    const int hdr = int(m_Device.GetDefaultHDRRTFormat());
    // The table is indexed by the format's number. Clearing this one entry makes the HDR format
    // unsupported and leaves the others as they were.
    gGraphicsCaps.supportsRenderTextureFormat[hdr] = false;
    LogCapture log;
    p->SetHDR(true);
    // The support check is seen to take effect on waking: it turns the probe's own HDR flag off
    // and logs the warning.
    p->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FALSE(p->GetHDR());
    EXPECT_EQ(log.Messages(LogType_Warning),
              std::vector<std::string>{"HDR Render Texture not supported, disabling HDR on reflection probe."});
    gGraphicsCaps.supportsRenderTextureFormat[hdr] = true;
    // The flag has to be set again, because the fallback overwrote it and does not remember the
    // earlier choice.
    p->SetHDR(true);
    p->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(p->GetHDR());
}
