// Wind zones: their stored form, the zone list, the SpeedTree sums and
// forces at boxes, and the particles' registry they feed.
#include <cmath>
#include <vector>

#include "Runtime/Particles/WindZones.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/StoredFieldLayout.h"
#include "Runtime/Terrain/Wind/Fixtures/WindFixtures.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
// Fixture for the wind zone tests. NewZone builds a whole game object whose zone joins the lists
// on activation, while LooseZone makes a bare component for the storage tests, which must destroy
// it themselves.
class WindZoneTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        AddObjectModelClasses({&RegisterClass_WindZone});
    }

    // The game object is built inactive and filled in before activation, so the zone enters the
    // lists with its final values. Zones are listed in the order of the NewZone calls.
    WindZone* NewZone(int mode, const Vector3f& position, float windMain = 1.0f, float radius = 20.0f, bool active = true)
    {
        GameObject* go = NewGameObject("zone", false);
        Add(*go, CLASS_ID(Transform));
        auto* zone = Add<WindZone>(*go, CLASS_ID(WindZone));
        zone->SetMode(mode);
        zone->SetWindMain(windMain);
        zone->SetRadius(radius);
        go->QueryComponent<Transform>()->SetPosition(position);
        if (active)
            go->Activate();
        return zone;
    }
    // A zone without a game object is never activated, so it stays out of both lists. Reset gives
    // it the defaults that the layout test reads back.
    static WindZone* LooseZone()
    {
        auto* zone = static_cast<WindZone*>(Object::Produce(CLASS_ID(WindZone), 0, kMemBaseObject, kObjectCreationLocked));
        zone->Reset();
        return zone;
    }
    // Keeps the order of the walk, so comparing the result checks the listing order as well as the
    // members.
    static std::vector<WindZone*> ListedZones()
    {
        std::vector<WindZone*> zones;
        GetWindZoneList().ForEach([&](WindZone& z) { zones.push_back(&z); });
        return zones;
    }
};

// Compares each component on its own, with room for the rounding of rotations and square roots.
void ExpectNear(const Vector3f& a, const Vector3f& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// AABB takes a centre and half-sizes, so this box runs from -1 to 1 on each axis and its sample
// point is (0, 0.5, 0).
const AABB kUnitBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
} // namespace

