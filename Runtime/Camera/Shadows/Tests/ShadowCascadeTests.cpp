// Tests of the cascade split tables, the cascade fit (texel snapping of the
// stable fit, disabled cascades), the per-cascade caster masks and the
// shader values are in the set-up tests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Shadows/ShadowCascades.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scene/Managers/QualitySettings.h"

namespace
{
QualitySetting FourCascadeQuality()
{
    QualitySetting quality;
    quality.shadowCascades = 4;
    quality.shadowCascade2Split = 0.25f;
    quality.shadowCascade4Split = Vector3f(0.1f, 0.25f, 0.5f);
    return quality;
}

// A directional light's job data for a perspective camera with near clip 1
// and shadow distance 101.
struct CascadeFixture
{
    CullResults results;
    ActiveLight light;
    ShadowMapJobData data{results, light, nullptr};

    CascadeFixture()
    {
        data.light.lightType = kShadowLightDirectional;
        data.light.shadowResolution = 3;
        data.camera.nearClip = 1.0f;
        data.cullContext.shadowDistance = 101.0f;
    }
};

TEST(ShadowCascadeSplits, FractionsAndDistancesFillTheShadowRange)
{
    struct Case
    {
        int qualityCascades;
        bool orthographic;
        bool screenSpace;
        float distances[5];
        float fractions[5];
    };
    const Case cases[] = {
        {4, false, true, {1, 11, 26, 51, 101}, {0, 0.1f, 0.25f, 0.5f, 1}},
        {2, false, true, {1, 26, 101, 102.01f, 103.0301f}, {0, 0.25f, 1, 1.01f, 1.0201f}},
        {1, false, true, {1, 101, 102.01f, 103.0301f, 104.060401f}, {0, 1, 1.01f, 1.0201f, 1.030301f}},
        // An orthographic camera and a device without the screen-space mask get one cascade.
        {4, true, true, {1, 101, 102.01f, 103.0301f, 104.060401f}, {0, 1, 1.01f, 1.0201f, 1.030301f}},
        {4, false, false, {1, 101, 102.01f, 103.0301f, 104.060401f}, {0, 1, 1.01f, 1.0201f, 1.030301f}},
        // Counts the quality levels cannot hold (from a script or a file) are one cascade.
        {3, false, true, {1, 101, 102.01f, 103.0301f, 104.060401f}, {0, 1, 1.01f, 1.0201f, 1.030301f}},
        {0, false, true, {1, 101, 102.01f, 103.0301f, 104.060401f}, {0, 1, 1.01f, 1.0201f, 1.030301f}},
        {-7, false, true, {1, 101, 102.01f, 103.0301f, 104.060401f}, {0, 1, 1.01f, 1.0201f, 1.030301f}},
        {1000, false, true, {1, 101, 102.01f, 103.0301f, 104.060401f}, {0, 1, 1.01f, 1.0201f, 1.030301f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.qualityCascades << (c.orthographic ? " ortho" : "") << (c.screenSpace ? "" : " no mask"));
        CascadeFixture f;
        f.data.camera.orthographic = c.orthographic;
        QualitySetting quality = FourCascadeQuality();
        quality.shadowCascades = c.qualityCascades;
        SetupShadowCascades(f.data, quality, c.screenSpace);
        const int expectedCount = c.qualityCascades == 2 || c.qualityCascades == 4 ? c.qualityCascades : 1;
        EXPECT_EQ(f.data.cascadeCount, c.orthographic || !c.screenSpace ? 1 : expectedCount);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_NEAR(f.data.splitDistances[i], c.distances[i], 1e-4f) << i;
            EXPECT_NEAR(f.data.splitFractions[i], c.fractions[i], 1e-6f) << i;
        }
        for (int i = 1; i < 5; ++i)
            EXPECT_LT(f.data.splitDistances[i - 1], f.data.splitDistances[i]) << "strictly increasing at " << i;
    }
}

TEST(ShadowCascadeSplits, SpheresStartUnsetAndUnusedMatricesAreZeroed)
{
    CascadeFixture f;
    Matrix4x4f marked;
    marked.SetIdentity();
    for (Matrix4x4f& m : f.data.worldToShadow)
        m = marked;
    QualitySetting quality = FourCascadeQuality();
    quality.shadowCascades = 2;
    SetupShadowCascades(f.data, quality, true);
    for (const Vector4f& sphere : f.data.splitSpheres)
    {
        EXPECT_EQ(sphere.x, 0.0f);
        EXPECT_EQ(sphere.y, 0.0f);
        EXPECT_EQ(sphere.z, 0.0f);
        EXPECT_EQ(sphere.w, -std::numeric_limits<float>::infinity());
    }
    for (int i = 0; i < 4; ++i)
        for (int e = 0; e < 16; ++e)
            EXPECT_EQ(f.data.worldToShadow[i][e], i < 2 ? marked[e] : 0.0f) << i << " " << e;
    EXPECT_EQ(f.data.resolutionShift, 0);
}

// A stable-fit directional light over a perspective camera: the casters and
// receivers fill a 200-wide box around the origin.
struct StableFitFixture : CascadeFixture
{
    MinMaxAABB receivers{Vector3f(-100, -5, -100), Vector3f(100, 5, 100)};
    Matrix4x4f rotation;

