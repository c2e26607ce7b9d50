// Wheel colliders and the vehicle table: the tire-force curves, the setters'
// clamps, how wheels take and give back slots of their body's vehicle, the
// table's bookkeeping and ray filter, and a car on a flat ground checked
// against values computed here (rest compression, spin-up under a motor
// torque, braking, the turning circle).
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "External/PhysX/PxVehicle.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/Physics/VehicleTable.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "TestSupport/LogCapture.h"

namespace wheeltests
{
constexpr float kPi = 3.1415927f;
// The expected loads and compressions are worked out from this value, so it has to match the
// gravity the simulated world runs with.
constexpr float kGravity = 9.81f;

// Fixture for wheels in a live physics world. Its helpers fix the order in which body, hierarchy
// and wheels are built, and the numeric expectations below depend on that layout.
class WheelTest : public PhysicsWorldTest
{
protected:
    // Borrowed pointers into the scene. Once the car's game object is destroyed they dangle, so
    // read nothing through them after that.
    struct Car
    {
        Rigidbody* body = nullptr;
        WheelCollider* wheels[4] = {};
    };
    // A 2 x 0.5 x 4 box body with four wheels at (+-0.8, 0, +-wheelbase/2);
    // wheels 0 and 1 are the front pair.
    Car MakeCar(const Vector3f& at, float mass = 1000.0f, float wheelbase = 2.5f)
    {
        Car car;
        Velka::GameObject& go = MakeObject("Car", at);
        AddBox(go, Vector3f(2.0f, 0.5f, 4.0f));
        // The body has to exist before the wheels: a wheel created without one logs an error,
        // takes no slot and does not pick up a body added later until it is created again.
        car.body = &Add<Rigidbody>(go);
        car.body->SetMass(mass);
        // The array order decides the wheel indices: 0 is at (-0.8, 0, 1.25) for the default
        // wheelbase, 1 at (0.8, 0, 1.25), and 2 and 3 sit behind them.
        const float x[4] = {-0.8f, 0.8f, -0.8f, 0.8f};
        const float z[4] = {wheelbase / 2, wheelbase / 2, -wheelbase / 2, -wheelbase / 2};
        for (int i = 0; i < 4; ++i)
        {
            Velka::GameObject& w = MakeObject("Wheel", at + Vector3f(x[i], 0.0f, z[i]));
            // Parent first, add the collider second: the wheel finds its body through the
            // hierarchy at the moment it is created.
            w.QueryComponentTransform()->SetParent(go.QueryComponentTransform());
            car.wheels[i] = &AddWheel(w);
        }
        return car;
    }
    // Tests rely on the values a wheel has after the reset without setting them: radius 0.5, mass
    // 20, suspension distance 0.3 and spring 35000. Changing those defaults shifts most expected
    // numbers here.
    WheelCollider& AddWheel(Velka::GameObject& go)
    {
        auto& wheel = Add<WheelCollider>(go);
        wheel.SmartReset();
        return wheel;
    }
    // Carries the switch through at once instead of waiting for a step: Cleanup gives up the
    // wheel, and CreateIfNeeded takes a slot again only if the collider is enabled. A disabled
    // wheel ends with index -1.
    static void SetEnabled(WheelCollider& wheel, bool enabled)
    {
        wheel.SetEnabled(enabled);
        wheel.Cleanup();
        wheel.CreateIfNeeded();
    }
    BoxCollider& MakeGround()
    {
        // The box is 1 high and centred at -0.5, so its top is at y = 0. A car placed at 0.6
        // reaches it immediately: at full droop the wheel centre is at 0.6 - 0.3 = 0.3 and the
        // tyre's lowest point at 0.3 - 0.5 = -0.2.
        Velka::GameObject& go = MakeObject("Ground", Vector3f(0, -0.5f, 0));
        return AddBox(go, Vector3f(400.0f, 1.0f, 400.0f));
    }
    // Turns revolutions per minute into rad/s, so 60 rpm gives 2 pi.
    static float Omega(const WheelCollider& w) { return w.GetRpm() / 60.0f * 2.0f * kPi; }
    // Projects the velocity on the body's own z axis. The result is signed: rolling backwards
    // gives a negative speed, which also ends the braking loop below.
    static float ForwardSpeed(const Rigidbody& body)
    {
        return Dot(body.GetVelocity(), RotateVectorByQuat(body.GetRotation(), Vector3f(0, 0, 1)));
    }
};

// Builds on PhysicsTest rather than the world fixture, because the wheel is only loaded from a
// file and never stepped.
class StoredWheelTest : public PhysicsTest
{
};

TEST_F(StoredWheelTest, LoadsInEveryFileForm)
{
    // The same wheel is written once for each combination of byte order and type trees, and the
    // trace names the failing one.
    for (const PhysicsFileForm& form : kPhysicsFileForms)
    {
        SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees);
        StoredWheelCollider stored;
        // Neighbouring fields get different values, so a read that is shifted by one field or
        // swaps two of them shows up below.
        stored.enabled = false;
        stored.center = Vector3f(1, 2, 3);
        stored.radius = 0.35f;
        stored.suspensionSpring = JointSpring{20000.0f, 3000.0f, 0.25f};
        stored.suspensionDistance = 0.2f;
        stored.forceAppPointDistance = 0.1f;
        stored.mass = 15.0f;
        stored.wheelDampingRate = 0.5f;
        stored.forwardFriction = {0.3f, 1.1f, 0.9f, 0.6f, 1.2f};
        stored.sidewaysFriction = {0.25f, 0.9f, 0.6f, 0.7f, 0.8f};
        WheelCollider* wheel = LoadDescription<WheelCollider>(MakeWheelColliderFile(stored, form.bigEndian, form.typeTrees));
        ASSERT_NE(wheel, nullptr);
        EXPECT_FALSE(wheel->GetEnabled());
        EXPECT_EQ(wheel->GetCenter(), Vector3f(1, 2, 3));
        // Exact comparison is right here: loading copies the stored floats and does no arithmetic
        // that could round them.
        EXPECT_EQ(wheel->GetRadius(), 0.35f);
        EXPECT_EQ(wheel->GetSuspensionSpring().spring, 20000.0f);
        EXPECT_EQ(wheel->GetSuspensionSpring().damper, 3000.0f);
        EXPECT_EQ(wheel->GetSuspensionSpring().targetPosition, 0.25f);
        EXPECT_EQ(wheel->GetSuspensionDistance(), 0.2f);
        EXPECT_EQ(wheel->GetForceAppPointDistance(), 0.1f);
        EXPECT_EQ(wheel->GetMass(), 15.0f);
        EXPECT_EQ(wheel->GetWheelDampingRate(), 0.5f);
        EXPECT_EQ(wheel->GetForwardFriction(), (WheelFrictionCurve{0.3f, 1.1f, 0.9f, 0.6f, 1.2f}));
        EXPECT_EQ(wheel->GetSidewaysFriction(), (WheelFrictionCurve{0.25f, 0.9f, 0.6f, 0.7f, 0.8f}));
        EXPECT_EQ(wheel->GetWheelIndex(), -1); // no body: no wheel
    }
}

