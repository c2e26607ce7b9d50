// The physics layer driven directly: foundation, scene steps, filtering,
// reports, materials, cooking and queries.
#include "External/PhysX/PxCooking.h"
#include "External/PhysX/PxExtensions.h"
#include "External/PhysX/PxFoundation.h"
#include "External/PhysX/PxGeometryQuery.h"
#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxScene.h"

#include <gtest/gtest.h>

TEST(PhysXLayer, Placeholder)
{
    EXPECT_EQ(physx::PX_PHYSICS_VERSION, 0x03030100u);
}
