#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ShadowCullContext.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/Wiring/CameraWiring.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/QualitySettingsTestAccess.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
constexpr float kBox = 10.0f;

// The box |x|, |y|, |z| <= 10 as an orthographic frustum: clip space scaled.
struct BoxFrustum
{
    Plane planes[6];
    Matrix4x4f clipToWorld;
    BoxFrustum()
    {
        clipToWorld.SetScale(Vector3f(kBox, kBox, kBox));
        Matrix4x4f worldToClip;
        worldToClip.SetScale(Vector3f(1 / kBox, 1 / kBox, 1 / kBox));
        ExtractProjectionPlanes(worldToClip, planes);
    }
};

// A perspective camera at `eye` looking down +z (clip z -1 near, +1 far).
struct PerspectiveFrustum
{
    Plane planes[6];
    Matrix4x4f clipToWorld;
    Matrix4x4f worldToClip;
    Vector3f eye;
    explicit PerspectiveFrustum(const Vector3f& position, float nearPlane = 0.5f, float farPlane = 30.0f) : eye(position)
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.5f, nearPlane, farPlane);
        Matrix4x4f view;
        // Camera space looks down -z; flip z so the camera looks down +z.
        view.SetScale(Vector3f(1, 1, -1));
        view.Get(0, 3) = -position.x;
        view.Get(1, 3) = -position.y;
        view.Get(2, 3) = position.z;
        worldToClip = projection * view;
        Matrix4x4f::Invert_Full(worldToClip, clipToWorld);
        ExtractProjectionPlanes(worldToClip, planes);
    }
};

bool Inside(const ShadowCasterCullPlanes& set, const Vector3f& p, float tolerance)
{
    for (int i = 0; i < set.count; ++i)
        if (set.planes[i].GetDistanceToPoint(p) < -tolerance)
            return false;
    return true;
}

bool HasPlane(const ShadowCasterCullPlanes& set, const Plane& expected)
{
    for (int i = 0; i < set.count; ++i)
        if (SqrMagnitude(set.planes[i].normal - expected.normal) < 1e-6f && std::fabs(set.planes[i].distance - expected.distance) < 1e-3f)
            return true;
    return false;
}

void ExpectNearVector(const Vector3f& a, const Vector3f& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

std::string Describe(const ShadowCasterCullPlanes& set)
{
    std::string s;
    for (int i = 0; i < set.count; ++i)
    {
        const Plane& p = set.planes[i];
        s += "(" + std::to_string(p.normal.x) + " " + std::to_string(p.normal.y) + " " + std::to_string(p.normal.z) + " | " +
             std::to_string(p.distance) + ") ";
    }
    return s;
}
} // namespace

