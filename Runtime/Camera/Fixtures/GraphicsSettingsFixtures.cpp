/*
 * Stores graphics settings in a file description, either filled from a seed or reset and pointed
 * at two given lighting shaders. Both adding functions produce a temporary object, set it up,
 * write it out and destroy it, so just the description keeps the result.
 */
#include "Runtime/Camera/Fixtures/GraphicsSettingsFixtures.h"

#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

void FillFixtureGraphicsSettings(GraphicsSettings& settings, int seed, const std::vector<int>& preloaded)
{
    // Done before the seed test, so seed 0 takes the given list as well.
    settings.GetPreloadedShaders().assign(preloaded.begin(), preloaded.end());
    if (seed == 0)
        return;
    BuiltinShaderSettings* builtins[] = {&settings.GetDeferred(), &settings.GetDeferredReflections(), &settings.GetLegacyDeferred()};
    for (int i = 0; i < 3; ++i)
    {
        // Seed 1 gives the three entries modes 1, 2 and 0 and local IDs 110, 111 and 112; the
        // factor 10 keeps neighbouring seeds' IDs apart.
        builtins[i]->m_Mode = (seed + i) % 3;
        builtins[i]->m_Shader.SetInstanceID(FixtureReference(1, 100 + seed * 10 + i));
    }
    settings.GetAlwaysIncludedShaders().clear();
    // A seed such as 4 leaves the list empty, while seed 0 returned earlier with the list
    // untouched.
    for (int i = 0; i < seed % 4; ++i)
        settings.GetAlwaysIncludedShaders().emplace_back(FixtureReference(1, 200 + i));
}

void AddFixtureGraphicsSettings(SerializedFileDescription& description, SInt64 localID, int seed, const std::vector<int>& preloaded)
{
    auto* settings =
        static_cast<GraphicsSettings*>(Object::Produce(CLASS_ID(GraphicsSettings), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(settings);
    FillFixtureGraphicsSettings(*settings, seed, preloaded);
    AddObjectToDescription(description, *settings, localID);
    DeleteObjectUnlocked(settings);
}

void AddBuiltinShaderGraphicsSettings(SerializedFileDescription& description, SInt64 localID, int resourcesFile,
                                      SInt64 deferredShaderLocalID, SInt64 prePassShaderLocalID)
{
    auto* settings =
        static_cast<GraphicsSettings*>(Object::Produce(CLASS_ID(GraphicsSettings), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(settings);
    settings->SmartReset();
    // Set after the reset, which would otherwise put the defaults back over these references.
    settings->GetDeferred().m_Shader.SetInstanceID(FixtureReference(resourcesFile, deferredShaderLocalID));
    settings->GetLegacyDeferred().m_Shader.SetInstanceID(FixtureReference(resourcesFile, prePassShaderLocalID));
    AddObjectToDescription(description, *settings, localID);
    DeleteObjectUnlocked(settings);
}
