#include "Runtime/Text/TextRenderingModule.h"

#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Text/Font.h"

void RegisterTextRenderingModuleClasses() { RegisterClass_Font(); }

void RegisterModule_TextRendering()
{
    ModuleManager::Get().AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterTextRenderingModuleClasses(); });
}