// The column a directional light sweeps over an orthographic box, and the
// hull of the box and a point light: each table row lists the whole set.
TEST(ShadowCasterPlanes, BoxFrustumGivesTheExpectedPlaneSets)
{
    const BoxFrustum box;
    const float h = kBox;
    struct Case
    {
        const char* name;
        int type;
        Vector3f lightVector;
        std::vector<Plane> expected;
    };
    const Case cases[] = {
        // Light going down leaves through the bottom: the bottom face and the
        // four walls of the column above it.
        {"directional down",
         kShadowLightDirectional,
         Vector3f(0, -1, 0),
         {Plane(Vector3f(0, 1, 0), h), Plane(Vector3f(1, 0, 0), h), Plane(Vector3f(-1, 0, 0), h), Plane(Vector3f(0, 0, 1), h),
          Plane(Vector3f(0, 0, -1), h)}},
        // A point light above the top face: the five faces it is inside of,
        // and the four planes from the top edges up to the light.
        {"point above",
         kShadowLightPoint,
         Vector3f(0, 2 * h, 0),
         {Plane(Vector3f(1, 0, 0), h), Plane(Vector3f(-1, 0, 0), h), Plane(Vector3f(0, 1, 0), h), Plane(Vector3f(0, 0, 1), h),
          Plane(Vector3f(0, 0, -1), h)}},
        // The same with a spot light; inside the box every face stays and
        // there is no silhouette.
        {"spot inside", kShadowLightSpot, Vector3f(1, 2, 3), {}},
    };
    for (const Case& c : cases)
    {
        ShadowCasterCullPlanes set;
        CalculateShadowCasterCullPlanes(true, box.planes, box.clipToWorld, Vector3f(0, 0, 0), 1, 1, c.type, c.lightVector, set, nullptr);
        SCOPED_TRACE(std::string(c.name) + ": " + Describe(set));
        if (std::string(c.name) == "point above")
        {
            // Each top edge and the light span a plane at 45 degrees, facing
            // into the box.
            ASSERT_EQ(set.count, 9);
            for (const Plane& p : c.expected)
                EXPECT_TRUE(HasPlane(set, p));
            const float n = std::sqrt(0.5f);
            for (const Vector3f& normal : {Vector3f(-n, -n, 0), Vector3f(n, -n, 0), Vector3f(0, -n, -n), Vector3f(0, -n, n)})
                EXPECT_TRUE(HasPlane(set, Plane(normal, 2 * h * n)));
            continue;
        }
        if (c.expected.empty())
        {
            EXPECT_EQ(set.count, 6);
            for (int i = 0; i < 6; ++i)
                EXPECT_TRUE(HasPlane(set, box.planes[i]));
            continue;
        }
        ASSERT_EQ(set.count, int(c.expected.size()));
        for (const Plane& p : c.expected)
            EXPECT_TRUE(HasPlane(set, p));
    }
}

// A point light just outside the top face (within the 0.01 band) keeps that
// face, moved through the light, and gets no edge plane from it; a little
// further inside the same light does.
TEST(ShadowCasterPlanes, LightWithinTheBandOfAPlaneAddsNoEdgePlanes)
{
    const BoxFrustum box;
    const float h = kBox;
    ShadowCasterCullPlanes inBand, clear;
    // Right of the box, level with the top face.
    CalculateShadowCasterCullPlanes(true, box.planes, box.clipToWorld, Vector3f(), 1, 1, kShadowLightPoint, Vector3f(3 * h, h + 0.005f, 0),
                                    inBand, nullptr);
    CalculateShadowCasterCullPlanes(true, box.planes, box.clipToWorld, Vector3f(), 1, 1, kShadowLightPoint, Vector3f(3 * h, h - 1.0f, 0),
                                    clear, nullptr);
    SCOPED_TRACE(Describe(inBand) + " / " + Describe(clear));
    // The top face passes through the light now.
    EXPECT_TRUE(HasPlane(inBand, Plane(Vector3f(0, -1, 0), h + 0.005f)));
    EXPECT_FALSE(HasPlane(inBand, Plane(Vector3f(0, -1, 0), h)));
    // Right face out: with the light clear of the top face the right-top
    // edge spans a plane through the light; in the band it does not.
    const Vector3f p0(h, h, -h), p1(h, h, h);
    auto hasTopRightEdge = [&](const ShadowCasterCullPlanes& set, const Vector3f& light) {
        const Vector3f normal = Normalize(Cross(p1 - p0, light - p0));
        return HasPlane(set, Plane(normal, -Dot(normal, p0))) || HasPlane(set, Plane(-normal, Dot(normal, p0)));
    };
    EXPECT_TRUE(hasTopRightEdge(clear, Vector3f(3 * h, h - 1.0f, 0)));
    EXPECT_FALSE(hasTopRightEdge(inBand, Vector3f(3 * h, h + 0.005f, 0)));
    // Left, bottom, top, near, far in; right out; the three edges of the
    // right face with bottom, near and far remain.
    EXPECT_EQ(inBand.count, 5 + 3);
    EXPECT_EQ(clear.count, 5 + 4);
}

