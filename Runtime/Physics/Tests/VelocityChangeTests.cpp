// The rigidbody write-back tells components that follow a body's motion its
// velocity: only game objects whose supported-message mask has bit 0x20
// receive kDidVelocityChange, after each pose is written.
#include <vector>

#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"

namespace
{
// A component of a free table class that asks for the velocity message when
// told to and records each velocity it gets with its game object's position.
class VelocityListener : public TestComponent<115, Behaviour>
{
public:
    using TestComponent<115, Behaviour>::TestComponent;
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        void* memory = operator new(sizeof(VelocityListener), label, false, 16, __FILE__, __LINE__);
        return memory ? new (memory) VelocityListener(label, mode) : nullptr;
    }
    static void Register()
    {
        RegisterInitializeClassCallback(
            115,
            [] {
                Object::RegisterClass(ClassIDType(115), CLASS_ID(Behaviour), "VelocityListener", int(sizeof(Object)), &Produce, false,
                                      false);
            },
            [] { Velka::GameObject::RegisterMessageHandler(115, kDidVelocityChange, &OnVelocity, kDidVelocityChange.m_DataType); }, nullptr,
            nullptr);
    }
    static void OnVelocity(Object* receiver, int, MessageData& data)
    {
        auto& self = *static_cast<VelocityListener*>(receiver);
        self.velocities.push_back(*data.GetPointer<Vector3f>());
        self.positions.push_back(self.GetGameObject().QueryComponentTransform()->GetPosition());
    }
    void AddToManager() override {}
    void RemoveFromManager() override {}

    std::vector<Vector3f> velocities;
    std::vector<Vector3f> positions;
};

class VelocityChangeTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        m_ExtraClasses.push_back(&VelocityListener::Register);
        PhysicsWorldTest::SetUp();
    }
    VelocityListener& AddListener(Velka::GameObject& go, uint32_t wanted)
    {
        auto* c = static_cast<VelocityListener*>(Object::Produce(115, 0, kMemBaseObject, kObjectCreationLocked));
        go.AddComponentInternal(c);
        c->wantedMessages = wanted;
        go.SetSupportedMessagesDirty();
        return *c;
    }
};
} // namespace

TEST_F(VelocityChangeTest, OnlyObjectsAskingForItHearTheBodysVelocityAfterItsPose)
{
    Velka::GameObject& asking = MakeObject("asking", Vector3f(0, 0, 0));
    Rigidbody& body = AddFloatingBody(asking);
    VelocityListener& listener = AddListener(asking, 0x20);
    Velka::GameObject& silent = MakeObject("silent", Vector3f(5, 0, 0));
    Rigidbody& other = AddFloatingBody(silent);
    // Other bits alone do not ask for it.
    VelocityListener& deaf = AddListener(silent, 0x1 | 0x8 | 0x200);

    body.SetVelocity(Vector3f(2, 0, -1));
    other.SetVelocity(Vector3f(1, 0, 0));
    ASSERT_TRUE(Step());
    ASSERT_TRUE(Step());
    ASSERT_EQ(listener.velocities.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_NEAR(listener.velocities[i].x, 2.0f, 1e-4f);
        EXPECT_NEAR(listener.velocities[i].z, -1.0f, 1e-4f);
    }
    // The message comes after the step's pose is on the transform.
    EXPECT_NEAR(listener.positions[0].x, 0.04f, 1e-4f);
    EXPECT_NEAR(listener.positions[1].x, 0.08f, 1e-4f);
    EXPECT_TRUE(deaf.velocities.empty());
    EXPECT_GT(silent.QueryComponentTransform()->GetPosition().x, 5.0f);
}
