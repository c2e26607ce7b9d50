// The "UI" module: one callback in each of the module manager's four lists,
// the canvas classes only once the class list has run.
#include <gtest/gtest.h>

#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Serialize/BaseClasses/ClassIDs.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/UI/UIModule.h"
#include "TestSupport/LogCapture.h"

TEST(UIModule, RegisteringAddsOneEntryToEachOfTheFourLists)
{
    StartObjectModel({});
    ModuleManager& modules = ModuleManager::Get();
    // 31 entries each: the module's own must be the 32nd, and a 33rd is refused.
    for (int i = 0; i < 31; ++i)
    {
        modules.AddSetupCallback([] {});
        modules.AddRegisterClassesCallback([](ClassRegistrationContext&) {});
        modules.AddRegisterICallsCallback([] {});
        modules.AddCleanupAllModulesCallback([] {});
    }
    {
        LogCapture log;
        RegisterModule_UI();
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
    }
    {
        LogCapture log;
        modules.AddSetupCallback([] {});
        modules.AddRegisterClassesCallback([](ClassRegistrationContext&) {});
        modules.AddRegisterICallsCallback([] {});
        modules.AddCleanupAllModulesCallback([] {});
        EXPECT_EQ(log.Messages(LogType_Error).size(), 4u);
    }
    EXPECT_EQ(Object::ClassIDToRTTI(CLASS_ID(Canvas)), nullptr);
    ClassRegistrationContext context;
    modules.InvokeRegisterClasses(context);
    AddObjectModelClasses({});
    for (int id : {CLASS_ID(CanvasRenderer), CLASS_ID(CanvasGroup), CLASS_ID(Canvas)})
        EXPECT_NE(Object::ClassIDToRTTI(id), nullptr) << id;
    modules.InvokeCleanupAllModules();
    ModuleManager::Destroy();
    ResetObjectModel();
}
