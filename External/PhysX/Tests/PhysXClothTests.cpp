// The layer's cloth and vehicles: fabrics built from welded meshes, a
// hanging quad checked against its rest lengths, collision spheres and
// capsules, motion constraints, refused inputs, and the vehicle helpers
// (sprung masses, the batch query's shader).
#include <cmath>
#include <limits>
#include <vector>

#include "External/PhysX/PxCloth.h"
#include "External/PhysX/PxVehicle.h"
#include "External/PhysX/Tests/PhysXLayerWorld.h"

namespace physx::clothtest
{

// A size x size grid of spacing s in the x-y plane, top row at y = 0.
struct Quad
{
    Quad(int size, float s, bool fixTop)
    {
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c)
                particles.push_back(PxClothParticle{PxVec3(float(c) * s, -float(r) * s, 0.0f), (fixTop && r == 0) ? 0.0f : 1.0f});
        for (int r = 0; r + 1 < size; ++r)
            for (int c = 0; c + 1 < size; ++c)
            {
                const auto i = PxU16(r * size + c);
                const PxU16 tri[6] = {i, PxU16(i + 1), PxU16(i + size), PxU16(i + 1), PxU16(i + size + 1), PxU16(i + size)};
                indices.insert(indices.end(), tri, tri + 6);
            }
    }
    PxClothMeshDesc Desc() const
    {
        PxClothMeshDesc desc;
        desc.points = {particles.data(), sizeof(PxClothParticle), PxU32(particles.size())};
        desc.invMasses = {&particles[0].invWeight, sizeof(PxClothParticle), PxU32(particles.size())};
        desc.triangles = {indices.data(), 6, PxU32(indices.size() / 3)};
        desc.flags = PxMeshFlag::e16_BIT_INDICES;
        return desc;
    }
    std::vector<PxClothParticle> particles;
    std::vector<PxU16> indices;
};

class PhysXCloth : public physxtest::LayerWorld
{
protected:
    PxCloth* Make(const Quad& quad)
    {
        fabric = PxClothFabricCreate(*physics, quad.Desc(), PxVec3(0, -1, 0), true);
        EXPECT_NE(fabric, nullptr);
        return fabric != nullptr ? PxCloth::create(PxTransform(PxIdentity), *fabric, quad.particles.data(), 0) : nullptr;
    }
    void TearDown() override
    {
        if (cloth != nullptr)
            cloth->release();
        if (fabric != nullptr)
            fabric->release();
        LayerWorld::TearDown();
    }
    std::vector<PxClothParticle> Particles()
    {
        PxClothParticleData* data = cloth->lockParticleData();
        EXPECT_NE(data, nullptr);
        std::vector<PxClothParticle> out(data->particles, data->particles + cloth->getNbParticles());
        data->unlock();
        return out;
    }
    PxClothFabric* fabric = nullptr;
    PxCloth* cloth = nullptr;
};

TEST_F(PhysXCloth, FabricOfAQuad)
{
    const int n = 4;
    Quad quad(n, 0.1f, true);
    cloth = Make(quad);
    // Edges: rows, columns and one diagonal per cell; bending across each inner edge.
    EXPECT_EQ(fabric->getNbConstraints(PxClothFabricPhaseType::eVERTICAL), PxU32(n * (n - 1)));
    EXPECT_EQ(fabric->getNbConstraints(PxClothFabricPhaseType::eHORIZONTAL), PxU32(n * (n - 1) + (n - 1) * (n - 1)));
    const PxU32 inner = PxU32(3 * (n - 1) * (n - 1) - 2 * (n - 1));
    EXPECT_EQ(fabric->getNbConstraints(PxClothFabricPhaseType::eBENDING), inner);
    // Geodesic tethers: the bottom-left particle is (n - 1) spacings from the top.
    ASSERT_EQ(fabric->getTetherLengths().size(), size_t(n * n));
    EXPECT_NEAR(fabric->getTetherLengths()[size_t((n - 1) * n)], 0.3f, 1e-5f);
}