    StableFitFixture()
    {
        data.receiverBounds = &receivers;
        data.casterBounds = MinMaxAABB(Vector3f(-100, 0, -100), Vector3f(100, 20, 100));
        data.lightRotation = EulerToQuaternion(Vector3f(0.87f, -0.52f, 0.0f));
        data.lightDirection = RotateVectorByQuat(data.lightRotation, Vector3f(0, 0, 1));
        data.camera.shadowProjection = 1;
        data.camera.sphereOffset = 0.25f;
        data.camera.shadowNearPlaneOffset = 2.0f;
        data.cullContext.projectionNear = 1.0f;
        data.cullContext.projectionFar = 500.0f;
        data.cullContext.shadowDistance = 101.0f;
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.5f, 1.0f, 500.0f);
        Matrix4x4f::Invert_Full(projection, data.camera.projectionInverse);
        rotation.SetTR(Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(0.2f, 0.4f, 0.0f)));
        data.width = data.height = 2048;
        data.cascadeCount = 4;
        const QualitySetting quality = FourCascadeQuality();
        CalculateCascadeSplitDistances(1.0f, 101.0f, data.splitDistances, data.splitFractions, 4, quality);
    }
    void PlaceCamera(const Vector3f& position)
    {
        Matrix4x4f translate;
        translate.SetTranslate(position);
        data.camera.cameraToWorld = translate * rotation;
    }
};

TEST(ShadowCascadeFit, StableFitSnapsToWholeTexelsWhileTheCameraMovesSideways)
{
    StableFitFixture f;
    const Vector3f x = RotateVectorByQuat(f.data.lightRotation, Vector3f(1, 0, 0));
    const Vector3f y = RotateVectorByQuat(f.data.lightRotation, Vector3f(0, 1, 0));
    float texelX[4] = {}, texelY[4] = {};
    for (int step = 0; step < 100; ++step)
    {
        f.PlaceCamera(f.rotation.GetAxisX() * (0.173f * float(step)) + Vector3f(3, 2, 1));
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(testing::Message() << "step " << step << " cascade " << i);
            ShadowCascadeInfo cascade;
            ASSERT_TRUE(CalculateCascadeProjection(f.data, i, 1024, 1024, cascade));
            if (step == 0)
            {
                texelX[i] = cascade.texelSizeX;
                texelY[i] = cascade.texelSizeY;
                EXPECT_GT(texelX[i], 0.0f);
            }
            EXPECT_EQ(cascade.texelSizeX, texelX[i]);
            EXPECT_EQ(cascade.texelSizeY, texelY[i]);
            const Vector3f p = cascade.lightMatrix.GetPosition();
            const float unitsX = Dot(p, x) / cascade.texelSizeX;
            const float unitsY = Dot(p, y) / cascade.texelSizeY;
            EXPECT_NEAR(unitsX, std::round(unitsX), 2e-3f);
            EXPECT_NEAR(unitsY, std::round(unitsY), 2e-3f);
            // The sphere moved with the camera and sits inside the slice's range.
            EXPECT_GT(cascade.sphereRadius, 0.0f);
            EXPECT_LE(cascade.farDistance, 101.0f);
            EXPECT_LT(cascade.nearDistance, cascade.farDistance);
        }
    }
}