// A directional light almost parallel to the left-bottom and bottom-right
// edges (so the bottom face just counts as left through): those edges give no
// plane, the other silhouette edges do.
TEST(ShadowCasterPlanes, DirectionalLightParallelToAnEdgeAddsNoPlaneForIt)
{
    const BoxFrustum box;
    ShadowCasterCullPlanes set;
    const Vector3f direction = Normalize(Vector3f(0, -1e-5f, 1));
    CalculateShadowCasterCullPlanes(true, box.planes, box.clipToWorld, Vector3f(), 1, 1, kShadowLightDirectional, direction, set, nullptr);
    SCOPED_TRACE(Describe(set));
    // Bottom and far faces; near-bottom, far-left, far-right and far-top
    // edges. The two side edges of the bottom face would be degenerate.
    EXPECT_EQ(set.count, 6);
    for (int i = 0; i < set.count; ++i)
    {
        EXPECT_TRUE(std::isfinite(set.planes[i].distance));
        EXPECT_NEAR(Magnitude(set.planes[i].normal), 1.0f, 1e-4f);
    }
}

// Excluded faces give no plane and, as first face of a pair or as the near
// or far face, no edges.
TEST(ShadowCasterPlanes, ExcludedPlanesAndTheirEdgesAreLeftOut)
{
    const BoxFrustum box;
    const bool excludeBottom[6] = {false, false, true, false, false, false};
    const bool excludeNearFar[6] = {false, false, false, false, true, true};
    ShadowCasterCullPlanes all, noBottom, noNearFar;
    const Vector3f down(0, -1, 0);
    CalculateShadowCasterCullPlanes(true, box.planes, box.clipToWorld, Vector3f(), 1, 1, kShadowLightDirectional, down, all, nullptr);
    CalculateShadowCasterCullPlanes(true, box.planes, box.clipToWorld, Vector3f(), 1, 1, kShadowLightDirectional, down, noBottom,
                                    excludeBottom);
    CalculateShadowCasterCullPlanes(true, box.planes, box.clipToWorld, Vector3f(), 1, 1, kShadowLightDirectional, down, noNearFar,
                                    excludeNearFar);
    EXPECT_EQ(all.count, 5);
    // The bottom face and the bottom-right side edge (bottom first in its pair) go.
    EXPECT_EQ(noBottom.count, 3);
    EXPECT_FALSE(HasPlane(noBottom, Plane(Vector3f(0, 1, 0), kBox)));
    EXPECT_FALSE(HasPlane(noBottom, Plane(Vector3f(-1, 0, 0), kBox)));
    // The near-bottom and far-bottom edges go.
    EXPECT_EQ(noNearFar.count, 3);
    EXPECT_FALSE(HasPlane(noNearFar, Plane(Vector3f(0, 0, 1), kBox)));
    EXPECT_FALSE(HasPlane(noNearFar, Plane(Vector3f(0, 0, -1), kBox)));
}

// Every point that can shadow a point of the frustum passes every plane, for
// random lights of each kind around a perspective frustum; never more than
// 10 planes, all finite. A light vector that is not finite gives no planes.
TEST(ShadowCasterPlanes, PlaneSetsAreConservativeBoundedAndFinite)
{
    const PerspectiveFrustum frustum(Vector3f(1, 2, -5));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int maxCount = 0;
    for (int round = 0; round < 300; ++round)
    {
        const int type = round % 3 == 0 ? kShadowLightDirectional : (round % 3 == 1 ? kShadowLightSpot : kShadowLightPoint);
        Vector3f light(unit(rng) * 40, unit(rng) * 40, unit(rng) * 40 + 10);
        if (type == kShadowLightDirectional)
            light = NormalizeSafe(light, Vector3f(0, -1, 0));
        ShadowCasterCullPlanes set;
        CalculateShadowCasterCullPlanes(false, frustum.planes, frustum.clipToWorld, frustum.eye, 1, 1, type, light, set, nullptr);
        ASSERT_LE(set.count, kMaxShadowCasterCullPlanes);
        maxCount = std::max(maxCount, set.count);
        for (int i = 0; i < set.count; ++i)
            ASSERT_TRUE(std::isfinite(set.planes[i].distance) && std::isfinite(Magnitude(set.planes[i].normal))) << round;
        for (int s = 0; s < 40; ++s)
        {
            Vector3f receiver;
            frustum.clipToWorld.PerspectiveMultiplyPoint3(Vector3f(unit(rng), unit(rng), unit(rng)), receiver);
            for (float t : {0.0f, 0.3f, 0.7f, 1.0f})
            {
                const Vector3f caster =
                    type == kShadowLightDirectional ? receiver - light * (t * 60.0f) : receiver + (light - receiver) * t;
                ASSERT_TRUE(Inside(set, caster, 1e-2f)) << round << " " << Describe(set);
            }
        }
    }
    EXPECT_GE(maxCount, 8);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int type : {kShadowLightDirectional, kShadowLightSpot, kShadowLightPoint})
    {
        ShadowCasterCullPlanes set;
        set.count = 3;
        CalculateShadowCasterCullPlanes(false, frustum.planes, frustum.clipToWorld, frustum.eye, 1, 1, type, Vector3f(nan, 0, 0), set,
                                        nullptr);
        EXPECT_EQ(set.count, 0) << type;
    }
}