TEST_F(PhysXCloth, RefusedMeshes)
{
    Quad quad(3, 0.1f, true);
    PxClothMeshDesc desc = quad.Desc();
    std::vector<PxU16> bad = quad.indices;
    bad[4] = 9;
    desc.triangles.data = bad.data();
    EXPECT_EQ(PxClothFabricCreate(*physics, desc, PxVec3(0, -1, 0)), nullptr);
    // 16-bit indices name at most 65,536 particles: a larger mesh is refused, never wrapped.
    std::vector<PxClothParticle> many(PX_CLOTH_MAX_16BIT_PARTICLES + 1);
    desc = quad.Desc();
    desc.points = {many.data(), sizeof(PxClothParticle), PxU32(many.size())};
    desc.invMasses = {};
    EXPECT_EQ(PxClothFabricCreate(*physics, desc, PxVec3(0, -1, 0)), nullptr);
    desc.points.count = PX_CLOTH_MAX_16BIT_PARTICLES;
    PxClothFabric* largest = PxClothFabricCreate(*physics, desc, PxVec3(0, -1, 0));
    ASSERT_NE(largest, nullptr);
    largest->release();
}

TEST_F(PhysXCloth, QuadHangsFromItsTopRowWithinItsRestLengths)
{
    const int n = 16;
    const float s = 0.1f;
    Quad quad(n, s, true);
    // Start horizontal: the quad swings down to hang.
    for (PxClothParticle& p : quad.particles)
        p.pos = PxVec3(p.pos.x, 0.0f, p.pos.y);
    cloth = Make(quad);
    cloth->setSolverFrequency(240.0f);
    cloth->setDampingCoefficient(PxVec3(0.1f));
    for (int i = 0; i < 300; ++i)
        cloth->simulate(1.0f / 60.0f, PxVec3(0, -9.81f, 0));
    const std::vector<PxClothParticle> p = Particles();
    const float rest = float(n - 1) * s;
    for (int c = 0; c < n; ++c)
    {
        EXPECT_EQ(p[size_t(c)].pos.y, 0.0f); // the fixed row does not move
        const float drop = -p[size_t((n - 1) * n + c)].pos.y;
        EXPECT_LE(drop, rest * 1.001f) << c;
        EXPECT_GT(drop, 0.9f * rest) << c;
    }
    // Tethers hold every edge within their length; stiffness 1 keeps them near rest.
    for (const PxClothFabric::Constraint& e : fabric->getConstraints())
    {
        if (e.phase != PxClothFabricPhaseType::eBENDING)
        {
            EXPECT_LE((p[e.b].pos - p[e.a].pos).magnitude(), e.rest * 1.1f);
        }
    }
}

TEST_F(PhysXCloth, SphereAndCapsulePushParticlesOut)
{
    Quad quad(10, 0.1f, false);
    for (PxClothParticle& p : quad.particles)
        p.pos = PxVec3(p.pos.x - 0.45f, 0.5f, p.pos.y + 0.45f);
    cloth = Make(quad);
    const PxClothCollisionSphere spheres[3] = {{PxVec3(0, 0, 0), 0.3f}, {PxVec3(-2, 0, 0), 0.2f}, {PxVec3(-1, 0, 0), 0.1f}};
    cloth->setCollisionSpheres(spheres, 3);
    cloth->addCollisionCapsule(1, 2);
    cloth->addCollisionCapsule(1, 7); // names no sphere: dropped
    EXPECT_EQ(cloth->getNbCollisionCapsules(), 1u);
    // Without friction it slides off in the end; while it lies on the
    // sphere no particle is inside it.
    int onTop = 0;
    for (int i = 0; i < 40; ++i)
    {
        cloth->simulate(1.0f / 60.0f, PxVec3(0, -9.81f, 0));
        onTop = 0;
        for (const PxClothParticle& p : Particles())
        {
            EXPECT_GE(p.pos.magnitude(), 0.3f - 1e-4f);
            onTop += std::fabs(p.pos.x) < 0.1f && std::fabs(p.pos.z) < 0.1f && p.pos.y > 0.29f ? 1 : 0;
        }
    }
    EXPECT_GT(onTop, 0); // it drapes over the sphere rather than falling past
}

