// The count of script components that handle a mouse message, which lets
// the frame's mouse-event step do nothing while nobody listens: on real
// Mono, the test game's "Callbacks" listeners join it while they are in the
// managers (enabled on an active game object) and leave it when disabled,
// deactivated or destroyed; other scripts never join.
#include <gtest/gtest.h>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"

namespace
{
class MouseListenerCountTest : public ScriptComponentFixture
{
protected:
    MonoBehaviour* Add(const char* className, bool active = true)
    {
        Velka::GameObject* go = ScriptComponentTest::NewGameObject(className, active);
        m_Made.push_back(go->GetInstanceID());
        MonoBehaviour* behaviour = ScriptComponentTest::AddScript(*go, className);
        EXPECT_NE(behaviour, nullptr) << className;
        return behaviour;
    }
};
} // namespace

TEST_F(MouseListenerCountTest, ListenersCountWhileInTheManagersAndOthersNever)
{
    const int before = MonoBehaviour::GetMouseListenerCount();
    MonoBehaviour* press = Add("PressListener");
    MonoBehaviour* inherited = Add("InheritedHoverListener");
    MonoBehaviour* deaf = Add("DeafToTheMouse");
    MonoBehaviour* asleep = Add("PressListener", false);
    ASSERT_TRUE(press && inherited && deaf && asleep);
    // The handler of a base class counts; a similar name does not; an
    // inactive object's script is in no manager.
    EXPECT_EQ(MonoBehaviour::GetMouseListenerCount(), before + 2);

    press->SetEnabled(false);
    EXPECT_EQ(MonoBehaviour::GetMouseListenerCount(), before + 1);
    press->SetEnabled(false);
    EXPECT_EQ(MonoBehaviour::GetMouseListenerCount(), before + 1);
    press->SetEnabled(true);
    EXPECT_EQ(MonoBehaviour::GetMouseListenerCount(), before + 2);

    asleep->GetGameObject().SetSelfActive(true);
    EXPECT_EQ(MonoBehaviour::GetMouseListenerCount(), before + 3);
    inherited->GetGameObject().SetSelfActive(false);
    EXPECT_EQ(MonoBehaviour::GetMouseListenerCount(), before + 2);

    DestroyObjectHighLevel(&press->GetGameObject());
    DestroyObjectHighLevel(&asleep->GetGameObject());
    EXPECT_EQ(MonoBehaviour::GetMouseListenerCount(), before);
    DestroyObjectHighLevel(&inherited->GetGameObject());
    EXPECT_EQ(MonoBehaviour::GetMouseListenerCount(), before);
}