// The end points of a perspective frustum move along their eye rays by the
// near and far factors; an orthographic frustum keeps them.
TEST(ShadowCasterPlanes, FarFactorPullsTheEdgePlanesIn)
{
    const PerspectiveFrustum frustum(Vector3f(0, 0, 0), 0.5f, 30.0f);
    const Vector3f down(0, -1, 0);
    ShadowCasterCullPlanes full, half;
    CalculateShadowCasterCullPlanes(false, frustum.planes, frustum.clipToWorld, frustum.eye, 1, 1, kShadowLightDirectional, down, full,
                                    nullptr);
    CalculateShadowCasterCullPlanes(false, frustum.planes, frustum.clipToWorld, frustum.eye, 1, 0.5f, kShadowLightDirectional, down, half,
                                    nullptr);
    ASSERT_EQ(full.count, half.count);
    // A caster above the frustum 20 units out is inside both sets; one above
    // the far end (z 29) only inside the full set: the far edge moved to z 15.
    EXPECT_TRUE(Inside(full, Vector3f(0, 5, 20), 1e-3f));
    EXPECT_TRUE(Inside(full, Vector3f(0, 5, 29), 1e-3f));
    EXPECT_TRUE(Inside(half, Vector3f(0, 5, 14), 1e-3f));
    EXPECT_FALSE(Inside(half, Vector3f(0, 5, 20), 1e-3f));

    ShadowCasterCullPlanes ortho;
    const BoxFrustum box;
    CalculateShadowCasterCullPlanes(true, box.planes, box.clipToWorld, Vector3f(0, 0, -100), 0.1f, 0.1f, kShadowLightDirectional, down,
                                    ortho, nullptr);
    EXPECT_TRUE(HasPlane(ortho, Plane(Vector3f(0, 0, -1), kBox)));
    EXPECT_TRUE(HasPlane(ortho, Plane(Vector3f(0, 0, 1), kBox)));
}

// ---------------------------------------------------------------- queries

namespace
{
class ShadowQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.hasRenderToTexture = gGraphicsCaps.hasRenderToCubemap = gGraphicsCaps.hasDeferredAndShadowPaths = true;
        gGraphicsCaps.npotRenderTextures = 1;
        gGraphicsCaps.forbidsSoftShadows = false;
        StartScene({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_QualitySettings});
        m_Quality = static_cast<QualitySettings*>(Object::Produce(CLASS_ID(QualitySettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Quality->Reset();
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
        Velka::GameObject* go = CreateGameObjectWithHideFlags("Camera", true, 0, "Transform", nullptr);
        VelkaStr error;
        m_Camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        ASSERT_NE(m_Camera, nullptr) << error;
        m_Camera->SetFar(200.0f);
        go->QueryComponentTransform()->SetPosition(Vector3f(1, 2, 3));
    }
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        DestroySingleObject(m_Quality);
        ResetScene();
        gGraphicsCaps = m_SavedCaps;
    }
    QualitySetting& Level() { return QualitySettingsTestAccess::Current(*m_Quality); }

    GraphicsCaps m_SavedCaps;
    QualitySettings* m_Quality = nullptr;
    Camera* m_Camera = nullptr;
};
} // namespace

