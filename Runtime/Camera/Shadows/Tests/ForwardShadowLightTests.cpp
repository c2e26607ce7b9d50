// The forward loop's shadow bookkeeping: which receivers count for which
// shadowed light, which lights take part at all, and that every light's
// caster data is handed back at the end of the loop.
#include <gtest/gtest.h>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/ShadowCullContext.h"
#include "Runtime/Camera/Shadows/ForwardShadowMaps.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"

namespace
{
// A camera at the origin looking along +z whose shadow region is the box
// -10..10 on x and y and 0..15 on z; a stable-fit sphere when asked.
ShadowCullContext ShadowBoxContext(bool sphere)
{
    // Each plane keeps the points where normal·p + d is not negative: (1, 0, 0, 10) keeps x >= -10
    // and (0, 0, -1, 15) keeps z <= 15.
    ShadowCullContext context;
    context.eyePosition = Vector3f(0, 0, 0);
    context.viewDirection = Vector3f(0, 0, 1);
    context.shadowDistance = 15.0f;
    context.shadowFrustumPlanes[0] = Plane(1, 0, 0, 10);
    context.shadowFrustumPlanes[1] = Plane(-1, 0, 0, 10);
    context.shadowFrustumPlanes[2] = Plane(0, 1, 0, 10);
    context.shadowFrustumPlanes[3] = Plane(0, -1, 0, 10);
    context.shadowFrustumPlanes[4] = Plane(0, 0, 1, 0);
    context.shadowFrustumPlanes[5] = Plane(0, 0, -1, 15);
    // The sphere's numbers are filled in either way and only this flag brings them into play. It
    // spans z 4.5 to 10.5, well inside the planes, so a box can pass the planes and still miss it.
    // The squared radius is stored separately and has to change along with the radius.
    context.useShadowSphere = sphere;
    context.shadowSphereCenter = Vector3f(0, 0, 7.5f);
    context.shadowSphereRadius = 3.0f;
    context.shadowSphereRadiusSq = 9.0f;
    return context;
}

// Sets only the type and the position with the range packed in w; everything else keeps its
// default.
ActiveLight ShadowTestLight(int type, const Vector3f& position, float range)
{
    ActiveLight light;
    light.lightType = type;
    light.positionRange = Vector4f(position.x, position.y, position.z, range);
    return light;
}

// The second AABB argument is the half size, so centre z 5 with the default covers z 4.5 to 5.5.
AABB ReceiverBox(const Vector3f& centre, float half = 0.5f) { return AABB(centre, Vector3f(half, half, half)); }
} // namespace

