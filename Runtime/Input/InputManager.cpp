/*
 * Turns key bits, mouse deltas and joystick readings into named axis values, stepped once per
 * InputProcess call. The setters fill the raw state, InputProcess folds the joysticks into row 0
 * and then updates the axes, the name queries read the results, and ClearFrameInput drops what
 * belongs to a single frame. Clearing before the step would lose the mouse movement and any key
 * pressed and released within the frame. Several axes may share a name, so a query does not settle
 * for the first axis that matches.
 */
#include "Runtime/Input/InputManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(InputManager, &InitializeKeyNames, nullptr, &CleanupKeyNames)
IMPLEMENT_OBJECT_SERIALIZE_KIND(InputManager, SafeBinaryRead)
IMPLEMENT_OBJECT_SERIALIZE_KIND(InputManager, StreamedBinaryRead<true>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(InputManager, ProxyTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(InputManager, StreamedBinaryRead<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(InputManager, StreamedBinaryWrite<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(InputManager, StreamedBinaryWrite<true>)
// Axes hold no references; the pass only recomputes the name hashes.
void InputManager::VirtualRedirectTransfer(RemapPPtrTransfer&)
{
    // The name is copied first because SetName would otherwise assign the string to itself.
    for (InputAxis& axis : m_Axes)
        axis.SetName(VelkaStr(axis.GetName()));
}

namespace
{
// GetKey also counts a key that went down this frame and is already up again, so a quick tap still
// moves the axis for one step.
bool Pressed(const InputManager& input, int key) { return input.GetKey(key); }

// Sets raw to -1, 0 or 1 and returns the ramped value. At sensitivity 3 and dt 0.02 a held key
// adds 0.06 per step, so going from 0 to 1 takes 17 steps.
double StepKeyAxis(const InputAxis& a, const InputManager& input, double v, double dt, float& raw)
{
    const bool positive = Pressed(input, a.positiveKey) || Pressed(input, a.altPositiveKey);
    const bool negative = Pressed(input, a.negativeKey) || Pressed(input, a.altNegativeKey);
    raw = 0.0f;
    const double sensitivity = a.sensitivity, gravity = a.gravity;
    // Opposite keys held together freeze the value and leave raw at 0.
    if (positive && negative)
        return v;
    if (positive)
    {
        // With snap, a press against the current sign spends this step on going to 0 and ramps
        // from the next one. Without it, gravity helps while the value is still negative: from
        // -0.5 at 3 and 3 with dt 0.1, sensitivity gives -0.2 and gravity then 0.1.
        if (a.snap && v < 0.0)
            v = 0.0;
        else
            v += sensitivity * dt;
        if (v < 0.0)
            v += gravity * dt;
        raw = 1.0f;
        return std::min(v, 1.0);
    }
    if (negative)
    {
        if (a.snap && v > 0.0)
            v = 0.0;
        else
            v -= sensitivity * dt;
        if (v > 0.0)
            v -= gravity * dt;
        raw = -1.0f;
        return std::max(v, -1.0);
    }
    // With no key held the value falls back and stops at 0 instead of overshooting; gravity 0
    // keeps it where it is.
    if (gravity != 0.0)
    {
        if (v > 0.0)
            v = std::max(v - gravity * dt, 0.0);
        else if (v < 0.0)
            v = std::min(v + gravity * dt, 0.0);
    }
    return v;
}

// Rescales what lies outside the dead zone so the output grows from 0 at its edge instead of
// jumping: with dead 0.19, an input of 0.595 gives 0.405 / 0.81 = 0.5. The input already includes
// the sensitivity.
double StepJoystickAxis(const InputAxis& a, double s)
{
    const double dead = a.dead;
    if (s > 1.0)
        return 1.0;
    if (s < -1.0)
        return -1.0;
    if (-dead < s && s < dead)
        return 0.0;
    if (s > 0.0)
        return (s - dead) / (1.0 - dead);
    return -((-s - dead) / (1.0 - dead));
}

// The hash and length reject most other names cheaply; the text is still compared because
// different names can share a hash.
bool NameMatches(const InputAxis& axis, uint32_t hash, const VelkaStr& name)
{
    return axis.GetNameHash() == hash && axis.GetName().size() == name.size() && axis.GetName() == name;
}

struct DefaultAxis
{
    const char* name;
    int kind; // 0 key axis, 1 button, 2 mouse axis, 3 joystick axis
    const char* positive;
    const char* altPositive;
    const char* negative;
    const char* altNegative;
    int axis;
    bool invert;
};

// Horizontal, Vertical, the Fire buttons and Jump each have a keyboard or mouse row and a joystick
// row, which the name queries combine.
constexpr DefaultAxis kDefaultAxes[] = {
    {"Horizontal", 0, "right", "d", "left", "a", 0, false},
    {"Vertical", 0, "up", "w", "down", "s", 0, false},
    {"Fire1", 1, "left ctrl", "mouse 0", "", "", 0, false},
    {"Fire2", 1, "left alt", "mouse 1", "", "", 0, false},
    {"Fire3", 1, "left shift", "mouse 2", "", "", 0, false},
    {"Jump", 1, "space", "", "", "", 0, false},
    {"Mouse X", 2, "", "", "", "", 0, false},
    {"Mouse Y", 2, "", "", "", "", 1, false},
    {"Mouse ScrollWheel", 2, "", "", "", "", 2, false},
    {"Horizontal", 3, "", "", "", "", 0, false},
    {"Vertical", 3, "", "", "", "", 1, true},
    {"Fire1", 1, "joystick button 0", "", "", "", 0, false},
    {"Fire2", 1, "joystick button 1", "", "", "", 0, false},
    {"Fire3", 1, "joystick button 2", "", "", "", 0, false},
    {"Jump", 1, "joystick button 3", "", "", "", 0, false},
};

constexpr DefaultAxis kSubmitCancelAxes[] = {
    {"Submit", 1, "return", "joystick button 0", "", "", 0, false},
    {"Submit", 1, "enter", "space", "", "", 0, false},
    {"Cancel", 1, "escape", "joystick button 1", "", "", 0, false},
};

// Fields a kind does not set keep the InputAxis defaults: kinds 0 and 1 stay key axes, and joyNum
// stays 0, so joystick axes read the combined row.
InputAxis MakeAxis(const DefaultAxis& d)
{
    InputAxis a{VelkaStr(d.name)};
    switch (d.kind)
    {
    case 0:
        a.positiveKey = StringToKey(d.positive);
        a.altPositiveKey = StringToKey(d.altPositive);
        a.negativeKey = StringToKey(d.negative);
        a.altNegativeKey = StringToKey(d.altNegative);
        a.gravity = 3.0f;
        a.sensitivity = 3.0f;
        a.snap = true;
        break;
    // At 1000 any step longer than a millisecond covers the full range, so a button's value is in
    // effect either 0 or 1.
    case 1:
        a.positiveKey = StringToKey(d.positive);
        a.altPositiveKey = StringToKey(d.altPositive);
        a.gravity = 1000.0f;
        a.sensitivity = 1000.0f;
        break;
    case 2:
        a.type = kMouseMovement;
        a.axis = d.axis;
        a.dead = 0.0f;
        a.sensitivity = 0.1f;
        break;
    default:
        a.type = kJoystickAxis;
        a.axis = d.axis;
        a.sensitivity = 1.0f;
        a.dead = 0.19f;
        a.invert = d.invert;
        break;
    }
    return a;
}
} // namespace

void InputAxis::Update(const InputManager& input, double dt)
{
    // The stored value already has the inversion applied. It is undone here and reapplied after
    // the step, or an inverted key axis would ramp from the wrong side.
    double v = value;
    if (invert)
        v = -v;
    switch (type)
    {
    case kKeyMouseButton:
        // Stored settings may hold negative speeds: keep the answer within one.
        v = std::clamp(StepKeyAxis(*this, input, v, dt, rawValue), -1.0, 1.0);
        break;
    case kMouseMovement:
    {
        // Axis 3 reads the wheel's x; 2 and all remaining numbers read its y.
        const double c = axis == 0   ? input.mouseDelta.x
                         : axis == 1 ? input.mouseDelta.y
                         : axis == 3 ? input.mouseScrollDelta.x
                                     : input.mouseScrollDelta.y;
        rawValue = float(c);
        // A delta already covers the whole frame, so it is neither scaled by dt nor clamped: 30 at
        // sensitivity 0.1 gives 3.
        v = c * double(sensitivity);
        break;
    }
    case kJoystickAxis:
        rawValue = input.GetJoystickAxis(joyNum, axis);
        v = StepJoystickAxis(*this, double(rawValue) * double(sensitivity));
        break;
    // An unknown type, which stored data may hold, keeps its last value.
    default: return;
    }
    if (invert)
    {
        v = -v;
        rawValue = -rawValue;
    }
    value = float(v);
}

// A key axis "Horizontal" with a negative key and no descriptions gives "Horizontal (+)" and
// "Horizontal (-)"; without a negative key the positive name has no suffix.
VelkaStr InputAxis::GetDisplayName(bool negative) const
{
    if (negative)
    {
        if (!descriptiveNegativeName.empty())
            return descriptiveNegativeName;
        return (descriptiveName.empty() ? m_Name : descriptiveName) + " (-)";
    }
    if (descriptiveName.empty())
        return negativeKey == 0 ? m_Name : m_Name + " (+)";
    // A separate negative description already tells the two directions apart, so the suffix is
    // only added without one.
    if (negativeKey != 0 && descriptiveNegativeName.empty())
        return descriptiveName + " (+)";
    return descriptiveName;
}

InputManager::InputManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) { MakeDefault(); }

void InputManager::Reset()
{
    Super::Reset();
    // MakeDefault appends, so without this each reset would add another 18 axes.
    m_Axes.clear();
    compositionString.clear();
    MakeDefault();
}

void InputManager::MakeDefault()
{
    for (const DefaultAxis& d : kDefaultAxes)
        m_Axes.push_back(MakeAxis(d));
    AddSubmitCancelAxes();
}

// Kept apart from the other defaults because Transfer also appends these when it reads settings of
// version 1 or older.
void InputManager::AddSubmitCancelAxes()
{
    for (const DefaultAxis& d : kSubmitCancelAxes)
        m_Axes.push_back(MakeAxis(d));
}

bool InputManager::FindFirstKeyDown(int& code) const
{
    for (int k = 0; k < kKeyCodeCount; ++k)
    {
        // Jumps over the any-joystick range so the answer names a particular joystick's button;
        // the key landed on is still tested below.
        if (k == kFirstAnyJoystickButtonKey)
            k = kFirstJoystickButtonKey;
        if (m_Down[size_t(k)])
        {
            code = k;
            return true;
        }
    }
    return false;
}

// A write to row 0 lasts only until the next InputProcess, which overwrites that row.
void InputManager::SetJoystickAxis(int row, int axis, float value)
{
    if (row < 0 || row >= kJoystickRows || axis < 0 || axis >= kJoystickAxes)
        return;
    m_Joysticks[row][axis] = value;
}

float InputManager::GetJoystickAxis(int row, int axis) const
{
    if (row < 0 || row >= kJoystickRows || axis < 0 || axis >= kJoystickAxes)
        return 0.0f;
    return m_Joysticks[row][axis];
}

// Compares magnitudes but returns the signed value: 0.3 and -0.8 under one name give -0.8. A tie
// keeps the earlier axis.
template<class Pick>
float InputManager::PickLargest(const VelkaStr& name, Pick pick) const
{
    const uint32_t hash = HashString(name.c_str());
    float best = 0.0f;
    bool found = false;
    for (const InputAxis& axis : m_Axes)
    {
        if (!NameMatches(axis, hash, name))
            continue;
        const float v = pick(axis);
        if (!found || std::fabs(v) > std::fabs(best))
            best = v;
        found = true;
    }
    return best;
}

float InputManager::GetAxis(const VelkaStr& name) const
{
    return PickLargest(name, [](const InputAxis& a) { return a.GetValue(); });
}

float InputManager::GetAxisRaw(const VelkaStr& name) const
{
    return PickLargest(name, [](const InputAxis& a) { return a.GetRawValue(); });
}

// Unlike the down and up queries this ignores the axis type, so a mouse or joystick axis with keys
// assigned answers too.
bool InputManager::GetButton(const VelkaStr& name) const
{
    const uint32_t hash = HashString(name.c_str());
    for (const InputAxis& a : m_Axes)
        if (NameMatches(a, hash, name) &&
            (GetKey(a.positiveKey) || GetKey(a.negativeKey) || GetKey(a.altPositiveKey) || GetKey(a.altNegativeKey)))
            return true;
    return false;
}

// Each key counts by itself: pressing a button's second key while the first is held reports down
// again.
bool InputManager::GetButtonDown(const VelkaStr& name) const
{
    const uint32_t hash = HashString(name.c_str());
    for (const InputAxis& a : m_Axes)
        if (a.type == kKeyMouseButton && NameMatches(a, hash, name) &&
            (GetKeyDown(a.positiveKey) || GetKeyDown(a.negativeKey) || GetKeyDown(a.altPositiveKey) || GetKeyDown(a.altNegativeKey)))
            return true;
    return false;
}

// True once one of the keys is released, even if another still keeps GetButton true.
bool InputManager::GetButtonUp(const VelkaStr& name) const
{
    const uint32_t hash = HashString(name.c_str());
    for (const InputAxis& a : m_Axes)
        if (a.type == kKeyMouseButton && NameMatches(a, hash, name) &&
            (GetKeyUp(a.positiveKey) || GetKeyUp(a.negativeKey) || GetKeyUp(a.altPositiveKey) || GetKeyUp(a.altNegativeKey)))
            return true;
    return false;
}

void InputManager::InputProcess(double dt)
{
    // Row 0 is each axis's largest magnitude over the joysticks (the
    // first one on ties); a select the compiler can vectorise.
    float largest[kJoystickAxes] = {};
    // Starts at row 1 because row 0 holds the previous result; including it would keep an old peak
    // alive.
    for (int row = 1; row < kJoystickRows; ++row)
        for (int i = 0; i < kJoystickAxes; ++i)
        {
            const float v = m_Joysticks[row][i];
            largest[i] = std::fabs(v) > std::fabs(largest[i]) ? v : largest[i];
        }
    // Must come before the updates, since axes with joyNum 0 read this row.
    std::copy(largest, largest + kJoystickAxes, m_Joysticks[0]);
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, dt);
}

// Held keys, joystick rows and the mouse position stay, as they last beyond a frame.
void InputManager::ClearFrameInput()
{
    m_Down.reset();
    m_Up.reset();
    mouseDelta = Vector2f{0.0f, 0.0f};
    mouseScrollDelta = Vector2f{0.0f, 0.0f};
    inputString.clear();
}

void InputManager::ResetInputState()
{
    for (InputAxis& axis : m_Axes)
        axis.ResetValues();
    // Held bits are dropped without setting up bits, so a reset reports no releases, and the next
    // down event for a key still held counts as a new press.
    m_Held.reset();
    m_Down.reset();
    m_Up.reset();
    for (auto& row : m_Joysticks)
        std::fill(row, row + kJoystickAxes, 0.0f);
    mouseDelta = Vector2f{0.0f, 0.0f};
    mouseScrollDelta = Vector2f{0.0f, 0.0f};
}

InputManager* GetInputManagerPtr()
{
    // Test tables may put a field-less stand-in of class 13 in the slot.
    return dynamic_cast<InputManager*>(GetManagerPtrFromContext(ManagerContext::kInputManager));
}

// Requires an input manager in slot 1; code that may run without one uses GetInputManagerPtr and
// tests for null.
InputManager& GetInputManager() { return *GetInputManagerPtr(); }