TEST_F(ShadowQueryTest, SupportEnabledAndSoftFollowTheDeviceAndTheQualityLevel)
{
    struct Case
    {
        const char* name;
        bool cube;
        bool forbidsSoft;
        int shadows;
        float distance;
        bool supported, enabledWithDistance, enabledWithout, soft;
    };
    const Case cases[] = {
        {"hard", true, false, 1, 50, true, true, true, false},
        {"hard and soft", true, false, 2, 50, true, true, true, true},
        {"off", true, false, 0, 50, true, false, false, false},
        {"no distance", true, false, 2, 0, true, false, true, false},
        {"no cube targets", false, false, 2, 50, false, false, false, true},
        {"device forbids soft", true, true, 2, 50, true, true, true, false},
    };
    for (const Case& c : cases)
    {
        gGraphicsCaps.hasRenderToCubemap = c.cube;
        gGraphicsCaps.forbidsSoftShadows = c.forbidsSoft;
        Level().shadows = c.shadows;
        Level().shadowDistance = c.distance;
        EXPECT_EQ(IsShadowRenderingSupported(), c.supported) << c.name;
        EXPECT_EQ(AreShadowsEnabled(true), c.enabledWithDistance) << c.name;
        EXPECT_EQ(AreShadowsEnabled(false), c.enabledWithout) << c.name;
        EXPECT_EQ(IsSoftShadowsEnabled(), c.soft) << c.name;
    }
    gGraphicsCaps.hasRenderToCubemap = true;
    for (int npot : {0, 1, 2})
    {
        gGraphicsCaps.npotRenderTextures = npot;
        EXPECT_EQ(IsShadowRenderingSupported(), npot >= 1) << npot;
    }
    gGraphicsCaps.npotRenderTextures = 1;
    gGraphicsCaps.hasDeferredAndShadowPaths = false;
    EXPECT_FALSE(IsShadowRenderingSupported());
    SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
    gGraphicsCaps.hasDeferredAndShadowPaths = true;
    EXPECT_FALSE(AreShadowsEnabled(false));
    EXPECT_FALSE(IsSoftShadowsEnabled());
}

// The scripting answer also needs render textures switched on.
TEST_F(ShadowQueryTest, ScriptingShadowSupportNeedsRenderTexturesToo)
{
    // Switching render textures off releases them through the device.
    GfxDevice* savedDevice = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    EXPECT_TRUE(AreShadowsSupportedForScripting());
    RenderTexture::SetEnabled(false);
    EXPECT_FALSE(AreShadowsSupportedForScripting());
    EXPECT_TRUE(IsShadowRenderingSupported());
    RenderTexture::SetEnabled(true);
    SetGfxDevice(savedDevice);
    gGraphicsCaps.hasRenderToCubemap = false;
    EXPECT_FALSE(AreShadowsSupportedForScripting());
}

TEST_F(ShadowQueryTest, SphereOffsetByFieldOfView)
{
    struct Case
    {
        bool orthographic;
        float fov;
        float offset;
    };
    const Case cases[] = {{false, 60, 0.4f * (1 - 60 / 180.0f)}, {false, 180, 0},  {false, 179, 0.4f / 180.0f},
                          {false, 1, 0.4f * 179 / 180.0f},       {true, 60, 0.4f}, {true, 180, 0.4f}};
    for (const Case& c : cases)
    {
        m_Camera->SetOrthographic(c.orthographic);
        m_Camera->SetFov(c.fov);
        EXPECT_NEAR(CalculateShadowSphereOffset(*m_Camera), c.offset, 1e-6f) << c.orthographic << " " << c.fov;
    }
}