TEST_F(PhysXCloth, MotionConstraintsHoldParticlesAndRefusedValuesDoNot)
{
    Quad quad(3, 0.1f, false);
    cloth = Make(quad);
    std::vector<PxClothParticleMotionConstraint> motion(9);
    for (size_t i = 0; i < 9; ++i)
        motion[i] = {quad.particles[i].pos, i == 4 ? 0.0f : 0.05f};
    cloth->setMotionConstraints(motion.data());
    cloth->setExternalAcceleration(PxVec3(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    EXPECT_EQ(cloth->getExternalAcceleration(), PxVec3(0, 0, 0));
    cloth->setSolverFrequency(0.0f);
    EXPECT_EQ(cloth->getSolverFrequency(), 300.0f);
    for (int i = 0; i < 60; ++i)
        cloth->simulate(1.0f / 60.0f, PxVec3(0, -9.81f, 0));
    const std::vector<PxClothParticle> p = Particles();
    for (size_t i = 0; i < 9; ++i)
    {
        EXPECT_TRUE(p[i].pos.isFinite());
        EXPECT_LE((p[i].pos - motion[i].pos).magnitude(), motion[i].radius + 1e-5f) << i;
    }
    // Locked data is not handed out twice, and the step waits for the unlock.
    PxClothParticleData* data = cloth->lockParticleData();
    EXPECT_EQ(cloth->lockParticleData(), nullptr);
    cloth->simulate(1.0f / 60.0f, PxVec3(0, -9.81f, 0));
    EXPECT_EQ(data->particles[0].pos, p[0].pos);
    data->unlock();
}

TEST_F(PhysXCloth, DegenerateTrianglesStillSimulate)
{
    Quad quad(3, 0.1f, true);
    quad.indices.insert(quad.indices.end(), {1, 1, 2, 4, 4, 4});
    quad.particles[8].pos = quad.particles[7].pos; // a zero-length edge too
    cloth = Make(quad);
    for (int i = 0; i < 60; ++i)
        cloth->simulate(1.0f / 60.0f, PxVec3(0, -9.81f, 0));
    for (const PxClothParticle& p : Particles())
        EXPECT_TRUE(p.pos.isFinite());
}

TEST(PhysXVehicle, SprungMassesBalanceAboutTheCentreOfMass)
{
    const PxVec3 square[4] = {{-1, 0, 1}, {1, 0, 1}, {-1, 0, -1}, {1, 0, -1}};
    PxReal masses[4];
    PxVehicleComputeSprungMasses(4, square, PxVec3(0, 0, 0), 1000.0f, 1, masses);
    for (PxReal m : masses)
        EXPECT_NEAR(m, 250.0f, 1e-3f);
    // The centre of mass a quarter towards the front: the front carries more.
    PxVehicleComputeSprungMasses(4, square, PxVec3(0, 0, 0.5f), 1000.0f, 1, masses);
    EXPECT_NEAR(masses[0] + masses[1], 750.0f, 1e-2f);
    EXPECT_NEAR(masses[0] + masses[1] + masses[2] + masses[3], 1000.0f, 1e-2f);
    // Two wheels on one line: the lever rule.
    const PxVec3 line[2] = {{0, 0, 1}, {0, 0, -3}};
    PxVehicleComputeSprungMasses(2, line, PxVec3(0, 0, 0), 400.0f, 1, masses);
    EXPECT_NEAR(masses[0], 300.0f, 1e-2f);
    EXPECT_NEAR(masses[1], 100.0f, 1e-2f);
}

TEST(PhysXVehicle, RefusedSettings)
{
    PxVehicleNoDrive* vehicle = PxVehicleNoDrive::allocate(2);
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(PxVehicleNoDrive::allocate(21), nullptr);
    EXPECT_EQ(PxVehicleNoDrive::allocate(0), nullptr);
    vehicle->setDriveTorque(0, 10.0f);
    vehicle->setDriveTorque(0, std::numeric_limits<float>::infinity());
    vehicle->setSteerAngle(1, std::numeric_limits<float>::quiet_NaN());
    vehicle->setDriveTorque(5, 1.0f); // no such wheel
    EXPECT_EQ(vehicle->getDriveTorque(0), 10.0f);
    EXPECT_EQ(vehicle->getSteerAngle(1), 0.0f);
    vehicle->mWheelsSimData.setSubStepCount(5.0f, 0, 1);
    EXPECT_EQ(vehicle->mWheelsSimData.getLowSpeedSubSteps(), 3u);
    vehicle->free();
}
} // namespace physx::clothtest
