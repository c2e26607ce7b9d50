/*
 * Pins down how the particle modules are stored and which values come back from a read. Layout
 * turns a module's type tree into one string to compare with an expected field list, while
 * RoundTrip writes a module in each byte order and passes the results of two readers to a check.
 * The range tests put bad values in through the setters and expect corrected ones after the round
 * trip, so code that sets a value directly should not count on it being in range yet. The last
 * test gives data in an older layout to the current shape module.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Runtime/Particles/Modules/ColorModules.h"
#include "Runtime/Particles/Modules/CurveModules.h"
#include "Runtime/Particles/Modules/ShapeCollisionModules.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

namespace
{
// Lists only the direct children of the root, so a nested curve or gradient shows up as a single
// entry and its own fields are not spelled out. T must be default constructible.
template<class T>
std::string Layout()
{
    T module;
    TypeTree tree;
    GenerateTypeTree(module, tree);
    std::string layout = std::string(tree.Root().Type()) + ":";
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        layout += std::string(" ") + it.Name() + ":" + it.Type();
    return layout;
}

// Written, then read back through the streamed reader (both byte orders)
// and the tolerant one; every read must agree.
template<class T, class Check>
void RoundTrip(T& written, Check check)
{
    for (bool swap : {false, true})
    {
        SerializedFixture fixture;
        MakeFixture(written, fixture, swap);
        // Both objects are new for each byte order, so no value from the previous pass can make a
        // check succeed. They are not const, which lets a check call accessors that return mutable
        // references.
        T streamed, safe;
        // The streamed read has to be told the byte order the data was written with.
        ReadFromBytes(streamed, fixture.data, swap);
        SafeReadFixture(safe, fixture);
        check(streamed);
        check(safe);
    }
}

template<class T>
bool DefaultEnabled()
{
    return T().GetEnabled();
}
}

TEST(ModuleBlocks, StoredLayouts)
{
    // The strings fix field names, types and order together. Renaming, moving or retyping a stored
    // field fails here, which is the sign that existing data would no longer match the layout.
    const std::pair<std::string, std::string> cases[] = {
        {Layout<SizeModule>(), "SizeModule: enabled:bool curve:MinMaxCurve"},
        {Layout<RotationModule>(), "RotationModule: enabled:bool curve:MinMaxCurve"},
        {Layout<ColorModule>(), "ColorModule: enabled:bool gradient:MinMaxGradient"},
        {Layout<UVModule>(), "UVModule: enabled:bool frameOverTime:MinMaxCurve tilesX:int tilesY:int animationType:int rowIndex:int "
                             "cycles:float randomRow:bool"},
        {Layout<VelocityModule>(), "VelocityModule: enabled:bool x:MinMaxCurve y:MinMaxCurve z:MinMaxCurve inWorldSpace:bool"},
        {Layout<ForceModule>(),
         "ForceModule: enabled:bool x:MinMaxCurve y:MinMaxCurve z:MinMaxCurve inWorldSpace:bool randomizePerFrame:bool"},
        {Layout<ExternalForcesModule>(), "ExternalForcesModule: enabled:bool multiplier:float"},
        {Layout<ClampVelocityModule>(), "ClampVelocityModule: enabled:bool x:MinMaxCurve y:MinMaxCurve z:MinMaxCurve "
                                        "magnitude:MinMaxCurve separateAxis:bool inWorldSpace:bool dampen:float"},
        {Layout<SizeBySpeedModule>(), "SizeBySpeedModule: enabled:bool curve:MinMaxCurve range:Vector2f"},
        {Layout<RotationBySpeedModule>(), "RotationBySpeedModule: enabled:bool curve:MinMaxCurve range:Vector2f"},
        {Layout<ColorBySpeedModule>(), "ColorBySpeedModule: enabled:bool gradient:MinMaxGradient range:Vector2f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.first, c.second);
    const bool enabled[] = {DefaultEnabled<SizeModule>(),           DefaultEnabled<RotationModule>(),
                            DefaultEnabled<ColorModule>(),          DefaultEnabled<UVModule>(),
                            DefaultEnabled<VelocityModule>(),       DefaultEnabled<ForceModule>(),
                            DefaultEnabled<ExternalForcesModule>(), DefaultEnabled<ClampVelocityModule>(),
                            DefaultEnabled<SizeBySpeedModule>(),    DefaultEnabled<RotationBySpeedModule>(),
                            DefaultEnabled<ColorBySpeedModule>()};
    for (bool e : enabled)
        EXPECT_FALSE(e) << "optional modules start disabled";
}

TEST(ModuleBlocks, EnabledFlagIsAlignedAndRoundTrips)
{
    ExternalForcesModule m;
    m.SetEnabled(true);
    m.SetMultiplier(2.5f);
    SerializeByteArray bytes;
    WriteToBytes(m, bytes);
    // One byte for the flag, three of padding and four for the float make eight.
    ASSERT_EQ(bytes.size(), 8u) << "the flag takes four bytes with its alignment";
    EXPECT_EQ(bytes[0], 1);
    RoundTrip(m, [](const ExternalForcesModule& read) {
        EXPECT_TRUE(read.GetEnabled());
        EXPECT_EQ(read.GetMultiplier(), 2.5f);
    });
}

TEST(ModuleBlocks, ChecksAfterEveryTransfer)
{
    // NaN compares false with everything, so which bound it ends up at depends on how a clamp is
    // written. The cases below require the lower bound for it, never NaN itself.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    {
        // Dampen is held to 0 to 1 and a speed limit to 0 or more: 1.5 comes back as 1 and -3 as
        // 0, while 0.25 and 0.5 pass unchanged.
        const struct
        {
            float dampen, limit, dampenRead, limitRead;
        } cases[] = {{-0.5f, -3.0f, 0.0f, 0.0f}, {1.5f, 2.0f, 1.0f, 2.0f}, {nan, nan, 0.0f, 0.0f}, {0.25f, 0.5f, 0.25f, 0.5f}};
        for (const auto& c : cases)
        {
            ClampVelocityModule m;
            m.SetDampen(c.dampen);
            m.GetMagnitude().SetScalar(c.limit);
            m.GetY().SetScalar(c.limit);
            RoundTrip(m, [&](ClampVelocityModule& read) {
                EXPECT_EQ(read.GetDampen(), c.dampenRead) << c.dampen;
                EXPECT_EQ(read.GetMagnitude().GetScalar(), c.limitRead) << c.limit;
                EXPECT_EQ(read.GetY().GetScalar(), c.limitRead);
                // The x curve was not touched and keeps the default scalar of 1, so the correction
                // does not spill over to its neighbours.
                EXPECT_EQ(read.GetX().GetScalar(), 1.0f);
            });
        }
    }
    {
        SizeBySpeedModule size;
        // The two ends are kept at least 0.001 apart in these cases, but which end moves depends
        // on the module: size and colour lower x to just under y, rotation raises y to just over
        // x.
        size.GetRange() = Vector2f(5, 5);
        RoundTrip(size, [](SizeBySpeedModule& read) {
            EXPECT_FLOAT_EQ(read.GetRange().x, 4.999f);
            EXPECT_EQ(read.GetRange().y, 5.0f);
        });
        RotationBySpeedModule rotation;
        rotation.GetRange() = Vector2f(5, 5);
        RoundTrip(rotation, [](RotationBySpeedModule& read) {
            EXPECT_EQ(read.GetRange().x, 5.0f);
            EXPECT_FLOAT_EQ(read.GetRange().y, 5.001f);
        });
        ColorBySpeedModule color;
        // Reversed ends are handled like equal ones: y stays at 1 and x becomes 1 - 0.001 = 0.999,
        // so the ends are not swapped.
        color.GetRange() = Vector2f(3, 1);
        RoundTrip(color, [](ColorBySpeedModule& read) {
            EXPECT_FLOAT_EQ(read.GetRange().x, 0.999f);
            EXPECT_EQ(read.GetRange().y, 1.0f);
        });
        ColorBySpeedModule apart;
        apart.GetRange() = Vector2f(1, 4);
        RoundTrip(apart, [](ColorBySpeedModule& read) { EXPECT_EQ(read.GetRange().x, 1.0f) << "ends far apart stay"; });
    }
    {
        // Tile counts are at least 1, the type is 0 or 1, the frame scalar lies in 0 to 1, and
        // cycles are whole and at least 1, so 2.7 becomes 2 and 0.5 becomes 1.
        const struct
        {
            int tilesX, tilesY, type, row;
            float cycles, frame;
            int tilesXRead, tilesYRead, typeRead, rowRead;
            float cyclesRead, frameRead;
        } cases[] = {
            {0, -3, 5, 4, 2.7f, 1.5f, 1, 1, 1, 0, 2.0f, 1.0f},
            {4, 3, -1, 7, 0.5f, -0.5f, 4, 3, 0, 2, 1.0f, 0.0f},
            {2, 5, 1, -2, nan, nan, 2, 5, 1, 0, 1.0f, 0.0f},
            {8, 8, 0, 3, 4.0f, 0.25f, 8, 8, 0, 3, 4.0f, 0.25f},
        };
        for (const auto& c : cases)
        {
            UVModule m;
            m.SetTiles(c.tilesX, c.tilesY);
            m.SetAnimation(c.type, c.row, c.cycles);
            m.GetFrameOverTime().SetScalar(c.frame);
            RoundTrip(m, [&](UVModule& read) {
                EXPECT_EQ(read.GetTilesX(), c.tilesXRead);
                EXPECT_EQ(read.GetTilesY(), c.tilesYRead);
                EXPECT_EQ(read.GetAnimationType(), c.typeRead);
                // Tile counts must be corrected before the row, whose limit is tilesY - 1. In the
                // first case -3 tiles become 1, so row 4 becomes 0; with the raw count the limit
                // would be -4. In the second, 3 tiles turn row 7 into 2.
                EXPECT_EQ(read.GetRowIndex(), c.rowRead) << "against the clamped tile rows";
                EXPECT_EQ(read.GetCycles(), c.cyclesRead);
                EXPECT_EQ(read.GetFrameOverTime().GetScalar(), c.frameRead);
                // The test does not set this flag, so it also shows that the default is true.
                EXPECT_TRUE(read.GetRandomRow());
            });
        }
    }
}

TEST(ModuleBlocks, CurvesAndFlagsRoundTrip)
{
    ForceModule force;
    force.SetEnabled(true);
    // A negative scalar is meaningful for a force, since it pushes the other way along the axis,
    // unlike the speed limits above.
    force.GetY().SetScalar(-3.0f);
    force.GetZ().SetMode(kMinMaxCurveRandomScalars);
    force.SetRandomizePerFrame(true);
    RoundTrip(force, [](ForceModule& read) {
        EXPECT_TRUE(read.GetEnabled());
        EXPECT_EQ(read.GetY().GetScalar(), -3.0f) << "forces are not clamped";
        EXPECT_EQ(read.GetZ().GetMode(), kMinMaxCurveRandomScalars);
        EXPECT_TRUE(read.GetRandomizePerFrame());
        EXPECT_FALSE(read.GetInWorldSpace());
    });
    VelocityModule velocity;
    velocity.SetInWorldSpace(true);
    velocity.GetX().SetScalar(4.0f);
    RoundTrip(velocity, [](VelocityModule& read) {
        EXPECT_TRUE(read.GetInWorldSpace());
        // Evaluating, and not just reading the scalar back, also exercises the curve state that
        // the read sets up. The default curve is 1, so the result is the scalar.
        EXPECT_EQ(read.GetX().Evaluate(0.5f, 0.5f), 4.0f);
    });
    ColorModule color;
    color.GetGradient().maxColor = ColorRGBA32(10, 20, 30, 40);
    RoundTrip(color, [](ColorModule& read) { EXPECT_EQ(read.GetGradient().maxColor, ColorRGBA32(10, 20, 30, 40)); });
}

TEST(ModuleBlocks, ShapeAndCollisionStoredForms)
{
    // The box is stored as three separate floats although the accessors use one vector, and m_Mesh
    // keeps its prefix in the stored name.
    EXPECT_EQ(Layout<ShapeModule>(), "ShapeModule: enabled:bool type:int radius:float angle:float length:float boxX:float boxY:float "
                                     "boxZ:float arc:float placementMode:int m_Mesh:PPtr<Mesh> randomDirection:bool");
    // The planes are six separately named fields, not an array, so changing kMaxNumPlanes changes
    // the stored layout as well.
    EXPECT_EQ(Layout<CollisionModule>(),
              "CollisionModule: enabled:bool type:int plane0:PPtr<Transform> plane1:PPtr<Transform> plane2:PPtr<Transform> "
              "plane3:PPtr<Transform> plane4:PPtr<Transform> plane5:PPtr<Transform> dampen:float bounce:float "
              "energyLossOnCollision:float minKillSpeed:float particleRadius:float collidesWith:BitField quality:int voxelSize:float "
              "collisionMessages:bool");
    // Unlike the optional modules, the shape starts enabled.
    EXPECT_TRUE(ShapeModule().GetEnabled());
    EXPECT_FALSE(CollisionModule().GetEnabled());
    EXPECT_EQ(ShapeModule().GetType(), int(ShapeModule::kShapeCone));
    EXPECT_EQ(CollisionModule().GetCollidesWith(), 0xFFFFFFFFu);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Type is held to 0 to 12, radius to at least 0.01, angle to 0 to 90, length and box to 0 or
    // more, arc to 0 to 360 and placement to 0 to 2. The NaN row gives each lower bound, which for
    // the radius is 0.01 and not 0. The last row is in range and must come back unchanged.
    const struct
    {
        int type;
        float radius, angle, length, box, arc;
        int placement;
        int typeRead;
        float radiusRead, angleRead, lengthRead, boxRead, arcRead;
        int placementRead;
    } shapes[] = {
        {-1, 0.005f, -10.0f, -1.0f, -2.0f, -5.0f, -1, 0, 0.01f, 0.0f, 0.0f, 0.0f, 0.0f, 0},
        {13, 0.01f, 120.0f, 3.0f, 2.0f, 400.0f, 3, 12, 0.01f, 90.0f, 3.0f, 2.0f, 360.0f, 2},
        {7, nan, nan, nan, nan, nan, 1, 7, 0.01f, 0.0f, 0.0f, 0.0f, 0.0f, 1},
        {4, 2.0f, 30.0f, 5.0f, 1.0f, 180.0f, 0, 4, 2.0f, 30.0f, 5.0f, 1.0f, 180.0f, 0},
    };
    for (const auto& c : shapes)
    {
        ShapeModule m;
        m.SetShape(c.type, c.radius, c.angle, c.length, Vector3f(c.box, c.box, c.box), c.arc, c.placement);
        RoundTrip(m, [&](ShapeModule& read) {
            EXPECT_EQ(read.GetType(), c.typeRead) << c.type;
            EXPECT_EQ(read.GetRadius(), c.radiusRead) << c.radius;
            EXPECT_EQ(read.GetAngle(), c.angleRead) << c.angle;
            EXPECT_EQ(read.GetLength(), c.lengthRead) << c.length;
            EXPECT_EQ(read.GetBox(), Vector3f(c.boxRead, c.boxRead, c.boxRead));
            EXPECT_EQ(read.GetArc(), c.arcRead) << c.arc;
            EXPECT_EQ(read.GetPlacementMode(), c.placementRead);
            EXPECT_TRUE(read.GetMesh().IsNull());
            EXPECT_FALSE(read.GetRandomDirection()) << "the current version keeps the stored flag";
        });
    }

    // Bounce may go up to 2 while dampen and energy loss stop at 1, so 3 becomes 2 but a dampen of
    // 2 becomes 1. The particle radius has the same lower bound of 0.01 as the shape radius.
    const struct
    {
        float dampen, bounce, loss, radius;
        float dampenRead, bounceRead, lossRead, radiusRead;
    } collisions[] = {
        {-1.0f, -1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.01f},
        {2.0f, 3.0f, 2.0f, 0.5f, 1.0f, 2.0f, 1.0f, 0.5f},
        {nan, nan, nan, nan, 0.0f, 0.0f, 0.0f, 0.01f},
    };
    for (const auto& c : collisions)
    {
        CollisionModule m;
        // The fourth argument is the minimum kill speed, given as a negative value to show that it
        // passes through as it is.
        m.SetResponse(c.dampen, c.bounce, c.loss, -4.0f, c.radius);
        m.SetWorld(1, 0x0000FF0Fu, 2, 0.25f, true);
        RoundTrip(m, [&](CollisionModule& read) {
            EXPECT_EQ(read.GetDampen(), c.dampenRead);
            EXPECT_EQ(read.GetBounce(), c.bounceRead);
            EXPECT_EQ(read.GetEnergyLossOnCollision(), c.lossRead);
            EXPECT_EQ(read.GetParticleRadius(), c.radiusRead);
            EXPECT_EQ(read.GetMinKillSpeed(), -4.0f) << "not clamped";
            EXPECT_EQ(read.GetType(), 1);
            EXPECT_EQ(read.GetCollidesWith(), 0x0000FF0Fu);
            EXPECT_EQ(read.GetQuality(), 2);
            EXPECT_EQ(read.GetVoxelSize(), 0.25f);
            EXPECT_TRUE(read.GetCollisionMessages());
            for (int i = 0; i < CollisionModule::kMaxNumPlanes; ++i)
                EXPECT_TRUE(read.GetPlane(i).IsNull());
        });
    }
}

namespace
{
// A version-1 shape block: cones then always left in a random direction.
struct ShapeModuleVersion1
{
    bool enabled = true;
    int type = ShapeModule::kShapeCone;
    // Stored as false on purpose: if the flag is true after the read, it came from the version
    // upgrade and not from the data.
    bool randomDirection = false;
    // Uses the type name of the current module, so the written data passes for an older
    // ShapeModule and not for some other type.
    static const char* GetTypeString() { return "ShapeModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version number is what lets the reader tell this data from the current layout, whose
        // stored flag is kept as written.
        transfer.SetVersion(1);
        TRANSFER(enabled);
        // Pads the one-byte flag so that the following int starts on a four-byte boundary, as in
        // the current layout.
        transfer.Align();
        TRANSFER(type);
        TRANSFER(randomDirection);
        transfer.Align();
    }
};
}

TEST(ModuleBlocks, VersionOneConesLeaveInARandomDirection)
{
    // Type 0 is the counterpart: its false flag must survive, which shows that the upgrade applies
    // to cones and not to all old data.
    for (int type : {int(ShapeModule::kShapeCone), 0})
    {
        ShapeModuleVersion1 old;
        old.type = type;
        SerializedFixture fixture;
        MakeFixture(old, fixture);
        ShapeModule read;
        // Only the tolerant reader is used. The old block lacks most of the current fields, and a
        // streamed read, which takes bytes in the current order, would run out of step with it.
        SafeReadFixture(read, fixture);
        EXPECT_EQ(read.GetType(), type);
        EXPECT_EQ(read.GetRandomDirection(), type == ShapeModule::kShapeCone) << type;
        EXPECT_EQ(read.GetRadius(), 1.0f) << "missing fields keep their defaults";
    }
}