// Stable fit moves the fade centre along the view (the camera looks down
// +z) and marks w 1; close fit leaves the camera position, w 0, and the
// sphere query writes nothing.
TEST_F(ShadowQueryTest, FadeCentreAndTypeForStableAndCloseFit)
{
    m_Camera->SetFov(90.0f);
    Level().shadowDistance = 50.0f;
    const float offset = 0.4f * 0.5f;

    Level().shadowProjection = 1;
    Vector4f fade;
    float distance = 0, radius = 0;
    GetShadowFadeCenterAndType(*m_Camera, fade, distance, radius);
    EXPECT_FLOAT_EQ(distance, 50.0f);
    EXPECT_FLOAT_EQ(radius, (1 - offset) * 50.0f);
    EXPECT_NEAR(fade.x, 1.0f, 1e-5f);
    EXPECT_NEAR(fade.y, 2.0f, 1e-5f);
    EXPECT_NEAR(fade.z, 3.0f + offset * 50.0f, 1e-4f);
    EXPECT_EQ(fade.w, 1.0f);

    Level().shadowProjection = 0;
    GetShadowFadeCenterAndType(*m_Camera, fade, distance, radius);
    EXPECT_FLOAT_EQ(distance, 50.0f);
    EXPECT_FLOAT_EQ(radius, 50.0f);
    EXPECT_NEAR(fade.z, 3.0f, 1e-5f);
    EXPECT_EQ(fade.w, 0.0f);
    Vector3f centre(7, 7, 7);
    float r = 9;
    EXPECT_FALSE(CalculateStableShadowSphere(*m_Camera, centre, r));
    EXPECT_EQ(centre, Vector3f(7, 7, 7));
    EXPECT_EQ(r, 9.0f);

    // The camera's far clip below the quality distance limits both.
    m_Camera->SetFar(20.0f);
    GetShadowFadeCenterAndType(*m_Camera, fade, distance, radius);
    EXPECT_FLOAT_EQ(distance, 20.0f);
}

TEST_F(ShadowQueryTest, LightShadowFadeTable)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float strength, distance, radius;
        Vector4f expected;
    };
    // far 200: y = 200 / distance; fadeStart = radius - 0.2 distance.
    const Case cases[] = {
        {0.75f, 50, 0, Vector4f(0.25f, inf, 0, 1)},
        {1.0f, 50, -1, Vector4f(0, inf, 0, 1)},
        {1.0f, 50, 50, Vector4f(0, 4, 1 / 10.0f, -40 / 10.0f)},
        {0.5f, 100, 60, Vector4f(0.5f, 2, 1 / 20.0f, -40 / 20.0f)},
    };
    for (const Case& c : cases)
    {
        Vector4f out;
        CalculateLightShadowFade(*m_Camera, c.strength, c.distance, c.radius, out);
        EXPECT_FLOAT_EQ(out.x, c.expected.x) << c.radius;
        EXPECT_EQ(out.y == inf, c.expected.y == inf) << c.radius;
        if (c.expected.y != inf)
        {
            EXPECT_FLOAT_EQ(out.y, c.expected.y) << c.radius;
        }
        EXPECT_FLOAT_EQ(out.z, c.expected.z) << c.radius;
        EXPECT_FLOAT_EQ(out.w, c.expected.w) << c.radius;
    }
}

