// The count of script components bound to a script that handles a mouse
// message, which lets the frame's mouse-event step do nothing while nobody
// listens: on real Mono, the test game's "Callbacks" listeners count from
// the moment they are bound until they are destroyed, enabled or not and
// on active objects or not (messages reach disabled scripts as well);
// other scripts never count.
#include <gtest/gtest.h>

#include "Runtime/Mono/MonoBehaviour.h"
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

TEST_F(MouseListenerCountTest, ListenersCountWhileBoundAndOthersNever)
{
    const int before = MonoBehaviour::GetMouseListenerCount();
    MonoBehaviour* press = Add("PressListener");
    MonoBehaviour* inherited = Add("InheritedHoverListener");
    MonoBehaviour* deaf = Add("DeafToTheMouse");
    MonoBehaviour* asleep = Add("PressListener", false);
    ASSERT_TRUE(press && inherited && deaf && asleep);
    // The handler of a base class counts; a similar name does not.
    EXPECT_EQ(MonoBehaviour::GetMouseListenerCount(), before + 3);

    // Enabling, disabling and (de)activating change nothing.
    press->SetEnabled(false);
    inherited->GetGameObject().SetSelfActive(false);
    asleep->GetGameObject().SetSelfActive(true);
    EXPECT_EQ(MonoBehaviour::GetMouseListenerCount(), before + 3);

    DestroyObjectHighLevel(&press->GetGameObject());
    EXPECT_EQ(MonoBehaviour::GetMouseListenerCount(), before + 2);
    DestroyObjectHighLevel(&deaf->GetGameObject());
    EXPECT_EQ(MonoBehaviour::GetMouseListenerCount(), before + 2);
    DestroyObjectHighLevel(&asleep->GetGameObject());
    DestroyObjectHighLevel(&inherited->GetGameObject());
    EXPECT_EQ(MonoBehaviour::GetMouseListenerCount(), before);
}