TEST(ForwardShadowLight, ReceiversCountOnlyInsideTheShadowRegion)
{
    // The boxes' extents decide, not their centres: at z 15.2 the box starts at 14.7 and still
    // touches the region, at z 16 it starts at 15.5 and is out. At x 11 it starts at 10.5, past
    // the side plane at 10. The last row passes every plane, yet its nearest x of 7.5 is far
    // outside the sphere's radius of 3.
    const struct
    {
        const char* what;
        bool sphere;
        Vector3f centre;
        bool inside;
    } rows[] = {
        {"well inside", false, Vector3f(0, 0, 5), true},
        {"straddling the far plane", false, Vector3f(0, 0, 15.2f), true},
        {"beyond the far plane", false, Vector3f(0, 0, 16), false},
        {"behind the camera", false, Vector3f(0, 0, -2), false},
        {"beside the region", false, Vector3f(11, 0, 5), false},
        {"inside the sphere", true, Vector3f(0, 0, 7), true},
        {"in the frustum but off the sphere", true, Vector3f(8, 0, 7), false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IsInsideShadowRegion(ShadowBoxContext(row.sphere), ReceiverBox(row.centre)), row.inside) << row.what;
}

TEST(ForwardShadowLight, LocalLightsTakePartWhileTheirNearestReachIsWithinTheShadowDistance)
{
    const ShadowCullContext context = ShadowBoxContext(false);
    // What counts is the depth along the view direction less the range, against the shadow
    // distance of 15: 20 - 6 = 14 takes part, 20 - 4 = 16 does not. The spot light beside the
    // camera is 30 units away but at depth 0, so it stays in. The directional light would fail
    // this sum at depth 1000; its type exempts it.
    const struct
    {
        const char* what;
        ActiveLight light;
        bool takesPart;
    } rows[] = {
        {"a point light reaching back into range", ShadowTestLight(kShadowLightPoint, Vector3f(0, 0, 20), 6), true},
        {"a point light whose range ends beyond it", ShadowTestLight(kShadowLightPoint, Vector3f(0, 0, 20), 4), false},
        {"a spot light beside the camera", ShadowTestLight(kShadowLightSpot, Vector3f(30, 0, 0), 1), true},
        {"a spot light far ahead", ShadowTestLight(kShadowLightSpot, Vector3f(0, 0, 100), 10), false},
        {"a directional light, wherever its record says it is", ShadowTestLight(kShadowLightDirectional, Vector3f(0, 0, 1000), 0), true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IsLightWithinShadowDistance(context, row.light), row.takesPart) << row.what;
}

TEST(ForwardShadowLight, ReceiversGatherPerLightWithTheFirstMainLightAsTheMainShadowLight)
{
    const ShadowCullContext context = ShadowBoxContext(false);
    // Both suns hold equal values, so only their addresses tell them apart. The records keep
    // pointers to these locals.
    const ActiveLight sun = ShadowTestLight(kShadowLightDirectional, Vector3f(0, 0, 0), 0);
    const ActiveLight otherSun = ShadowTestLight(kShadowLightDirectional, Vector3f(0, 0, 0), 0);
    const ActiveLight nearPoint = ShadowTestLight(kShadowLightPoint, Vector3f(0, 0, 5), 3);
    const ActiveLight farPoint = ShadowTestLight(kShadowLightPoint, Vector3f(0, 0, 60), 3);
    ForwardShadowLight main;
    dynamic_array<ForwardShadowLight> others(kMemTempAlloc);

    // The first main light to arrive claims the empty main record; the next call with the same
    // light only widens its bounds.
    EXPECT_TRUE(AddForwardShadowReceiver(context, sun, ReceiverBox(Vector3f(-2, 0, 4)), true, main, others));
    EXPECT_TRUE(AddForwardShadowReceiver(context, sun, ReceiverBox(Vector3f(3, 1, 6)), true, main, others));
    // Another object's main light is listed beside it.
    EXPECT_TRUE(AddForwardShadowReceiver(context, otherSun, ReceiverBox(Vector3f(0, 0, 8)), true, main, others));
    // Additive lights: the main shadow light is never listed again, a light
    // out of the shadow distance never at all.
    EXPECT_FALSE(AddForwardShadowReceiver(context, sun, ReceiverBox(Vector3f(0, 0, 9)), false, main, others));
    // The receiver itself is inside the region; the light is what fails, with its nearest reach at
    // 60 - 3 = 57.
    EXPECT_FALSE(AddForwardShadowReceiver(context, farPoint, ReceiverBox(Vector3f(0, 0, 9)), false, main, others));
    // The first receiver of an additive light appends an entry, and the second grows that entry
    // instead of adding another.
    EXPECT_TRUE(AddForwardShadowReceiver(context, nearPoint, ReceiverBox(Vector3f(1, 0, 5)), false, main, others));
    EXPECT_TRUE(AddForwardShadowReceiver(context, nearPoint, ReceiverBox(Vector3f(-1, 0, 7)), false, main, others));

    EXPECT_EQ(main.light, &sun);
    // The union of the two accepted boxes. The refused receiver at z 9 would have pushed the far
    // side to 9.5, so 6.5 also shows that a refused call leaves the bounds alone.
    EXPECT_EQ(main.receiverBounds, MinMaxAABB(Vector3f(-2.5f, -0.5f, 3.5f), Vector3f(3.5f, 1.5f, 6.5f)));
    // Stops the test here on a wrong count, since the lines below index both entries.
    ASSERT_EQ(others.size(), 2u);
    EXPECT_EQ(others[0].light, &otherSun);
    EXPECT_EQ(others[0].receiverBounds, MinMaxAABB(Vector3f(-0.5f, -0.5f, 7.5f), Vector3f(0.5f, 0.5f, 8.5f)));
    EXPECT_EQ(others[1].light, &nearPoint);
    EXPECT_EQ(others[1].receiverBounds, MinMaxAABB(Vector3f(-1.5f, -0.5f, 4.5f), Vector3f(1.5f, 0.5f, 7.5f)));

    // The caster culling sees the receivers grown by the margin.
    const MinMaxAABB grown = GrowReceiverBounds(main.receiverBounds, 0.01f);
    // The margin moves each face outward by 0.01, as from -2.5 to -2.51; the comparison has a
    // tolerance because these sums are not exact in floats.
    const Vector3f lo(-2.51f, -0.51f, 3.49f), hi(3.51f, 1.51f, 6.51f);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(grown.GetMin()[i], lo[i], 1e-5f) << i;
        EXPECT_NEAR(grown.GetMax()[i], hi[i], 1e-5f) << i;
    }
}

TEST(ForwardShadowLight, EveryLightsCasterDataIsHandedBackOnce)
{
    CullResults results;
    const ActiveLight sun = ShadowTestLight(kShadowLightDirectional, Vector3f(0, 0, 0), 0);
    const ActiveLight point = ShadowTestLight(kShadowLightPoint, Vector3f(0, 0, 5), 3);
    const MinMaxAABB receivers(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    ForwardShadowLight main;
    main.light = &sun;
    // New job data starts with one reference, which belongs to the record it is stored in.
    main.casterData = VELKA_NEW(ShadowMapJobData, kMemTempJobAlloc)(results, sun, &receivers);
    dynamic_array<ForwardShadowLight> others(kMemTempAlloc);
    others.emplace_back().light = &point;
    others[0].casterData = VELKA_NEW(ShadowMapJobData, kMemTempJobAlloc)(results, point, &receivers);
    others.emplace_back().light = &point; // a light that got no caster data
    // Held once more here, so the loop's release can be seen.
    ShadowMapJobData* held[2] = {main.casterData, others[0].casterData};
    // Raises each count from 1 to 2. Without it the loop's release would drop the last reference,
    // and reading the count afterwards would touch freed memory.
    for (ShadowMapJobData* data : held)
        data->Retain();

    // Has to cope with the entry whose caster data is null. Clearing the pointers is what makes a
    // repeated call harmless.
    ReleaseShadowCasterData(main, others);
    EXPECT_EQ(main.casterData, nullptr);
    EXPECT_EQ(others[0].casterData, nullptr);
    for (ShadowMapJobData* data : held)
    {
        // One reference left of two means exactly one release per light; the Release below then
        // gives up the test's own.
        EXPECT_EQ(data->refCount.load(), 1);
        data->Release();
    }
    // A second call finds nothing left to release.
    ReleaseShadowCasterData(main, others);
}