// The light's transform gives the vector: its forward for a directional
// light, its position for the others.
TEST_F(ShadowQueryTest, LightPlanesTakeTheVectorFromTheTransform)
{
    const BoxFrustum box;
    Velka::GameObject* go = CreateGameObjectWithHideFlags("Light", true, 0, "Transform", nullptr);
    Transform& transform = *go->QueryComponentTransform();
    transform.SetPosition(Vector3f(0, 2 * kBox, 0));
    // Forward turned to point down.
    transform.SetRotation(Quaternionf(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)));
    ASSERT_NEAR(transform.TransformDirection(Vector3f(0, 0, 1)).y, -1.0f, 1e-5f);
    for (int type : {kShadowLightDirectional, kShadowLightPoint})
    {
        const Vector3f vector = type == kShadowLightDirectional ? transform.TransformDirection(Vector3f(0, 0, 1)) : transform.GetPosition();
        ShadowCasterCullPlanes fromTransform, direct;
        CalculateLightShadowCasterCullPlanes(true, box.planes, box.clipToWorld, Vector3f(), 1, 1, type, transform, fromTransform);
        CalculateShadowCasterCullPlanes(true, box.planes, box.clipToWorld, Vector3f(), 1, 1, type, vector, direct, nullptr);
        ASSERT_EQ(fromTransform.count, direct.count) << type;
        if (type == kShadowLightDirectional)
            EXPECT_TRUE(HasPlane(fromTransform, Plane(Vector3f(0, 1, 0), kBox)));
        else
            EXPECT_EQ(fromTransform.count, 9);
        for (int i = 0; i < direct.count; ++i)
            EXPECT_TRUE(HasPlane(fromTransform, direct.planes[i])) << type;
    }
}

// ---------------------------------------------------------------- the camera's context

namespace
{
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.GetPtr()[i] - b.GetPtr()[i]) > tolerance)
            return false;
    return true;
}
} // namespace

// A plain camera culls with its own matrix; the frustum ends at the shadow
// distance, the camera planes at its far clip; the camera data is copied.
TEST_F(ShadowQueryTest, ContextOfAPlainCameraWithStableAndCloseFit)
{
    m_Camera->SetFov(90.0f);
    m_Camera->SetNear(0.5f);
    Level().shadowDistance = 50.0f;
    float distances[32] = {};
    distances[3] = 12.0f;
    m_Camera->SetLayerCullDistances(distances);
    SceneCullingParameters parameters;
    for (int projection : {1, 0})
    {
        Level().shadowProjection = projection;
        ShadowCullContext context;
        PrepareShadowCullContext(*m_Camera, Vector3f(1, 2, 3), nullptr, 7, &parameters, context);
        SCOPED_TRACE(projection);
        EXPECT_EQ(context.camera, m_Camera);
        EXPECT_TRUE(SameMatrix(context.cullingMatrix, m_Camera->GetWorldToClipMatrix(), 0));
        EXPECT_TRUE(SameMatrix(context.worldToClip, m_Camera->GetWorldToClipMatrix(), 0));
        ExpectNearVector(context.viewDirection, Vector3f(0, 0, 1));
        EXPECT_FLOAT_EQ(context.shadowDistance, 50.0f);
        EXPECT_FLOAT_EQ(context.projectionFar, 200.0f);
        EXPECT_FLOAT_EQ(context.shadowDistanceFraction, 0.25f);
        EXPECT_NEAR(context.eyePlaneDistance, 3.0f, 1e-5f);
        // Near 0.5 in front of the eye, far at the shadow distance; the camera planes reach its far clip.
        EXPECT_NEAR(context.shadowFrustumPlanes[4].GetDistanceToPoint(Vector3f(1, 2, 3.5f)), 0.0f, 1e-4f);
        EXPECT_NEAR(context.shadowFrustumPlanes[5].GetDistanceToPoint(Vector3f(1, 2, 53.0f)), 0.0f, 1e-4f);
        EXPECT_NEAR(context.cameraFrustumPlanes[5].distance, 203.0f, 1e-3f);
        EXPECT_NEAR(context.cameraFrustumPlanes[5].GetDistanceToPoint(Vector3f(1, 2, 203.0f)), 0.0f, 1e-3f);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(context.cameraFrustumPlanes[i].distance, context.shadowFrustumPlanes[i].distance) << i;
        EXPECT_EQ(context.layerCullDistances[3], 12.0f);
        EXPECT_EQ(context.cullingParameters, &parameters);
        EXPECT_EQ(context.replacementTag, 7);
        if (projection == 1)
        {
            EXPECT_TRUE(context.useShadowSphere);
            ExpectNearVector(context.shadowSphereCenter, Vector3f(1, 2, 3 + 0.2f * 50.0f));
            EXPECT_FLOAT_EQ(context.shadowSphereRadius, 0.8f * 50.0f);
        }
        else
        {
            EXPECT_FALSE(context.useShadowSphere);
            EXPECT_EQ(context.shadowSphereCenter, Vector3f(0, 0, 0));
            EXPECT_EQ(context.shadowSphereRadius, 1e15f);
        }
        EXPECT_FLOAT_EQ(context.shadowSphereRadiusSq, context.shadowSphereRadius * context.shadowSphereRadius);
    }
}