// The curve climbs from 0 to its peak 1.0 at slip 0.4, falls to 0.5 at slip 0.8 and stays flat
// beyond. Halfway up, slip 0.2 gives 0.625 and not 0.5, so the rise is not a straight line. Slip
// 0.6, midway down, gives 0.75, the mean of peak and tail.
TEST(WheelTireForce, FrictionCurveValues)
{
    const WheelFrictionCurve forward{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    const struct
    {
        float slip, value;
    } cases[] = {{0.0f, 0.0f}, {0.2f, 0.625f}, {0.4f, 1.0f}, {0.6f, 0.75f}, {1.0f, 0.5f}, {5.0f, 0.5f}};
    for (const auto& c : cases)
        EXPECT_NEAR(WheelCollider::CurveValue(forward, c.slip), c.value, 1e-6f) << c.slip;
}

TEST(WheelTireForce, SignsLoadAndFrictionEllipse)
{
    // The first curve serves the longitudinal slip, the second the lateral one. The last number of
    // each is the stiffness that multiplies the curve's value.
    const WheelFrictionCurve curves[2] = {{0.4f, 1.0f, 0.8f, 0.5f, 2.0f}, {0.2f, 1.0f, 0.5f, 0.75f, 1.0f}};
    // Left uninitialised on purpose of the call: the force function has to write its outputs
    // itself.
    float torque, lon, lat, align;
    auto force = [&](float longSlip, float latSlip, float load) {
        // The 0.5 and 2.0 are the wheel radius and its reciprocal, so they have to be changed
        // together.
        WheelCollider::WheelTireForce(curves, 1, longSlip, latSlip, 0, 0, 0.5f, 2.0f, load, 1, load, kGravity, 1 / kGravity, torque, lon,
                                      lat, align);
    };
    // Slip 0.2 is half the extremum slip, where the curve gives 0.625, so the force is 2 x 0.625 x
    // 100 = 125 and the torque on the wheel -125 x 0.5 = -62.5. The torque opposes the force that
    // pushes the car.
    force(0.2f, 0.0f, 100.0f);
    EXPECT_NEAR(lon, 2.0f * 0.625f * 100.0f, 1e-3f); // stiffness x curve x load
    EXPECT_NEAR(torque, -lon * 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(align, 0.0f);
    force(-0.2f, 0.0f, 100.0f);
    EXPECT_NEAR(lon, -125.0f, 1e-3f);
    // The lateral force points against the lateral slip, whereas the longitudinal force has the
    // sign of its slip.
    force(0.0f, 0.1f, 100.0f);
    EXPECT_LT(lat, 0.0f);
    force(0.0f, -0.1f, 100.0f);
    EXPECT_GT(lat, 0.0f);
    // Both slips at their extremum: k = 2, both scaled by 1/sqrt(2).
    force(0.4f, 0.2f, 1.0f);
    // Alone, the slips would give 2 and -1. Together they give about 1.414 and -0.707, so a tyre
    // at its limit in one direction has less left for the other.
    EXPECT_NEAR(lon, 2.0f / std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(lat, -1.0f / std::sqrt(2.0f), 1e-5f);
    // Without curves the function must still write its outputs. The longitudinal force holds 1.414
    // from the call before, so reading 0 proves that it was overwritten.
    WheelCollider::WheelTireForce(nullptr, 1, 1, 1, 0, 0, 0.5f, 2, 1, 1, 1, kGravity, 1 / kGravity, torque, lon, lat, align);
    EXPECT_EQ(lon, 0.0f);
}

TEST_F(WheelTest, FourWheelsShareOneVehicleInCreationOrder)
{
    Car car = MakeCar(Vector3f(0, 2, 0));
    ASSERT_NE(car.body->GetVehicle(), nullptr);
    EXPECT_EQ(car.body->GetVehicle()->getNbWheels(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(car.wheels[i]->GetWheelIndex(), i);
    const VehicleTableView view = GetVehicleTableView();
    ASSERT_EQ(view.vehicles.size(), 1u);
    EXPECT_EQ(view.vehicles[0], car.body->GetVehicle());
    EXPECT_EQ(car.body->GetVehicleIndex(), 0);
    EXPECT_EQ(view.totalWheelCount, 4u);
    // The symmetric car's mass is split evenly; a centre of mass moved
    // forward by a quarter of the wheelbase loads the front pair with 3/4.
    for (WheelCollider* w : car.wheels)
        EXPECT_NEAR(w->GetSprungMass(), 250.0f, 0.01f);
    // The centre of mass is now 1.25 + 0.625 = 1.875 ahead of the rear axle, and 1.875 / 2.5 =
    // 0.75 of the 1000 rests on the front pair. No step runs in between: the body's setters have
    // to refresh the sprung masses themselves.
    car.body->SetCenterOfMass(Vector3f(0, 0, 2.5f / 4));
    EXPECT_NEAR(car.wheels[0]->GetSprungMass() + car.wheels[1]->GetSprungMass(), 750.0f, 0.1f);
    EXPECT_NEAR(car.wheels[2]->GetSprungMass() + car.wheels[3]->GetSprungMass(), 250.0f, 0.1f);
    // Doubling the mass keeps the 3 to 1 split, so the front pair goes from 750 to 1500.
    car.body->SetMass(2000.0f);
    EXPECT_NEAR(car.wheels[0]->GetSprungMass() + car.wheels[1]->GetSprungMass(), 1500.0f, 0.2f);
}

// Disabling a wheel only marks its slot in the vehicle, so the other wheels keep their indices.
// The vehicle is released when no enabled wheel is left.
TEST_F(WheelTest, DisabledWheelKeepsItsSlotAndTheLastOneFreesTheVehicle)
{
    Car car = MakeCar(Vector3f(0, 2, 0));
    physx::PxVehicleNoDrive* vehicle = car.body->GetVehicle();
    SetEnabled(*car.wheels[1], false);
    EXPECT_EQ(car.wheels[1]->GetWheelIndex(), -1);
    EXPECT_EQ(car.body->GetVehicle(), vehicle);
    EXPECT_TRUE(vehicle->mWheelsSimData.getIsWheelDisabled(1));
    // The step works off the queue of vehicles whose filter data must be rewritten, so the entry
    // found after re-enabling can only come from that.
    Step();
    EXPECT_TRUE(GetVehicleTableView().dirtyList.empty());
    SetEnabled(*car.wheels[1], true);
    EXPECT_EQ(car.wheels[1]->GetWheelIndex(), 1);
    EXPECT_EQ(car.body->GetVehicle(), vehicle);
    // The entry is the vehicle's index in the table, not the wheel's index, which is 1 here.
    EXPECT_EQ(GetVehicleTableView().dirtyList, std::vector<int>{0});
    for (WheelCollider* w : car.wheels)
        SetEnabled(*w, false);
    EXPECT_EQ(car.body->GetVehicle(), nullptr);
    EXPECT_EQ(car.body->GetVehicleIndex(), -1);
    EXPECT_TRUE(GetVehicleTableView().vehicles.empty());
}

TEST_F(WheelTest, TwentyFirstWheelIsRefused)
{
    Velka::GameObject& go = MakeObject("Body", Vector3f(0, 0, 0));
    Rigidbody& body = Add<Rigidbody>(go);
    body.SetUseGravity(false);
    auto child = [&]() -> Velka::GameObject& {
        Velka::GameObject& w = MakeObject("Wheel", Vector3f(0, 0, 0));
        w.QueryComponentTransform()->SetParent(go.QueryComponentTransform());
        return w;
    };
    for (int i = 0; i < 20; ++i)
        AddWheel(child());
    // The object is made before the capture starts, so the captured messages come from adding the
    // collider alone.
    Velka::GameObject& last = child();
    LogCapture log;
    WheelCollider& extra = AddWheel(last);
    // Adding and enabling both try: the message each time, nothing else.
    ASSERT_FALSE(log.Messages().empty());
    for (const std::string& m : log.Messages())
        EXPECT_EQ(m, "Could not create wheel collider.  Maximum number of wheels per actor is 20.");
    EXPECT_EQ(extra.GetWheelIndex(), -1);
    EXPECT_EQ(body.GetVehicle()->getNbWheels(), 20u);
    // A step with a refused wheel in the scene must work, and its queries then give neutral
    // answers instead of reading a slot it does not have.
    Step();
    WheelHit hit;
    EXPECT_FALSE(extra.IsGrounded());
    EXPECT_EQ(extra.GetRpm(), 0.0f);
    EXPECT_FALSE(extra.GetGroundHit(hit));
}

TEST_F(WheelTest, WheelWithoutBodyIsReported)
{
    LogCapture log;
    WheelCollider& wheel = AddWheel(MakeObject("Lonely", Vector3f(0, 0, 0)));
    ASSERT_FALSE(log.Messages().empty());
    for (const std::string& m : log.Messages())
        EXPECT_EQ(m, "WheelCollider requires an attached Rigidbody to function.");
    // Recognisable starting values: without a wheel GetWorldPose must leave both arguments as the
    // caller set them.
    Vector3f position(7, 7, 7);
    Quaternionf rotation(1, 2, 3, 4);
    wheel.GetWorldPose(position, rotation);
    EXPECT_EQ(position, Vector3f(7, 7, 7));
    EXPECT_EQ(rotation.w, 4.0f);
    // Without a wheel the substep call does nothing and says nothing.
    log.Clear();
    // The same arguments are an error on a wheel that has a vehicle, as the substep test shows.
    // Silence here means that the missing wheel is noticed before the arguments are checked.
    wheel.ConfigureVehicleSubsteps(5, 0, 1);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(WheelTest, SetterClamps)
{
    Car car = MakeCar(Vector3f(0, 2, 0));
    WheelCollider& w = *car.wheels[0];
    const physx::PxVehicleNoDrive& vehicle = *car.body->GetVehicle();
    // The rows run on one wheel in turn, so each starts from the angle the row before left behind.
    // Infinity reads back as 0 and not as the 360 limit.
    const struct
    {
        float degrees, applied;
    } steer[] = {{400.0f, 360.0f},
                 {-400.0f, -360.0f},
                 {-1e-6f, 0.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                 {std::numeric_limits<float>::infinity(), 0.0f},
                 {30.0f, 30.0f}};
    for (const auto& c : steer)
    {
        w.SetSteerAngle(c.degrees);
        EXPECT_NEAR(w.GetSteerAngle(), c.applied, 1e-3f) << c.degrees;
    }
    w.SetSteerAngle(400.0f);
    // The collider speaks degrees and the vehicle radians: 400 is cut to 360, which is 6.2831855.
    EXPECT_NEAR(vehicle.getSteerAngle(0), 6.2831855f, 1e-6f);
    // The wheel's inertia is proportional to its mass, so the lower limit keeps it above zero. The
    // clamped value has to show both in the getter and in the vehicle's data, without a step.
    w.SetMass(0.0f);
    EXPECT_FLOAT_EQ(w.GetMass(), 1e-5f);
    EXPECT_FLOAT_EQ(vehicle.mWheelsSimData.getWheelData(0).mMass, 1e-5f);
    w.SetWheelDampingRate(-5.0f);
    EXPECT_FLOAT_EQ(w.GetWheelDampingRate(), 0.001f);
    EXPECT_FLOAT_EQ(vehicle.mWheelsSimData.getWheelData(0).mDampingRate, 0.001f);
    // Torques that are not finite never reach the vehicle.
    w.SetMotorTorque(120.0f);
    w.SetMotorTorque(std::numeric_limits<float>::quiet_NaN());
    w.SetBrakeTorque(std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(w.GetMotorTorque(), 120.0f);
    EXPECT_FLOAT_EQ(w.GetBrakeTorque(), 0.0f);
}

TEST_F(WheelTest, SubstepsAreCheckedAndResetBySetup)
{
    Car car = MakeCar(Vector3f(0, 2, 0));
    LogCapture log;
    // The arguments are a speed threshold, the substeps below it and the substeps above it. Zero
    // substeps are refused with a single message.
    car.wheels[0]->ConfigureVehicleSubsteps(5, 0, 1);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Invalid configuration of vehicle substeps."});
    const physx::PxVehicleWheelsSimData& sim = car.body->GetVehicle()->mWheelsSimData;
    car.wheels[0]->ConfigureVehicleSubsteps(10, 8, 2);
    EXPECT_EQ(sim.getLowSpeedSubSteps(), 8u);
    // Wheel 2 is switched although wheel 0 was configured: the substeps belong to the whole
    // vehicle, and setting up any wheel again puts back 5, 5 and 1. The reference stays valid
    // because the other three wheels keep the vehicle alive.
    SetEnabled(*car.wheels[2], false);
    SetEnabled(*car.wheels[2], true);
    EXPECT_FLOAT_EQ(sim.getSubStepThreshold(), 5.0f);
    EXPECT_EQ(sim.getLowSpeedSubSteps(), 5u);
    EXPECT_EQ(sim.getHighSpeedSubSteps(), 1u);
}

TEST_F(WheelTest, MotorTorqueSetBeforeTheVehicleIsLost)
{
    Velka::GameObject& go = MakeObject("Body", Vector3f(0, 0, 0));
    WheelCollider& wheel = Add<WheelCollider>(go); // no body yet: the error, no wheel
    wheel.SetMotorTorque(300.0f);
    Add<Rigidbody>(go);
    // Adding the body does not create the wheel by itself; switching it off and on makes it try
    // again, now with a body.
    SetEnabled(wheel, false);
    SetEnabled(wheel, true);
    ASSERT_NE(wheel.GetWheelIndex(), -1);
    // The motor torque is kept only in the vehicle, so a value set while there is none has nowhere
    // to stay.
    EXPECT_EQ(wheel.GetMotorTorque(), 0.0f);
}

TEST_F(WheelTest, TravelSplitAndScaledRadius)
{
    Velka::GameObject& go = MakeObject("Body", Vector3f(0, 0, 0));
    Rigidbody& body = Add<Rigidbody>(go);
    body.SetUseGravity(false);
    WheelCollider& wheel = AddWheel(go);
    const physx::PxVehicleWheelsSimData& sim = body.GetVehicle()->mWheelsSimData;
    // With target t the 0.3 of travel splits into (1 - t) x 0.3 of compression and t x 0.3 of
    // droop, and the wheel centre rests (1 - t) x 0.3 below its anchor. For t = 0.5 that is 0.15,
    // 0.15 and -0.15; for t = 0 the wheel rests at full droop.
    const struct
    {
        float target, compression, droop, centreY;
    } cases[] = {{0.0f, 0.3f, 0.0f, -0.3f}, {1.0f, 0.0f, 0.3f, 0.0f}, {0.5f, 0.15f, 0.15f, -0.15f}};
    for (const auto& c : cases)
    {
        wheel.SetSuspensionSpring(JointSpring{35000, 4500, c.target});
        EXPECT_NEAR(sim.getSuspensionData(0).mMaxCompression, c.compression, 1e-6f) << c.target;
        EXPECT_NEAR(sim.getSuspensionData(0).mMaxDroop, c.droop, 1e-6f) << c.target;
        EXPECT_NEAR(sim.getWheelCentreOffset(0).y, c.centreY, 1e-6f) << c.target;
    }
    wheel.SetSuspensionSpring(JointSpring{35000, 4500, 1.5f});
    wheel.CheckConsistency();
    EXPECT_FLOAT_EQ(wheel.GetSuspensionSpring().targetPosition, 1.0f);

    // The scale counts by its size, not its sign: 0.5 x 2 gives radius 1, and the inertia 0.5 x 20
    // x 1 x 1 = 10 follows. Changing the transform alone must bring both to the vehicle.
    go.QueryComponentTransform()->SetLocalScale(Vector3f(1, -2, 1));
    EXPECT_NEAR(sim.getWheelData(0).mRadius, 1.0f, 1e-6f);
    EXPECT_NEAR(sim.getWheelData(0).mMOI, 0.5f * 20.0f * 1.0f, 1e-4f);
    // Zero is raised to a tiny positive radius before it reaches the vehicle.
    wheel.SetRadius(0.0f);
    EXPECT_FLOAT_EQ(sim.getWheelData(0).mRadius, 1e-5f);
}

TEST_F(WheelTest, ReparentingMovesTheWheelToTheOtherBody)
{
    Velka::GameObject& a = MakeObject("A", Vector3f(0, 0, 0));
    Velka::GameObject& b = MakeObject("B", Vector3f(5, 0, 0));
    Rigidbody& bodyA = AddFloatingBody(a);
    Rigidbody& bodyB = AddFloatingBody(b);
    Velka::GameObject& w = MakeObject("Wheel", Vector3f(0, 0, 0));
    w.QueryComponentTransform()->SetParent(a.QueryComponentTransform());
    WheelCollider& wheel = AddWheel(w);
    EXPECT_EQ(wheel.GetAttachedRigidbody(), &bodyA);
    // The change of parent alone has to move the wheel, with no step and no manual cleanup. Body A
    // loses its only wheel and with it its vehicle, so the table still holds one.
    w.QueryComponentTransform()->SetParent(b.QueryComponentTransform());
    EXPECT_EQ(wheel.GetAttachedRigidbody(), &bodyB);
    EXPECT_EQ(bodyA.GetVehicle(), nullptr);
    ASSERT_NE(bodyB.GetVehicle(), nullptr);
    EXPECT_EQ(WheelsOfVehicle(bodyB.GetVehicle()), std::vector<WheelCollider*>{&wheel});
    EXPECT_EQ(GetVehicleTableView().vehicles.size(), 1u);
}

TEST_F(WheelTest, DestroyedBodyLeavesTheTable)
{
    MakeGround();
    Car car = MakeCar(Vector3f(0, 0.6f, 0));
    Car other = MakeCar(Vector3f(10, 0.6f, 0));
    Step();
    // The destroyed car held index 0, so the other car's vehicle moves down into its place. The
    // index stored in the other body must follow, or its later removal would hit the wrong entry.
    DestroyObjectHighLevel(&car.body->GetGameObject());
    const VehicleTableView view = GetVehicleTableView();
    ASSERT_EQ(view.vehicles.size(), 1u);
    EXPECT_EQ(view.vehicles[0], other.body->GetVehicle());
    EXPECT_EQ(other.body->GetVehicleIndex(), 0);
    // Stepping on shows that the ray results still reach the right vehicle after the move.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Step());
    EXPECT_TRUE(other.wheels[0]->IsGrounded());
}

TEST_F(WheelTest, VehicleTableBookkeeping)
{
    // Plain vehicles without colliders exercise the table directly. They can share one result
    // buffer because the test never looks at its contents.
    std::vector<physx::PxWheelQueryResult> results(64);
    auto* a = physx::PxVehicleNoDrive::allocate(3);
    auto* b = physx::PxVehicleNoDrive::allocate(3);
    auto* c = physx::PxVehicleNoDrive::allocate(3);
    EXPECT_EQ(AddVehicle(a, results.data(), 3), 0);
    // Wheels are counted in blocks of four, as PhysX stores them, so a vehicle with 3 wheels adds
    // 4.
    EXPECT_EQ(GetVehicleTableView().totalWheelCount, 4u);
    EXPECT_EQ(AddVehicle(b, results.data(), 3), 1);
    EXPECT_EQ(GetVehicleTableView().totalWheelCount, 8u);
    RemoveVehicle(b, 1);
    EXPECT_EQ(GetVehicleTableView().totalWheelCount, 4u);
    EXPECT_EQ(AddVehicle(b, results.data(), 3), 1);
    EXPECT_EQ(AddVehicle(c, results.data(), 3), 2);
    UpdateVehicles(0.02f);
    EXPECT_TRUE(GetVehicleTableView().dirtyList.empty());
    QueueVehicleFilterRewrite(2);
    // Queueing the same vehicle twice must leave one entry.
    QueueVehicleFilterRewrite(2);
    EXPECT_EQ(GetVehicleTableView().dirtyList, std::vector<int>{2});
    // Swap removal: c takes index 0 and is queued; index 2 is gone.
    RemoveVehicle(a, 0);
    VehicleTableView view = GetVehicleTableView();
    EXPECT_EQ(view.vehicles, (std::vector<physx::PxVehicleNoDrive*>{c, b}));
    EXPECT_EQ(view.dirtyList, (std::vector<int>{2, 0}));
    // The queued index 2 is skipped: this must not touch a vehicle there.
    UpdateVehicles(0.02f);
    // Removing c from index 0 moves b from 1 to 0, which is why b is then removed with index 0 as
    // well. The table does not own the vehicles, so they are freed only after they have left it.
    RemoveVehicle(c, 0);
    RemoveVehicle(b, 0);
    a->free();
    b->free();
    c->free();
    EXPECT_EQ(GetVehicleTableView().totalWheelCount, 0u);
}

TEST_F(WheelTest, RayBufferGrowsByTheMissingWheelsAndThirtyTwo)
{
    std::vector<physx::PxWheelQueryResult> results(20);
    std::vector<physx::PxVehicleNoDrive*> vehicles;
    EXPECT_EQ(GetVehicleTableView().bufferCapacity, 128u);
    for (int i = 0; i < 10; ++i)
    {
        vehicles.push_back(physx::PxVehicleNoDrive::allocate(20));
        AddVehicle(vehicles.back(), results.data(), 20);
    }
    EXPECT_EQ(GetVehicleTableView().totalWheelCount, 200u);
    UpdateVehicles(0.02f);
    // The 200 wheels exceed the 128 places by 72, so the capacity becomes 128 + 72 + 32 = 232.
    EXPECT_EQ(GetVehicleTableView().bufferCapacity, 232u);
    while (!vehicles.empty())
    {
        // Taking the last vehicle each time means that no other entry moves, so size - 1 is always
        // the right index.
        RemoveVehicle(vehicles.back(), int(vehicles.size()) - 1);
        vehicles.back()->free();
        vehicles.pop_back();
    }
    UpdateVehicles(0.02f);
    EXPECT_EQ(GetVehicleTableView().bufferCapacity, 232u); // never shrinks
}

TEST_F(WheelTest, RayPreFilter)
{
    Velka::GameObject& go = MakeObject("Trigger", Vector3f(0, 0, 0), 3);
    BoxCollider& trigger = AddBox(go, Vector3f(1, 1, 1), true);
    const uint32_t triggerWord = AcquireColliderFilterWord(trigger);
    m_Manager->IgnoreLayerCollision(5, 6, true);
    const struct
    {
        // In these rows word0 is the layer and the upper half of word2 the vehicle number, where 0
        // means none. In the query, word1 is non-zero for a wheel's ray; in the object it is the
        // collider's own filter word.
        physx::PxFilterData query, object;
        physx::PxQueryHitType::Enum expected;
    } cases[] = {
        {{0, 1, 2u << 16, 0}, {0, 0, 2u << 16, 0}, physx::PxQueryHitType::eNONE}, // own vehicle
        {{0, 1, 2u << 16, 0}, {0, 0, 3u << 16, 0}, physx::PxQueryHitType::eBLOCK},
        {{0, 1, 0, 0}, {0, 0, 0, 0}, physx::PxQueryHitType::eBLOCK},                 // no vehicle number on either
        {{0, 0, 2u << 16, 0}, {0, 0, 0, 0}, physx::PxQueryHitType::eNONE},           // no wheel words
        {{0, 1, 2u << 16, 0}, {3, triggerWord, 0, 0}, physx::PxQueryHitType::eNONE}, // a trigger
        {{5, 1, 2u << 16, 0}, {6, 0, 0, 0}, physx::PxQueryHitType::eNONE},           // ignored layers
        {{5, 1, 2u << 16, 0}, {7, 0, 0, 0}, physx::PxQueryHitType::eBLOCK},
    };
    for (const auto& c : cases)
    {
        physx::PxHitFlags flags = 0;
        EXPECT_EQ(VehicleRaycastPreFilter(c.query, c.object, nullptr, 0, flags), c.expected)
            << c.query.word0 << " " << c.query.word2 << " / " << c.object.word0 << " " << c.object.word2;
    }
}

TEST_F(WheelTest, CarRestsAtTheComputedCompression)
{
    MakeGround();
    const float mass = 1000.0f, k = 35000.0f;
    Car car = MakeCar(Vector3f(0, 0.6f, 0), mass);
    // At 0.02 s a step this is 5 s, enough for the springs to stop swinging before anything is
    // measured.
    for (int i = 0; i < 250; ++i)
        ASSERT_TRUE(Step());
    // Each spring carries a quarter of the weight: 1000 x 9.81 / (4 x 35000) is about 0.07.
    const float expected = mass * kGravity / (4.0f * k);
    for (WheelCollider* w : car.wheels)
    {
        ASSERT_TRUE(w->IsGrounded());
        Vector3f position;
        Quaternionf rotation;
        w->GetWorldPose(position, rotation);
        // Compression: how far the wheel centre rose above full droop.
        const Transform& t = *w->GetGameObject().QueryComponentTransform();
        const float fullDroopY = t.TransformPoint(w->GetCenter()).y - w->GetSuspensionDistance();
        EXPECT_NEAR(position.y - fullDroopY, expected, 0.05f * expected);
        WheelHit hit;
        ASSERT_TRUE(w->GetGroundHit(hit));
        // A quarter of the weight is 2452.5, and the contact force may be off by 5 percent.
        EXPECT_NEAR(hit.force, mass * kGravity / 4.0f, 0.05f * mass * kGravity / 4.0f);
        EXPECT_EQ(hit.collider->GetGameObject().GetName(), std::string("Ground"));
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    }
    EXPECT_LT(Magnitude(car.body->GetVelocity()), 0.01f);
}

TEST_F(WheelTest, MotorTorqueSpinsAFreeWheelAtTorqueOverInertia)
{
    Car car = MakeCar(Vector3f(0, 50, 0));
    // Without gravity the car hovers far from any ground, so the motor torque is the only thing
    // that turns the wheel.
    car.body->SetUseGravity(false);
    WheelCollider& w = *car.wheels[2];
    // This is the smallest rate the setter allows, so damping takes next to nothing from the spin.
    w.SetWheelDampingRate(0.001f);
    const float torque = 100.0f;
    // A solid disc: 0.5 x 20 x 0.5 x 0.5 = 2.5. A torque of 100 then adds 40 rad/s each second, or
    // 0.8 a step, which makes 16 after the 20 steps.
    const float inertia = 0.5f * 20.0f * 0.5f * 0.5f;
    w.SetMotorTorque(torque);
    for (int i = 1; i <= 20; ++i)
    {
        ASSERT_TRUE(Step());
        EXPECT_FALSE(w.IsGrounded());
        const float expected = torque / inertia * 0.02f * float(i);
        EXPECT_NEAR(Omega(w), expected, 0.05f * expected) << i;
    }
    // A spin of 2 pi rad/s reads 60 rpm.
    car.body->GetVehicle()->mWheelsDynData.setWheelRotationSpeed(2, 2.0f * kPi);
    EXPECT_NEAR(w.GetRpm(), 60.0f, 1e-4f);
}

TEST_F(WheelTest, CarAcceleratesRollsAndBrakes)
{
    MakeGround();
    Car car = MakeCar(Vector3f(0, 0.6f, 0));
    // One second for the car to settle on its springs, so the bounce does not disturb the speed
    // check.
    for (int i = 0; i < 50; ++i)
        Step();
    for (int i = 2; i < 4; ++i)
        car.wheels[i]->SetMotorTorque(400.0f);
    float last = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        Step();
        const float v = ForwardSpeed(*car.body);
        EXPECT_GE(v, last - 1e-3f) << i;
        last = v;
    }
    // Below the slip limit the tyres roll: rim speed close to road speed,
    // and the speed gained matches the drive force the torque gives.
    EXPECT_GT(last, 1.0f);
    // Wheel 0 has no motor torque, so only the road turns it and its rim speed must follow the
    // car's.
    EXPECT_NEAR(Omega(*car.wheels[0]) * 0.5f, last, 0.1f * last);
    // Two torques of 400 at radius 0.5 push with 1600. On a mass of 1000 that is 1.6 m/s2, or 3.2
    // m/s after the 2 s driven. The wide tolerance leaves room for losses such as the wheels' own
    // inertia, which acts like 40 more units of mass.
    const float driveForce = 2.0f * 400.0f / 0.5f;
    EXPECT_NEAR(last, driveForce / 1000.0f * 2.0f, 0.25f * driveForce / 1000.0f * 2.0f);
    for (WheelCollider* w : car.wheels)
    {
        w->SetMotorTorque(0.0f);
        w->SetBrakeTorque(1500.0f);
    }
    int steps = 0;
    // The step limit keeps a car that never stops from hanging the test; the check after the loop
    // then fails instead.
    while (ForwardSpeed(*car.body) > 0.05f && steps < 500)
    {
        Step();
        ++steps;
    }
    EXPECT_LT(steps, 500);
    // The brake has to hold the wheel at exactly zero, not let it creep around it.
    EXPECT_EQ(Omega(*car.wheels[2]), 0.0f);
}

TEST_F(WheelTest, SteeringThirtyDegreesDrivesTheWheelbaseCircle)
{
    MakeGround();
    const float wheelbase = 2.5f;
    Car car = MakeCar(Vector3f(0, 0.6f, 0), 1000.0f, wheelbase);
    for (int i = 0; i < 50; ++i)
        Step();
    car.wheels[0]->SetSteerAngle(30.0f);
    car.wheels[1]->SetSteerAngle(30.0f);
    // Hold about 3 m/s with the rear wheels.
    float radius = 0.0f;
    for (int i = 0; i < 400; ++i)
    {
        // Torque falls with the speed still missing. At rest (3 - 0) x 400 = 1200 is cut to 300,
        // and the cut ends at 2.25 m/s. Above 3 m/s the torque turns negative and slows the car.
        const float torque = std::clamp((3.0f - ForwardSpeed(*car.body)) * 400.0f, -300.0f, 300.0f);
        car.wheels[2]->SetMotorTorque(torque);
        car.wheels[3]->SetMotorTorque(torque);
        ASSERT_TRUE(Step());
        // The rear axle's middle turns about the centre on its line.
        const Vector3f rear = RotateVectorByQuat(car.body->GetRotation(), Vector3f(0, 0, -wheelbase / 2)) + car.body->GetPosition();
        const Vector3f v = car.body->GetPointVelocity(rear);
        const float yaw = car.body->GetAngularVelocity().y;
        // While the car hardly turns, the quotient would blow up, so the radius keeps its last
        // usable value.
        if (std::fabs(yaw) > 1e-3f)
            radius = Magnitude(Vector3f(v.x, 0, v.z)) / std::fabs(yaw);
    }
    EXPECT_GT(car.body->GetAngularVelocity().y, 0.0f); // a right turn: positive yaw
    // With both front wheels at the same angle the rear axle's middle should follow a circle of
    // 2.5 / tan(30) = 4.33.
    const float expected = wheelbase / std::tan(30.0f / 180.0f * kPi);
    EXPECT_NEAR(radius, expected, 0.1f * expected);
}

TEST_F(WheelTest, ReleasedGroundShapeLeavesTheWheelInTheAir)
{
    BoxCollider& ground = MakeGround();
    Car car = MakeCar(Vector3f(0, 0.6f, 0));
    for (int i = 0; i < 20; ++i)
        Step();
    ASSERT_TRUE(car.wheels[0]->IsGrounded());
    // The wheels' last ray results still refer to this shape. Releasing it must clear them at
    // once, so the checks come before the next step; the step afterwards shows that the new rays
    // find nothing either.
    ground.Cleanup();
    WheelHit hit;
    for (WheelCollider* w : car.wheels)
    {
        EXPECT_FALSE(w->IsGrounded());
        EXPECT_FALSE(w->GetGroundHit(hit));
    }
    Step();
    EXPECT_FALSE(car.wheels[0]->IsGrounded());
}

// Wheels from C#: a wheel in the air leaves the hit record as it was, a
// grounded one names the ground's wrapper in it; the substep arguments are
// checked; a destroyed wheel raises.
TEST_F(WheelTest, ScriptsReadGroundHitsAndConfigureSubsteps)
{
    // The string spells this test's own suite and name, so a rename has to change both.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("WheelTest.ScriptsReadGroundHitsAndConfigureSubsteps");
    // Registered before the runtime starts, so that the physics calls are there when script code
    // first needs them.
    AddInternalCallRegistration(&RegisterPhysicsInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    // A missing class is reported but does not stop the test; the wrapper is then null.
    auto wrap = [](Object& object, const char* className) {
        MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className);
        EXPECT_NE(klass, nullptr) << className;
        return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object) : nullptr;
    };
    auto call = [](const char* method, void* argument) {
        void* arguments[] = {argument};
        return MonoTestRuntime::CallStaticString("PhysicsWheelProbe", method, arguments);
    };
    // After the one second of stepping this car has fallen only about 5 of its 50 units, so its
    // wheels are still in the air.
    Car flying = MakeCar(Vector3f(30, 50, 0));
    wrap(MakeGround(), "BoxCollider");
    Car parked = MakeCar(Vector3f(0, 0.6f, 0));
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(Step());
    MonoObject* inAir = wrap(*flying.wheels[0], "WheelCollider");
    EXPECT_EQ(call("Hit", inAir), "False False 123 True");
    EXPECT_EQ(call("Hit", wrap(*parked.wheels[0], "WheelCollider")), "True True Ground True 1.00 True");

    // The capture starts only now, so exactly the two errors of the substep probe are expected in
    // it.
    LogCapture log;
    EXPECT_EQ(call("Substeps", inAir), "done");
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>(2, "Invalid configuration of vehicle substeps."));

    // The managed wrapper outlives the wheel, and calls through it must raise an exception instead
    // of reaching a destroyed object.
    DestroyObjectHighLevel(&flying.wheels[0]->GetGameObject());
    EXPECT_EQ(call("Destroyed", inAir), "NullReferenceException NullReferenceException NullReferenceException");
    FinishNewTestProcess();
}

} // namespace wheeltests