TEST(ShadowCascadeFit, ProjectionPlanesAndMatricesFollowTheDepthRange)
{
    StableFitFixture f;
    f.PlaceCamera(Vector3f(0, 2, 0));
    ShadowCascadeInfo cascade;
    ASSERT_TRUE(CalculateCascadeProjection(f.data, 0, 1024, 1024, cascade));
    // The casters and receivers together, along the light's forward axis.
    MinMaxAABB all = f.data.casterBounds;
    all.Encapsulate(f.receivers.m_Min);
    all.Encapsulate(f.receivers.m_Max);
    const Vector3f z = RotateVectorByQuat(f.data.lightRotation, Vector3f(0, 0, 1));
    float zMin = 1e30f, zMax = -1e30f;
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f corner((i & 1) ? all.m_Max.x : all.m_Min.x, (i & 2) ? all.m_Max.y : all.m_Min.y,
                              (i & 4) ? all.m_Max.z : all.m_Min.z);
        zMin = std::min(zMin, Dot(corner, z));
        zMax = std::max(zMax, Dot(corner, z));
    }
    const float h = (zMax - zMin) * 0.5f;
    EXPECT_NEAR(cascade.orthoNear, 0.1f * h - 2.0f, 1e-3f);
    EXPECT_NEAR(cascade.orthoFar, 2.2f * h, 1e-3f);
    // The shadow camera stands 1.1 h before the middle of the depth range.
    EXPECT_NEAR(Dot(cascade.lightMatrix.GetPosition(), z), (zMin + zMax) * 0.5f - 1.1f * h, 1e-2f);
    // The sphere's centre lands in the middle of the tile at mid depth.
    Vector3f projected;
    cascade.worldToShadow.PerspectiveMultiplyPoint3(cascade.sphereCenter, projected);
    EXPECT_NEAR(projected.x, 0.5f, 0.01f);
    EXPECT_NEAR(projected.y, 0.5f, 0.01f);
    EXPECT_GT(projected.z, 0.0f);
    EXPECT_LT(projected.z, 1.0f);
}

TEST(ShadowCascadeFit, NothingToFitDisablesTheCascade)
{
    {
        StableFitFixture f;
        f.PlaceCamera(Vector3f(0, 0, 0));
        f.data.casterBounds = MinMaxAABB();
        ShadowCascadeInfo cascade;
        EXPECT_FALSE(CalculateCascadeProjection(f.data, 0, 1024, 1024, cascade));
        EXPECT_EQ(cascade.projectionMatrix.Get(0, 0), 1.0f) << "orthographic -1..1";
        EXPECT_EQ(cascade.lightMatrix.Get(0, 0), 1.0f) << "identity";
    }
    {
        // A shadow distance inside the near clip leaves no range.
        StableFitFixture f;
        f.PlaceCamera(Vector3f(0, 0, 0));
        f.data.cullContext.shadowDistance = 0.5f;
        ShadowCascadeInfo cascade;
        EXPECT_FALSE(CalculateCascadeProjection(f.data, 0, 1024, 1024, cascade));
    }
    {
        // Close fit: a slice that misses every receiver.
        StableFitFixture f;
        f.data.camera.shadowProjection = 0;
        MinMaxAABB faraway(Vector3f(5000, 5000, 5000), Vector3f(5001, 5001, 5001));
        f.data.receiverBounds = &faraway;
        Matrix4x4f projection, view;
        projection.SetPerspective(60.0f, 1.5f, 1.0f, 500.0f);
        view.SetIdentity();
        Matrix4x4f::Invert_Full(projection * view, f.data.cullContext.clipToWorld);
        ShadowCascadeInfo cascade;
        EXPECT_FALSE(CalculateCascadeProjection(f.data, 0, 1024, 1024, cascade));
    }
}

TEST(ShadowCascadeFit, DisabledCascadesRepeatTheLowestEnabledOne)
{
    {
        // No casters: every cascade is off and every slot holds slot 3's identity.
        StableFitFixture f;
        f.PlaceCamera(Vector3f(0, 0, 0));
        f.data.casterBounds = MinMaxAABB();
        SetupDirectionalShadowCascades(f.data);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FALSE(f.data.cascades[i].enabled);
            for (int e = 0; e < 16; ++e)
                EXPECT_EQ(f.data.worldToShadow[i][e], (e % 5 == 0) ? 1.0f : 0.0f) << i << " " << e;
        }
    }
    // Close fit, camera at the origin looking down -z: the receivers lie
    // between 40 and 60 units away, so the first two slices (1-11, 11-26)
    // miss them and take the third cascade's tile.
    StableFitFixture f;
    f.data.camera.shadowProjection = 0;
    MinMaxAABB receivers(Vector3f(-50, -50, -60), Vector3f(50, 50, -40));
    f.data.receiverBounds = &receivers;
    f.data.casterBounds = receivers;
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 1.0f, 500.0f);
    Matrix4x4f::Invert_Full(projection, f.data.cullContext.clipToWorld);
    SetupDirectionalShadowCascades(f.data);
    EXPECT_EQ(f.data.cascadeColumns, 2);
    EXPECT_EQ(f.data.cascadeRows, 2);
    EXPECT_EQ(f.data.cascadeWidth, 1024);
    EXPECT_FALSE(f.data.cascades[0].enabled);
    EXPECT_FALSE(f.data.cascades[1].enabled);
    ASSERT_TRUE(f.data.cascades[2].enabled);
    ASSERT_TRUE(f.data.cascades[3].enabled);
    for (int i = 0; i < 2; ++i)
        for (int e = 0; e < 16; ++e)
            EXPECT_EQ(f.data.worldToShadow[i][e], f.data.worldToShadow[2][e]) << "slot " << i;
    // Tiles: cascade 2 in the lower left of the upper row, cascade 3 right of it.
    Vector3f inTile2, inTile3;
    f.data.worldToShadow[2].PerspectiveMultiplyPoint3(Vector3f(0, 0, -45), inTile2);
    f.data.worldToShadow[3].PerspectiveMultiplyPoint3(Vector3f(0, 0, -55), inTile3);
    EXPECT_GE(inTile2.x, 0.0f);
    EXPECT_LE(inTile2.x, 0.5f);
    EXPECT_GE(inTile2.y, 0.5f);
    EXPECT_LE(inTile2.y, 1.0f);
    EXPECT_GE(inTile3.x, 0.5f);
    EXPECT_GE(inTile3.y, 0.5f);
}