// An oblique projection fails the consistency test: culling uses the
// implicit projection for the camera's own clip distances.
TEST_F(ShadowQueryTest, ObliqueCameraFallsBackToTheImplicitProjection)
{
    Matrix4x4f implicit;
    m_Camera->GetImplicitProjectionMatrix(m_Camera->GetNear(), m_Camera->GetFar(), implicit);
    Matrix4x4f oblique = implicit;
    // A near plane tilted about the y axis.
    oblique.Get(2, 0) = 0.6f;
    m_Camera->SetProjectionMatrix(oblique);
    Matrix4x4f clipToWorld;
    Matrix4x4f::Invert_Full(m_Camera->GetWorldToClipMatrix(), clipToWorld);
    EXPECT_FALSE(
        IsStandardProjectionFrustum(clipToWorld, m_Camera->GetPosition(), m_Camera->GetProjectionNear(), m_Camera->GetProjectionFar()));

    ShadowCullContext context;
    PrepareShadowCullContext(*m_Camera, m_Camera->GetPosition(), nullptr, -1, nullptr, context);
    const Matrix4x4f expected = implicit * m_Camera->GetWorldToCameraMatrix();
    EXPECT_TRUE(SameMatrix(context.cullingMatrix, expected, 1e-6f));
    EXPECT_TRUE(SameMatrix(context.worldToClip, m_Camera->GetWorldToClipMatrix(), 0));
    EXPECT_TRUE(SameMatrix(context.clipToWorld * context.cullingMatrix, Matrix4x4f::identity, 1e-4f));
    // The plain camera passes the same test.
    m_Camera->ResetProjectionMatrix();
    Matrix4x4f::Invert_Full(m_Camera->GetWorldToClipMatrix(), clipToWorld);
    EXPECT_TRUE(
        IsStandardProjectionFrustum(clipToWorld, m_Camera->GetPosition(), m_Camera->GetProjectionNear(), m_Camera->GetProjectionFar()));
}

// The camera library's rows fill both shadow entries; the culling service
// keeps its context in the results.
TEST_F(ShadowQueryTest, TheCameraRowsFillTheShadowHooks)
{
    const CameraHooks saved = GetCameraHooks();
    InstallHookRows(CameraHookRows());
    EXPECT_EQ(GetCameraHooks().culling.setupShadowCulling, &SetupShadowCulling);
    EXPECT_EQ(GetCameraHooks().areShadowsEnabled, &AreShadowsEnabled);
    Level().shadows = 1;
    Level().shadowDistance = 40.0f;
    EXPECT_TRUE(m_Camera->CalculateCanDoShadows());
    Level().shadows = 0;
    EXPECT_FALSE(m_Camera->CalculateCanDoShadows());
    SetCameraHooks(saved);

    CullResults results;
    results.replacementTag = 4;
    SetupShadowCulling(*m_Camera, results);
    ASSERT_NE(results.shadowCullContext, nullptr);
    EXPECT_EQ(results.shadowCullContext->camera, m_Camera);
    EXPECT_EQ(results.shadowCullContext->replacementTag, 4);
    EXPECT_EQ(results.shadowCullContext->cullingParameters, &results.sceneCullingParameters);
    ExpectNearVector(results.shadowCullContext->eyePosition, Vector3f(1, 2, 3));
}
