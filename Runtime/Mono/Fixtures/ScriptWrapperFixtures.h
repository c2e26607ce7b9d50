#pragma once
// Test data for script fields of the wrapper classes RectOffset, Gradient,
// AnimationCurve and GUIStyle: a MonoBehaviour's stored bytes and type tree
// made from a plain list of native values with the engine's stored forms,
// never through the scripting bridge. Styles can also be stored in the
// older layout that lacks m_RichText. Files hold the script at local ID 1
// and the behaviour at 2.
// Threading: one description per thread. Classes 114 and 115 must be
// registered.
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/Color/Gradient.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Mono/Fixtures/ScriptFieldFixtures.h"

enum class StoredWrapperType : int
{
    RectOffset,
    Gradient,
    Curve,
    Style,
    // A style without m_RichText, as older data holds it.
    StyleWithoutRichText,
    // A plain int, to see where the next field starts.
    Int,
};

struct StoredWrapperField
{
    VelkaStr name;
    StoredWrapperType type = StoredWrapperType::Int;
    bool array = false;
    // The list of the field's type; a single field stores element 0 (or a
    // default value when the list is empty).
    std::vector<RectOffset> offsets;
    std::vector<Gradient> gradients;
    std::vector<AnimationCurve> curves;
    std::vector<GUIStyle> styles;
    SInt32 number = 0;
};

// The test game's class nameSpace.className (namespace "Fields").
ScriptFieldFile MakeScriptWrapperFile(bool bigEndian, bool typeTrees, const char* className, const std::vector<StoredWrapperField>& fields);
