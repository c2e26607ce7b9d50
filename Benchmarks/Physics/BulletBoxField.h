#pragma once
// The query rows' field: 10 x 10 x 10 unit boxes, 3 apart, and the same
// field in a collision world of Bullet's own for their references.
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "Benchmarks/Physics/PhysicsBenchmarkWorld.h"
#include "Runtime/Math/Vector3.h"

constexpr int kBoxFieldGrid = 10;
constexpr float kBoxFieldSpacing = 3.0f;

inline Vector3f BoxFieldCentre(int i, int j, int k)
{
    return Vector3f(float(i) * kBoxFieldSpacing, float(j) * kBoxFieldSpacing, float(k) * kBoxFieldSpacing);
}

// Calls f(centre) for every box of the field, in one order on both sides.
template<class F>
void ForEachBoxFieldCentre(F&& f)
{
    for (int i = 0; i < kBoxFieldGrid; ++i)
        for (int j = 0; j < kBoxFieldGrid; ++j)
            for (int k = 0; k < kBoxFieldGrid; ++k)
                f(BoxFieldCentre(i, j, k));
}

// Bullet's own allocator, as without the layer: the engine's world goes first.
struct WithoutThePhysicsLayer
{
    WithoutThePhysicsLayer() { ReleasePhysicsBenchmarkWorld(); }
};

struct BulletBoxField : WithoutThePhysicsLayer
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    btBoxShape shape{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btCollisionObject>> objects;

    BulletBoxField()
    {
        ForEachBoxFieldCentre([&](const Vector3f& c) {
            auto object = std::make_unique<btCollisionObject>();
            object->setCollisionShape(&shape);
            object->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.x, c.y, c.z)));
            world.addCollisionObject(object.get());
            objects.push_back(std::move(object));
        });
        world.updateAabbs();
    }
    ~BulletBoxField()
    {
        for (auto& object : objects)
            world.removeCollisionObject(object.get());
    }
    BulletBoxField(const BulletBoxField&) = delete;
    BulletBoxField& operator=(const BulletBoxField&) = delete;
};