// Runs twelve combinations: three modes, both byte orders, with and without a type tree. Mode 7
// has no named constant and must come back unchanged.
TEST_F(WindZoneTest, TheStoredFormReadsInEveryFormWithAnyModeValue)
{
    for (int mode : {0, 1, 7})
        for (bool swap : {false, true})
            for (bool tree : {true, false})
            {
                SCOPED_TRACE(FixtureFormName("wind zone", swap, tree) + " mode " + std::to_string(mode));
                StoredWindZone stored;
                // The values other than the mode all differ from the defaults, so a field that was
                // not read would show. The floats are exact in binary, which lets the checks below
                // use plain equality.
                stored.enabled = 0;
                stored.mode = mode;
                stored.radius = 3.5f;
                stored.windMain = -2.0f;
                stored.windTurbulence = 0.25f;
                stored.windPulseMagnitude = 4.0f;
                stored.windPulseFrequency = 0.125f;
                SerializedFixture fixture;
                MakeFixtureInForm(stored, fixture, swap, tree);
                WindZone* zone = LooseZone();
                // With a type tree the fixture goes through the safe read; without one the raw
                // bytes are read in field order and the swap has to be requested by flag.
                if (tree)
                    SafeReadFixture(*zone, fixture);
                else
                    ReadFromBytes(*zone, fixture.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
                EXPECT_FALSE(zone->GetEnabled());
                EXPECT_EQ(zone->GetMode(), mode);
                EXPECT_EQ(zone->GetRadius(), 3.5f);
                EXPECT_EQ(zone->GetWindMain(), -2.0f);
                EXPECT_EQ(zone->GetWindTurbulence(), 0.25f);
                EXPECT_EQ(zone->GetWindPulseMagnitude(), 4.0f);
                EXPECT_EQ(zone->GetWindPulseFrequency(), 0.125f);
                // The class is declared without a swapped write, so only native-order data can be
                // compared byte for byte with what the zone writes.
                if (!swap)
                {
                    SerializeByteArray written;
                    WriteToBytes(*zone, written);
                    EXPECT_EQ(written, fixture.data);
                }
                DestroySingleObject(zone);
            }
}

// Pins the names, types and order of the stored fields. Changing WindZone::Transfer shows up here
// before it breaks stored data.
TEST_F(WindZoneTest, TheStoredLayoutIsSixPlainFourByteFieldsWithTheirDefaults)
{
    WindZone* zone = LooseZone();
    TypeTree tree;
    GenerateTypeTree(*zone, tree);
    // The first two rows come from the base class, which transfers first; the other six follow the
    // order of WindZone::Transfer.
    const StoredFieldRow rows[] = {
        {"m_GameObject", "PPtr<GameObject>", 0x10041, false},
        {"m_Enabled", "UInt8", 0x101, true},
        {"m_Mode", "int", 0, false},
        {"m_Radius", "float", 0, false},
        {"m_WindMain", "float", 0, false},
        {"m_WindTurbulence", "float", 0, false},
        {"m_WindPulseMagnitude", "float", 0, false},
        {"m_WindPulseFrequency", "float", 0, false},
    };
    ExpectStoredFields(tree, rows);
    // Two steps on from the first child skip m_GameObject and m_Enabled, so the size check starts
    // at m_Mode.
    for (TypeTreeIterator f = tree.Root().Children().Next().Next(); !f.IsNull(); f = f.Next())
        EXPECT_EQ(f.GetNode().m_ByteSize, 4) << f.Name();

    EXPECT_EQ(zone->GetMode(), kWindZoneModeDirectional);
    EXPECT_EQ(zone->GetRadius(), 20.0f);
    EXPECT_EQ(zone->GetWindMain(), 1.0f);
    EXPECT_EQ(zone->GetWindTurbulence(), 1.0f);
    EXPECT_EQ(zone->GetWindPulseMagnitude(), 0.5f);
    EXPECT_EQ(zone->GetWindPulseFrequency(), 0.01f);
    EXPECT_TRUE(zone->GetEnabled());
    DestroySingleObject(zone);
}

TEST_F(WindZoneTest, EnabledZonesAreListedInOrderAndLeaveBothListsWhenDisabledOrDestroyed)
{
    // With no zones listed, both sums must come out as exact zeros.
    EXPECT_EQ(SumWindZones(kUnitBox, kWindZoneModeDirectional), Vector3f(0, 0, 0));
    EXPECT_EQ(ComputeWindForceAtBounds(kUnitBox, 0.0f), Vector4f(0, 0, 0, 0));
    WindZone* a = NewZone(0, Vector3f(0, 0, 0));
    WindZone* b = NewZone(1, Vector3f(0, 0, 0));
    // This game object is never activated, so its zone joins neither list and the count stays at
    // two.
    WindZone* inactive = NewZone(0, Vector3f(0, 0, 0), 1.0f, 20.0f, false);
    EXPECT_EQ(ListedZones(), (std::vector<WindZone*>{a, b}));
    EXPECT_FALSE(inactive->IsInZoneList());
    EXPECT_EQ(GetWindZoneCount(), 2u);

    a->SetEnabled(false);
    EXPECT_EQ(ListedZones(), (std::vector<WindZone*>{b}));
    EXPECT_EQ(GetWindZoneCount(), 1u);
    // Enabling again appends at the end instead of restoring the old place: {a, b} becomes {b},
    // then {b, a}.
    a->SetEnabled(true);
    EXPECT_EQ(ListedZones(), (std::vector<WindZone*>{b, a}));

    DestroyObjectHighLevel(b->GetGameObjectPtr());
    EXPECT_EQ(ListedZones(), (std::vector<WindZone*>{a}));
    // An assertion that stops the test, because the next line dereferences entry 0. The mode tells
    // which zone is left: a has mode 0, b had mode 1.
    ASSERT_EQ(GetWindZoneCount(), 1u);
    EXPECT_EQ(GetWindZone(0)->GetWindZoneSettings().mode, 0);
    DestroyObjectHighLevel(a->GetGameObjectPtr());
    EXPECT_TRUE(ListedZones().empty());
    EXPECT_EQ(GetWindZoneCount(), 0u);
}

TEST_F(WindZoneTest, TheParticlesReadTheZonesPlaceAxisAndFields)
{
    WindZone* zone = NewZone(1, Vector3f(1, 2, 3), 2.5f, 7.0f);
    Transform* t = zone->GetGameObjectPtr()->QueryComponent<Transform>();
    // A quarter turn about y takes the forward axis from (0, 0, 1) to (1, 0, 0). The scale of 2
    // then shows whether the settings carry the raw matrix column, of length 2, or a unit vector.
    t->SetRotation(EulerToQuaternion(Vector3f(0, 3.14159265f / 2, 0)));
    t->SetLocalScale(Vector3f(2, 2, 2));
    zone->SetWindPulseMagnitude(0.75f);
    zone->SetWindPulseFrequency(0.5f);
    ASSERT_EQ(GetWindZoneCount(), 1u);
    const WindZoneSettings s = GetWindZone(0)->GetWindZoneSettings();
    ExpectNear(s.position, Vector3f(1, 2, 3), "position");
    // The matrix's third column, scale included.
    ExpectNear(s.forward, Vector3f(2, 0, 0), "forward");
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.radius, 7.0f);
    EXPECT_EQ(s.windMain, 2.5f);
    EXPECT_EQ(s.windPulseMagnitude, 0.75f);
    EXPECT_EQ(s.windPulseFrequency, 0.5f);
}