TEST(ShadowCascadeCasters, StableFitMasksFollowTheCascadeSpheres)
{
    StableFitFixture f;
    f.PlaceCamera(Vector3f(0, 0, 0));
    SetupDirectionalShadowCascades(f.data);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(f.data.cascades[i].enabled) << i;
    // Casters at the first and the last cascade's sphere centres, and one
    // far off to the side of every sphere.
    const AABB boxes[] = {AABB(f.data.cascades[0].sphereCenter, Vector3f(0.1f, 0.1f, 0.1f)),
                          AABB(f.data.cascades[3].sphereCenter, Vector3f(0.1f, 0.1f, 0.1f)),
                          AABB(Vector3f(10000, 0, 10000), Vector3f(1, 1, 1))};
    for (const AABB& box : boxes)
    {
        ShadowCasterInfo& caster = f.data.casters.emplace_back();
        caster.worldAABB = &box;
    }
    CullShadowCastersPerCascade(f.data);
    EXPECT_NE(f.data.casters[0].visibilityMask & 1u, 0u);
    EXPECT_NE(f.data.casters[1].visibilityMask & 8u, 0u);
    EXPECT_EQ(f.data.casters[1].visibilityMask & 1u, 0u) << "far beyond the first slice";
    EXPECT_EQ(f.data.casters[2].visibilityMask, 0u) << "outside every sphere";
}

// The camera looks down -z from the origin and the light shines back at it
// (+z): a caster between the camera and a later cascade's slice cannot
// shadow that slice, so the slice's near plane, moved forward to the
// cascade's near distance, drops it there.
TEST(ShadowCascadeCasters, LaterCascadesDropCastersBeforeTheirSlice)
{
    StableFitFixture f;
    f.rotation.SetIdentity();
    f.PlaceCamera(Vector3f(0, 0, 0));
    f.data.lightRotation = Quaternionf::identity();
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 1.0f, 500.0f);
    Matrix4x4f::Invert_Full(projection, f.data.cullContext.clipToWorld);
    ExtractProjectionPlanes(projection, f.data.cullContext.shadowFrustumPlanes);
    f.data.cullContext.shadowFrustumPlanes[5] = Plane(Vector3f(0, 0, 1), 101.0f);
    SetupDirectionalShadowCascades(f.data);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(f.data.cascades[i].enabled) << i;
    ASSERT_GT(f.data.cascades[1].nearDistance, 4.0f);
    const AABB nearCamera(Vector3f(0, 0, -3), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB inLastSlice(Vector3f(0, 0, -80), Vector3f(0.5f, 0.5f, 0.5f));
    for (const AABB* box : {&nearCamera, &inLastSlice})
        f.data.casters.emplace_back().worldAABB = box;
    CullShadowCastersPerCascade(f.data);
    EXPECT_EQ(f.data.casters[0].visibilityMask, 1u) << "only the first cascade starts before it";
    EXPECT_NE(f.data.casters[1].visibilityMask & 8u, 0u);
}

TEST(ShadowCascadeCasters, OneCloseFitCascadeKeepsEveryMask)
{
    CascadeFixture f;
    f.data.camera.shadowProjection = 0;
    f.data.cascadeCount = 1;
    const AABB box(Vector3f(1e6f, 0, 0), Vector3f(1, 1, 1));
    ShadowCasterInfo& caster = f.data.casters.emplace_back();
    caster.worldAABB = &box;
    caster.visibilityMask = 1;
    CullShadowCastersPerCascade(f.data);
    EXPECT_EQ(caster.visibilityMask, 1u);
}
} // namespace
