// VelkaEngine.Input on the real runtime: a script reads the input manager's
// keys, mouse and axes with the API's exceptions for bad codes, names and
// indices, and the fixed sensors.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
// Sets the state of one native InputManager by hand and compares what script probes read back, as
// fields split at '|'. The same manager serves every stage, so keys pressed for the first probe
// are not released by the test before the later ones. The manager has to be in the context before
// the first probe runs.
std::vector<std::string> InputFields(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    // Only '|' separates fields, so a comma-joined vector such as "12,34,0" stays in one piece.
    for (std::string part; std::getline(stream, part, '|');)
        parts.push_back(part);
    return parts;
}

std::string InputProbeCall(const char* method) { return MonoTestRuntime::CallStaticString("InputProbe", method, nullptr); }
} // namespace

TEST(InputBindings, ScriptsReadTheManagerWithTheApisExceptions)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("InputBindings.ScriptsReadTheManagerWithTheApisExceptions");
    StartObjectModel({&RegisterClass_InputManager});
    InitializeManagerContext();
    ASSERT_TRUE(MonoTestRuntime::Start());
    auto* input = static_cast<InputManager*>(Object::Produce(CLASS_ID(InputManager), 0, kMemBaseObject, kObjectCreationLocked));
    // The probe methods are passed no manager, so the one under test is installed here for the
    // engine to find.
    SetManagerPtrInContext(ManagerContext::kInputManager, input);

    input->SetKeyState('w', true);
    input->SetKeyState(kFirstMouseButtonKey, true);
    input->SetKeyState(' ', true);
    // Exception texts come back as ordinary fields, so a call that raises does not end the probe:
    // "True" still follows "Invalid mouse button index.".
    EXPECT_EQ(InputFields(InputProbeCall("Keys")),
              (std::vector<std::string>{"False", "True", "True", "Invalid KeyCode enum.", "Invalid KeyCode enum.",
                                        "Input Key named: Space is unknown", "True", "Invalid mouse button index.",
                                        "Invalid mouse button index.", "True", "True", "False", "True"}));

    input->mousePosition = Vector2f(12.0f, 34.0f);
    input->mouseScrollDelta = Vector2f(0.0f, 3.0f);
    // Three bytes but two characters: C3 A9 is the UTF-8 form of one accented letter, so the text
    // must survive conversion to a script string and back.
    input->inputString = "h\xC3\xA9";
    input->SetKeyState('d', true);
    // Runs after the key is set, so this 0.1 step already sees 'd' held down.
    input->InputProcess(0.1);
    EXPECT_EQ(InputFields(InputProbeCall("Mouse")),
              (std::vector<std::string>{"12,34,0", "3", "h\xC3\xA9", "1", "False", "0", "Index out of bounds.", "0"}));

    {
        ConsoleCapture console;
        EXPECT_EQ(InputFields(InputProbeCall("Sensors")),
                  (std::vector<std::string>{"Index out of bounds.", "0", "False", "1", "False", "True", "0", "0", "0", "0", "0"}));
        // Searches for the warning as a substring, so other console output does not fail the
        // check.
        EXPECT_NE(console.Finish().find(
                      "Location service updates are not enabled. Check LocationService.status before querying last location.\n"),
                  std::string::npos);
    }

    input->quitRequested = true;
    EXPECT_EQ(InputProbeCall("CancelQuit"), "cancelled");
    // The probe's answer only shows that the script ran to its end; the native flag shows that the
    // request was withdrawn.
    EXPECT_FALSE(input->quitRequested);
    FinishNewTestProcess();
}