TEST_F(WindZoneTest, TheSpeedTreeSumsTakeZonesOfTheirModeOnly)
{
    // The position of 50 must not matter, as a directional zone has no reach test. Turned to +x
    // with strength 2, it gives (2, 0, 0).
    WindZone* directional = NewZone(0, Vector3f(50, 0, 0), 2.0f);
    directional->GetGameObjectPtr()->QueryComponent<Transform>()->SetRotation(EulerToQuaternion(Vector3f(0, 3.14159265f / 2, 0)));
    // The box's nearest point is at y = 1, so the distance is 9, within the radius of 20. The
    // strength stays 3 in spite of the distance.
    NewZone(1, Vector3f(0, 10, 0), 3.0f, 20.0f);
    NewZone(7, Vector3f(0, 10, 0), 100.0f, 20.0f); // counts in neither sum
    // The directional input is the same at every box.
    const AABB boxes[] = {kUnitBox, AABB(Vector3f(500, -40, 9), Vector3f(2, 8, 2))};
    for (const AABB& box : boxes)
        ExpectNear(SumWindZones(box, kWindZoneModeDirectional), Vector3f(2, 0, 0), "directional");
    // Spherical: outwards from the zone to the sample point (0, 0.5, 0), full
    // strength, no attenuation.
    ExpectNear(SumWindZones(kUnitBox, kWindZoneModeSpherical), Vector3f(0, -3, 0), "spherical");
    // This box is about 498 units away along x, far beyond the radius of 20.
    EXPECT_EQ(SumWindZones(boxes[1], kWindZoneModeSpherical), Vector3f(0, 0, 0));
    EXPECT_EQ(SumWindZones(kUnitBox, 7), Vector3f(0, 0, 0));
}

