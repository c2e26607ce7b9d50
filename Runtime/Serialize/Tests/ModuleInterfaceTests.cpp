#include <gtest/gtest.h>

#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

namespace
{
// The interface classes belong to their modules; the accessors only pass
// pointers along, so distinct addresses stand in for installed objects.
char s_PhysicsObject, s_AudioObject;
IPhysics* const kPhysics = reinterpret_cast<IPhysics*>(&s_PhysicsObject);
IAudio* const kAudio = reinterpret_cast<IAudio*>(&s_AudioObject);
}

TEST(ModuleInterfaces, AbsentUntilInstalled)
{
#define VELKA_MODULE_INTERFACE(Class, Getter, Setter) EXPECT_EQ(Getter(), nullptr) << #Getter;
#include "Runtime/Serialize/Interfaces/ModuleInterfaceList.h"
#undef VELKA_MODULE_INTERFACE
}

TEST(ModuleInterfaces, EachAccessorPairHasItsOwnSlot)
{
    IClusterRenderer cluster;
    SetIPhysics(kPhysics);
    SetIAudio(kAudio);
    SetIClusterRenderer(&cluster);
    EXPECT_EQ(GetIPhysics(), kPhysics);
    EXPECT_EQ(GetIAudio(), kAudio);
    EXPECT_EQ(GetIClusterRenderer(), &cluster);
    EXPECT_EQ(GetRaycastInterface(), nullptr);
    EXPECT_EQ(GetIPhysics2D(), nullptr);
    EXPECT_EQ(GetIApplication(), nullptr);
    // A module's cleanup stores null.
    SetIPhysics(nullptr);
    SetIAudio(nullptr);
    SetIClusterRenderer(nullptr);
    EXPECT_EQ(GetIPhysics(), nullptr);
    EXPECT_EQ(GetIAudio(), nullptr);
    EXPECT_EQ(GetIClusterRenderer(), nullptr);
}
