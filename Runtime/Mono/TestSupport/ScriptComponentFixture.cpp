/*
 * Prepares the shared test game before a script-component test and removes what the test left
 * behind.
 */
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"

#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Serialize/BaseClasses/Object.h"

void ScriptComponentFixture::SetUp() { ASSERT_TRUE(ScriptComponentTest::SetUp()); }

void ScriptComponentFixture::TearDown()
{
    // Each ID is looked up just before its turn, since destroying one object may take a later one
    // with it.
    for (int id : m_Made)
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectHighLevel(object, true);
    m_Made.clear();
    // Cleared last, so calls queued during the destruction go too.
    GetDelayedCallManager()->ClearCalls();
}

void ScriptComponentFixture::EnsureTimeManager()
{
    if (GetTimeManagerPtr() == nullptr)
        SetManagerPtrInContext(ManagerContext::kTimeManager,
                               Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
}