// Reach is measured to the nearest point of the box, but direction to its sample point, so a zone
// can be in reach and still give nothing when it sits on that point.
TEST_F(WindZoneTest, ASphericalZoneReachesABoxAsSoonAsAnyPartIsWithinItsRadius)
{
    struct Case
    {
        const char* name;
        Vector3f position;
        float radius;
        // The face lies at z = 1. A zone at 3.9 is 2.9 away and reaches with radius 3; one at 4.1
        // is 3.1 away and does not. Radius zero inside the box gives 0 / 0, which must count as
        // out of reach.
        bool reaches;
    } cases[] = {
        {"inside the box", Vector3f(0.5f, -0.5f, 0), 1.0f, true},   {"just within the radius of a face", Vector3f(0, 0, 3.9f), 3.0f, true},
        {"just beyond", Vector3f(0, 0, 4.1f), 3.0f, false},         {"radius zero", Vector3f(0, 0, 0.5f), 0.0f, false},
        {"on the sample point", Vector3f(0, 0.5f, 0), 5.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WindZone* zone = NewZone(1, c.position, 4.0f, c.radius);
        const Vector3f sum = SumWindZones(kUnitBox, kWindZoneModeSpherical);
        const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
        // The SpeedTree sum has no fall-off, so its length is the full strength of 4 or nothing.
        EXPECT_NEAR(length, c.reaches ? 4.0f : 0.0f, 1e-5f);
        const Vector4f force = ComputeWindForceAtBounds(kUnitBox, 0.0f);
        // Turbulence is 1 by default and the pulse factor is about 1.5 here, so w is non-zero
        // exactly when the zone reaches the box.
        EXPECT_EQ(force.w != 0.0f, c.reaches);
        // Guards against the 0 / 0 of the zero radius leaking into the force.
        EXPECT_TRUE(std::isfinite(force.x) && std::isfinite(force.y) && std::isfinite(force.z));
        // Each case removes its zone, or the next case would sum both.
        DestroyObjectHighLevel(zone->GetGameObjectPtr());
    }
}

TEST_F(WindZoneTest, ForcesPulseOverTimeAndASphericalOneFallsOffWithReach)
{
    // Unrotated, so the push lies along +z: z should be 2 times the pulse and w 3 times the pulse.
    WindZone* zone = NewZone(0, Vector3f(0, 0, 0), 2.0f);
    zone->SetWindTurbulence(3.0f);
    const AABB origin(Vector3f(0, -0.5f, 0), Vector3f(1, 1, 1)); // sample point (0, 0, 0)
    struct Case
    {
        float magnitude, frequency, time;
        Vector3f centre;
        // Expected pulse factor. A magnitude of 0 leaves it at 1 whatever the time and place; at
        // phase 0 the three cosines are all 1 and give 0.999 times the magnitude.
        float pulse;
    } cases[] = {
        {0.0f, 0.5f, 7.0f, Vector3f(3, 0, 4), 1.0f},
        {0.5f, 0.01f, 0.0f, Vector3f(0, -0.5f, 0), 1.0f + 0.999f * 0.5f},
        {2.0f, 0.01f, 0.0f, Vector3f(0, 9, 0), 1.0f + 0.999f * 2.0f}, // y does not enter the phase
        // phi = 0.1 * 10 + 0.25 * (2 * pi) + 0
        {1.0f, 0.25f, 2.0f, Vector3f(10, 0, 0),
         1.0f + 0.333f * (std::cos(0.375f * (1.0f + 0.5f * 3.1415927f)) + std::cos(1.0f + 0.5f * 3.1415927f) +
                          std::cos(0.05f * (1.0f + 0.5f * 3.1415927f)))},
    };
    for (const Case& c : cases)
    {
        zone->SetWindPulseMagnitude(c.magnitude);
        zone->SetWindPulseFrequency(c.frequency);
        // A y extent of 0 puts the sample point at the centre itself, so the phase can be worked
        // out straight from the case.
        const Vector4f f = ComputeWindForceAtBounds(AABB(c.centre, Vector3f(1, 0, 1)), c.time);
        EXPECT_NEAR(f.z, 2.0f * c.pulse, 1e-5f) << c.magnitude;
        EXPECT_NEAR(f.w, 3.0f * c.pulse, 1e-5f) << c.magnitude;
        EXPECT_NEAR(f.x, 0.0f, 1e-6f);
    }

    // A negative main reverses the push; nothing clamps it.
    zone->SetWindPulseMagnitude(0.0f);
    zone->SetWindMain(-2.0f);
    EXPECT_EQ(ComputeWindForceAtBounds(origin, 0.0f), Vector4f(0, 0, -2, 3));
    EXPECT_EQ(SumWindZones(origin, kWindZoneModeDirectional), Vector3f(0, 0, -2));

    // Spherical: scaled by a = 1 - d^2 / r^2, largest with the zone inside.
    zone->SetEnabled(false);
    WindZone* sphere = NewZone(1, Vector3f(4, 0, 0), 1.0f, 5.0f);
    // No pulse and a turbulence of 1 make w equal to the fall-off factor a alone, here 1 - 9 / 25
    // = 0.64.
    sphere->SetWindPulseMagnitude(0.0f);
    sphere->SetWindTurbulence(1.0f);
    const AABB box(Vector3f(0, -0.5f, 0), Vector3f(1, 0.5f, 1)); // nearest point (1, y, 0), d = 3
    const Vector4f f = ComputeWindForceAtBounds(box, 0.0f);
    const float a = 1.0f - 9.0f / 25.0f;
    EXPECT_NEAR(f.x, -a * 4.0f / std::sqrt(16.0625f), 1e-6f); // outwards to the sample point (0, -0.25, 0)
    EXPECT_NEAR(f.w, a, 1e-6f);
    // Now inside the box, so d = 0 and a = 1. The zone is still off the sample point, which leaves
    // it a direction to push in.
    sphere->GetGameObjectPtr()->QueryComponent<Transform>()->SetPosition(Vector3f(0.5f, -0.5f, 0));
    EXPECT_NEAR(ComputeWindForceAtBounds(box, 0.0f).w, 1.0f, 1e-6f);
    // Mode 7 counts as spherical in the force.
    sphere->SetMode(7);
    EXPECT_NEAR(ComputeWindForceAtBounds(box, 0.0f).w, 1.0f, 1e-6f);
}
