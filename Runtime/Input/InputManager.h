#pragma once
// The global manager of slot 1: per-frame key state (held, down, up),
// mouse position, delta and wheel, the joystick axis table, typed text,
// and the named virtual axes scripts read, smoothed once per frame.
// Threading: main thread only. Errors: unknown axis names answer 0 or
// false; out-of-range key codes, joystick rows and axes (negative ones
// included, they come from stored data) read as 0 and are ignored on write;
// unknown stored key names become code 0. Nothing is logged.
#include <bitset>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/HashFunctions.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

inline constexpr TransferMetaFlags kInputSettingsMetaFlags = TransferMetaFlags(0x800);

class InputManager;

enum InputAxisType : int
{
    kKeyMouseButton = 0,
    kMouseMovement = 1,
    kJoystickAxis = 2,
};

class InputAxis
{
public:
    InputAxis() : nameHash(HashString("")) {}
    explicit InputAxis(const VelkaStr& name) { SetName(name); }
    virtual ~InputAxis() = default;
    InputAxis(const InputAxis&) = default;
    InputAxis& operator=(const InputAxis&) = default;

    virtual void Update(const InputManager& input, double dt);

    void SetName(const VelkaStr& name)
    {
        m_Name = name;
        nameHash = HashString(m_Name.c_str());
    }
    const VelkaStr& GetName() const { return m_Name; }
    uint32_t GetNameHash() const { return nameHash; }
    float GetValue() const { return value; }
    // The raw value of key axes, the value of every other type.
    float GetRawValue() const { return type == kKeyMouseButton ? rawValue : value; }
    void ResetValues() { value = rawValue = 0.0f; }
    void SetValueForTests(float v) { value = v; }
    VelkaStr GetDisplayName(bool negative) const;

    static const char* GetTypeString() { return "InputAxis"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    VelkaStr descriptiveName;
    VelkaStr descriptiveNegativeName;
    int positiveKey = 0;
    int negativeKey = 0;
    int altPositiveKey = 0;
    int altNegativeKey = 0;
    int joyNum = 0;
    int type = kKeyMouseButton;
    int axis = 0;
    float gravity = 0.0f;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;

private:
    template<class TransferFunction>
    static void TransferKey(TransferFunction& transfer, int& key, const char* name);

    VelkaStr m_Name;
    uint32_t nameHash = 0;
    float value = 0.0f;
    float rawValue = 0.0f;
};

class InputManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(InputManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr int kJoystickRows = 12;
    static constexpr int kJoystickAxes = 20;
    using KeySet = std::bitset<kKeyCodeCount>;

    InputManager(MemLabelId label, ObjectCreationMode mode);

    // Empties the axes and the composition string, then the defaults.
    void Reset() override;
    void MakeDefault();
    void AddSubmitCancelAxes();

    // Called for every buffered key event of a frame: kept inline.
    void SetKeyState(int code, bool down)
    {
        if (!InRange(code))
            return;
        const size_t k = size_t(code);
        if (down && !m_Held[k])
            m_Down[k] = true;
        if (!down && m_Held[k])
            m_Up[k] = true;
        m_Held[k] = down;
    }
    // Held or went down this frame; out-of-range codes are false.
    bool GetKey(int code) const { return InRange(code) && (m_Held[size_t(code)] || m_Down[size_t(code)]); }
    bool GetKeyDown(int code) const { return InRange(code) && m_Down[size_t(code)]; }
    bool GetKeyUp(int code) const { return InRange(code) && m_Up[size_t(code)]; }
    bool GetAnyKey() const { return m_Held.any() || m_Down.any(); }
    bool GetAnyKeyDown() const { return m_Down.any(); }
    // The lowest code that went down, skipping the any-joystick buttons.
    bool FindFirstKeyDown(int& code) const;

    void SetJoystickAxis(int row, int axis, float value);
    float GetJoystickAxis(int row, int axis) const;

    float GetAxis(const VelkaStr& name) const;
    float GetAxisRaw(const VelkaStr& name) const;
    bool GetButton(const VelkaStr& name) const;
    bool GetButtonDown(const VelkaStr& name) const;
    bool GetButtonUp(const VelkaStr& name) const;

    // Row 0 from the joysticks, then every axis's step over dt.
    void InputProcess(double dt);
    void ClearFrameInput();
    void ResetInputState();

    std::vector<InputAxis>& GetAxes() { return m_Axes; }
    const std::vector<InputAxis>& GetAxes() const { return m_Axes; }

    Vector2f mouseDelta{0.0f, 0.0f};
    Vector2f mouseScrollDelta{0.0f, 0.0f};
    Vector2f mousePosition{0.0f, 0.0f};
    VelkaStr inputString;
    VelkaStr compositionString;
    Vector2f compositionCursorPos{0.0f, 0.0f};
    bool textFieldInput = false;
    bool eatKeyPressOnTextFieldFocus = true;
    int imeCompositionMode = 0;
    bool imeIsSelected = false;
    bool quitRequested = false;
    bool simulateMouseWithTouches = true;

private:
    static bool InRange(int code) { return code >= 0 && code < kKeyCodeCount; }
    template<class Pick>
    float PickLargest(const VelkaStr& name, Pick pick) const;

    std::vector<InputAxis> m_Axes;
    KeySet m_Held;
    KeySet m_Down;
    KeySet m_Up;
    float m_Joysticks[kJoystickRows][kJoystickAxes] = {};
};

// The tolerant reader may lack a field; the streamed readers never do.
template<class TransferFunction>
bool InputFieldWasRead(TransferFunction& transfer)
{
    return !transfer.IsReadingBackwardsCompatible() || transfer.DidReadLastProperty();
}

template<class TransferFunction>
void InputAxis::TransferKey(TransferFunction& transfer, int& key, const char* name)
{
    VelkaStr keyName;
    if (!transfer.IsReading())
        keyName = KeyToString(key);
    transfer.Transfer(keyName, name, kInputSettingsMetaFlags);
    if (transfer.IsReading() && InputFieldWasRead(transfer))
        key = StringToKey(keyName);
}

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    if (transfer.IsReading())
        nameHash = HashString(m_Name.c_str());
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    TransferKey(transfer, negativeKey, "negativeButton");
    TransferKey(transfer, positiveKey, "positiveButton");
    TransferKey(transfer, altNegativeKey, "altNegativeButton");
    TransferKey(transfer, altPositiveKey, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity", kInputSettingsMetaFlags);
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type", kInputSettingsMetaFlags);
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Axes, "m_Axes", kInputSettingsMetaFlags);
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        AddSubmitCancelAxes();
}

InputManager& GetInputManager();
InputManager* GetInputManagerPtr();

void RegisterClass_InputManager();
