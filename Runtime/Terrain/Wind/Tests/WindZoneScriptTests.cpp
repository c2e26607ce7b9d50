// VelkaEngine.WindZone on the real scripting runtime: the wiring puts the
// twelve calls into their core slot, a script adds a zone and sets its six
// properties (negative, huge and infinite values kept as given), and every
// call on a zone whose native object is gone raises. Runs in a process of
// its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Terrain/Wind/WindModule.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Runtime/Terrain/Wind/WindZoneBindings.h"

// Checks the binding table from both sides, first its rows against a fixed list and then the
// managed class's methods against the same list, before a script uses the calls on a real zone.
// The wind steps have to be installed before the table is looked up, and the scripting runtime set
// up before the class is. The script's results are then compared with the native zone, and
// uninstalling has to empty the slot again.
TEST(WindZoneScript, AScriptAddsAZoneAndSetsItsPropertiesAsGiven)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("WindZoneScript.AScriptAddsAZoneAndSetsItsPropertiesAsGiven");
    InstallWindSteps();
    int count = 0;
    const InternalCallTable* const* tables = GetCoreInternalCallTables(kWindZoneCoreSlot, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(tables[0], &kWindZoneBindings);
    const char* const expected[] = {"get_mode",
                                    "set_mode",
                                    "get_radius",
                                    "set_radius",
                                    "get_windMain",
                                    "set_windMain",
                                    "get_windTurbulence",
                                    "set_windTurbulence",
                                    "get_windPulseMagnitude",
                                    "set_windPulseMagnitude",
                                    "get_windPulseFrequency",
                                    "set_windPulseFrequency"};
    int rows = 0;
    for (; kWindZoneBindings.names[rows] != nullptr; ++rows)
    {
        // The name list ends with a null entry. Stopping here keeps a longer list from indexing
        // past the twelve expected names.
        ASSERT_LT(rows, 12);
        EXPECT_EQ(std::string(kWindZoneBindings.names[rows]), std::string("VelkaEngine.WindZone::") + expected[rows]);
    }
    EXPECT_EQ(rows, 12);

    ASSERT_TRUE(ScriptComponentTest::SetUp({&RegisterClass_WindZone}));
    // Both ways: every internal method of the managed class has its row.
    MonoClass* klass = monoapi::mono_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "WindZone");
    ASSERT_NE(klass, nullptr);
    int internalMethods = 0;
    // The iterator must start as null. Each call moves it on, and a null method ends the loop.
    void* iterator = nullptr;
    while (MonoMethod* method = monoapi::mono_class_get_methods(klass, &iterator))
    {
        uint32_t flags = 0;
        monoapi::mono_method_get_flags(method, &flags);
        if ((flags & 0x1000) == 0)
            continue;
        ++internalMethods;
        const char* name = monoapi::mono_method_get_name(method);
        bool listed = false;
        for (const char* row : expected)
            listed = listed || std::strcmp(row, name) == 0;
        EXPECT_TRUE(listed) << name;
    }
    // Together with the name check this catches a call missing from the managed class, which the
    // loop alone would not notice.
    EXPECT_EQ(internalMethods, 12);

    Velka::GameObject* go = ScriptComponentTest::NewGameObject("Zone");
    void* arguments[] = {Scripting::ScriptingWrapperFor(go)};
    // The values on each side of the bar run in the order mode, radius, main, turbulence, pulse
    // magnitude, pulse frequency. 3E+38 is still below the largest float, so it stays finite.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("WindZoneProbe", "AddAndSet", arguments),
              "0 20 1 1 0.5 0.01|1 -3.5 3E+38 -0.25 Infinity -7");
    auto* zone = go->QueryComponent<WindZone>();
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->GetMode(), kWindZoneModeSpherical);
    EXPECT_EQ(zone->GetRadius(), -3.5f);
    EXPECT_EQ(zone->GetWindMain(), 3.0e38f);
    EXPECT_TRUE(std::isinf(zone->GetWindPulseMagnitude()));
    EXPECT_TRUE(zone->IsInZoneList());

    // All twelve getters and setters must raise. The zone pointer above is not used past this
    // call, because its object no longer exists.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("WindZoneProbe", "ReadDestroyed", arguments), "12 of 12");
    EXPECT_TRUE(GetWindZoneList().empty());
    UninstallWindSteps();
    // The comma makes the call run first and write count, which is then compared.
    EXPECT_EQ((GetCoreInternalCallTables(kWindZoneCoreSlot, count), count), 0);
    FinishNewTestProcess();
}
