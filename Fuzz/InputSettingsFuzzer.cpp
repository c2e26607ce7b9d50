// Loads a fuzzed serialized file of input settings through the persistent
// manager: streamed (either byte order) when the file has no type trees,
// through the type-tree reader when it has them. Then reads every axis by
// name, runs a few frames of the axis step with keys and joystick values
// set, and destroys it all. Aborts when a stored button becomes a key code
// outside the table, an axis value leaves [-1, 1] for key and joystick
// axes, or objects are left behind. Built with VELKA_INPUT_SETTINGS_SEEDS it
// is instead the seed writer:
//   VelkaInputSettingsSeeds <dir>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzedFileLoad.h"
#include "Fuzz/SeedFiles.h"
#include "Runtime/Input/Fixtures/InputFixtures.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

namespace
{
void RegisterInputClasses()
{
    StartManagerTable({&RegisterObjectClass, &RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_InputManager});
}
} // namespace

#ifdef VELKA_INPUT_SETTINGS_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    RegisterInputClasses();
    StoredInputAxis keys;
    keys.name = "Horizontal";
    keys.positiveButton = "right";
    keys.negativeButton = "left";
    keys.altPositiveButton = "d";
    keys.altNegativeButton = "Space"; // unknown: code 0
    keys.gravity = 3.0f;
    keys.sensitivity = 3.0f;
    keys.snap = true;
    StoredInputAxis joystick;
    joystick.name = "Horizontal";
    joystick.type = 2;
    joystick.axis = 3;
    joystick.joyNum = 2;
    joystick.dead = 0.19f;
    joystick.invert = true;
    StoredInputAxis outside = joystick;
    outside.name = "Outside";
    outside.axis = -4;
    outside.joyNum = 40;
    StoredInputAxis mouse;
    mouse.name = "Mouse X";
    mouse.type = 1;
    mouse.positiveButton = "";
    bool ok = true;
    int n = 0;
    for (bool bigEndian : {false, true})
        for (bool trees : {false, true})
            for (int which = 0; which < 3; ++which)
            {
                StoredInputSettings settings;
                settings.axes = {keys, joystick, outside, mouse};
                if (which == 1)
                    settings.version = 1; // gains Submit and Cancel
                if (which == 2)
                {
                    settings.writePositiveButton = false;
                    if (!trees)
                        continue; // the streamed readers need every field
                }
                SerializeByteArray bytes;
                WriteSerializedFile(MakeInputSettingsFile(settings, bigEndian, trees), bytes);
                ok &= WriteSeedFile(argv[1], "input-" + std::to_string(n++), bytes);
            }
    return ok ? 0 : 1;
}
#else
namespace
{
bool KeyInTable(int code) { return code >= 0 && code < kKeyCodeCount; }

void ExerciseInput(InputManager& input)
{
    for (const InputAxis& axis : input.GetAxes())
        if (!KeyInTable(axis.positiveKey) || !KeyInTable(axis.negativeKey) || !KeyInTable(axis.altPositiveKey) ||
            !KeyInTable(axis.altNegativeKey))
            abort(); // a stored name became a code outside the table
    for (int frame = 0; frame < 3; ++frame)
    {
        for (const InputAxis& axis : input.GetAxes())
        {
            input.SetKeyState(axis.positiveKey, frame == 0);
            input.SetJoystickAxis(axis.joyNum, axis.axis, frame == 1 ? 2.0f : -0.5f);
        }
        input.mouseDelta = Vector2f(3.0f, -1.0f);
        input.InputProcess(0.02);
        for (const InputAxis& axis : input.GetAxes())
        {
            const float value = axis.GetValue();
            if (axis.type != kMouseMovement && std::isfinite(axis.gravity) && std::isfinite(axis.sensitivity) && std::isfinite(axis.dead) &&
                axis.dead < 1.0f && std::fabs(value) > 1.0f)
                abort(); // key and joystick axes stay within [-1, 1]
            input.GetAxis(axis.GetName());
            input.GetAxisRaw(axis.GetName());
            input.GetButton(axis.GetName());
            input.GetButtonDown(axis.GetName());
            axis.GetDisplayName(true);
            axis.GetDisplayName(false);
        }
        int first = 0;
        input.FindFirstKeyDown(first);
        input.ClearFrameInput();
    }
    input.ResetInputState();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzedFileLoad load("input", RegisterInputClasses);
    if (!load.SetInput(data, size))
        return 0;
    PersistentManager& manager = load.Manager();
    const int before = Object::GetLoadedObjectCount();
    manager.LoadFileCompletelyThreaded(load.Path(), nullptr, nullptr, -1, false, nullptr);
    manager.IntegrateAllThreadedObjects();
    for (const auto& entry : *Object::GetIDToPointerMapInternal())
        if (entry.second->IsDerivedFrom(CLASS_ID(InputManager)))
            ExerciseInput(*static_cast<InputManager*>(entry.second));
    load.DestroyEverythingAndCheck(before);
    return 0;
}
#endif
