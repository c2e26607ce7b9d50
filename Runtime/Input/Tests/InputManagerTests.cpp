// The input manager: the key-name table, per-frame key state, the axis
// steps (keys, mouse, joystick with its dead zone), name lookups over
// several axes of one name, the defaults, and stored settings written by the
// fixture writer in both byte orders, with and without type trees.
#include <cmath>

#include "Runtime/Input/Fixtures/InputFixtures.h"
#include "Runtime/Input/InputFrame.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Fixture for tests that need the key-name table and a manager context. A test takes its manager
// either from Fresh, with the built-in axes, or from Load, which goes through a serialized file;
// calling one of them inside a case loop gives each case its own key, joystick and axis state.
// Names can be turned into codes only while the table exists, that is between SetUp and TearDown.
class InputManagerTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp and cleared only after the base TearDown, so the value is in
        // place for the whole of both.
        s_Unregistered = {13};
        ManagerTest::SetUp();
        AddObjectModelClasses({&InputManager::RegisterClass});
        InitializeManagerContext();
        InitializeKeyNames();
        ASSERT_TRUE(m_Files.IsValid());
    }
    void TearDown() override
    {
        ManagerTest::TearDown();
        s_Unregistered.clear();
        CleanupKeyNames();
    }

    InputManager& Fresh()
    {
        auto* input = static_cast<InputManager*>(Object::Produce(CLASS_ID(InputManager), 0, kMemBaseObject, kObjectCreationLocked));
        return *input;
    }
    // Sends the settings through real file bytes, so the result has passed the same reader as a
    // stored file. The counter gives each call a file of its own (input0, input1, ...). Tests that
    // load in a loop destroy the manager before the next round.
    InputManager* Load(const StoredInputSettings& settings, bool bigEndian, bool typeTrees)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(MakeInputSettingsFile(settings, bigEndian, typeTrees), bytes);
        const std::string path = m_Files.PathOf("input" + std::to_string(m_Count++));
        // EXPECT rather than ASSERT: the fatal form expands to a plain return and does not compile
        // in a function that returns a pointer.
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return LoadObject<InputManager>(path, 1);
    }
    // One axis alone in the manager.
    static InputAxis& Only(InputManager& input, const InputAxis& axis)
    {
        // Replaces the default axes with one copy of the argument. Callers must therefore watch
        // the returned reference, since the step does not touch their own object, and the
        // reference holds only while the vector is not resized.
        input.GetAxes().assign(1, axis);
        return input.GetAxes()[0];
    }

    TemporaryFolder m_Files{"velka-input"};
    int m_Count = 0;
};

struct FileForm
{
    bool bigEndian;
    bool typeTrees;
};
// Written as {bigEndian, typeTrees}: both byte orders with type trees, then both without.
constexpr FileForm kFileForms[] = {{false, true}, {true, true}, {false, false}, {true, false}};
} // namespace

// Lookup is exact and case-sensitive, and an unknown name gives 0. Joystick codes follow from the
// layout 330 + 20 * joystick + button, where joystick 0 stands for any joystick: "joystick 1
// button 3" is 330 + 20 + 3 = 353, and "joystick 11 button 19" is 330 + 220 + 19 = 569, the last
// code.
TEST_F(InputManagerTest, KeyNamesAreExactAndFollowTheTableLayout)
{
    struct Case
    {
        const char* name;
        int code;
    } cases[] = {{"space", 32},
                 {"Space", 0},
                 {"", 0},
                 {"backspace", 8},
                 {"\"", 34},
                 {"a", 97},
                 {"A", 0},
                 {"`", 96},
                 {"delete", 127},
                 {"world 95", 255},
                 {"[+]", 270},
                 {"enter", 271},
                 {"f15", 296},
                 {"undo", 322},
                 {"mouse 0", 323},
                 {"mouse 6", 329},
                 {"joystick button 0", 330},
                 {"joystick button 19", 349},
                 {"joystick 1 button 3", 353},
                 {"joystick 11 button 19", 569},
                 {"joystick 12 button 0", 0},
                 {"%", 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(StringToKey(c.name), c.code) << c.name;
        // Code 0 is shared by all the unknown names, so it cannot be turned back into the name
        // that was asked for.
        if (c.code != 0)
        {
            EXPECT_EQ(KeyToString(c.code), c.name);
        }
    }
    // The round trip skips codes without a name, so by itself it would not notice a lost entry.
    // The count of named codes does.
    int named = 0;
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        const VelkaStr name = KeyToString(code);
        if (name.empty())
            continue;
        ++named;
        EXPECT_EQ(StringToKey(name), code) << name;
    }
    EXPECT_EQ(named, 478);
    // Codes inside the table without a name, such as 37 (the character %) and 65 (the capital A),
    // answer the same empty string as codes outside it, such as -1 and 570.
    for (int code : {37, 0, 65, 297, -1, 570, -1000})
        EXPECT_EQ(KeyToString(code), "") << code;
}

TEST_F(InputManagerTest, KeyStateRecordsTransitionsForOneFrame)
{
    InputManager& input = Fresh();
    const int a = StringToKey("a"), b = StringToKey("b");
    // A press and release within one frame must not get lost: until ClearFrameInput runs, the key
    // reads as held, as newly pressed and as released, all three. Key b stays down and shows that
    // clearing drops the transition but not the held state.
    input.SetKeyState(a, true);
    input.SetKeyState(a, false); // pressed and released between two frames
    input.SetKeyState(b, true);
    EXPECT_TRUE(input.GetKey(a));
    EXPECT_TRUE(input.GetKeyDown(a));
    EXPECT_TRUE(input.GetKeyUp(a));
    EXPECT_TRUE(input.GetAnyKeyDown());
    input.ClearFrameInput();
    EXPECT_FALSE(input.GetKey(a));
    EXPECT_TRUE(input.GetKey(b));
    EXPECT_FALSE(input.GetKeyDown(b));
    EXPECT_TRUE(input.GetAnyKey());
    EXPECT_FALSE(input.GetAnyKeyDown());

    input.SetKeyState(b, true); // a repeat for a held key is no new press
    EXPECT_FALSE(input.GetKeyDown(b));

    // Valid codes run from 0 to 569. Others are ignored when set and read as not pressed, so a bad
    // code from a caller cannot touch memory beside the key table.
    for (int code : {-1, -570, 570, 100000})
    {
        input.SetKeyState(code, true);
        EXPECT_FALSE(input.GetKey(code)) << code;
        EXPECT_FALSE(input.GetKeyDown(code)) << code;
    }
    // Key b is still held at this point, so the reset has something to release; ClearFrameInput
    // would have left it down.
    input.ResetInputState();
    EXPECT_FALSE(input.GetAnyKey());
}

// The search answers the lowest code that went down but passes over 330 to 349. One button press
// sets both its shared code and its own, here 333 and 353, and the answer has to name the
// particular joystick. Code 329 lies just below the skipped range and wins over 353 once it is
// pressed.
TEST_F(InputManagerTest, FirstKeyDownSkipsTheAnyJoystickButtons)
{
    InputManager& input = Fresh();
    int code = -1;
    EXPECT_FALSE(input.FindFirstKeyDown(code));
    input.SetKeyState(StringToKey("joystick button 3"), true);
    input.SetKeyState(StringToKey("joystick 1 button 3"), true);
    ASSERT_TRUE(input.FindFirstKeyDown(code));
    EXPECT_EQ(code, 353);
    input.SetKeyState(StringToKey("mouse 6"), true);
    ASSERT_TRUE(input.FindFirstKeyDown(code));
    EXPECT_EQ(code, 329);
}

TEST_F(InputManagerTest, KeyAxisStepsWithSensitivityGravityAndSnap)
{
    // With dt 0.1, sensitivity 3 moves the value by 0.3 a step and gravity 3 pulls it by 0.3.
    // Without snap both act on a value of the opposite sign: -0.8 + 0.3 + 0.3 = -0.2. With snap
    // that step only sets the value to 0. Limits cut the result: 0.95 + 0.3 ends at 1, and 0.1
    // under gravity ends at 0 instead of -0.2.
    struct Case
    {
        const char* what;
        float start;
        bool positive, negative, snap, invert;
        float gravity;
        float value, raw;
    } cases[] = {
        {"rises by sensitivity x dt", 0.0f, true, false, true, false, 3.0f, 0.3f, 1.0f},
        {"capped at one", 0.95f, true, false, true, false, 3.0f, 1.0f, 1.0f},
        {"snap drops the opposite side to zero", -0.6f, true, false, true, false, 3.0f, 0.0f, 1.0f},
        {"without snap, sensitivity and gravity both apply", -0.8f, true, false, false, false, 3.0f, -0.2f, 1.0f},
        {"falls on the negative key", 0.0f, false, true, true, false, 3.0f, -0.3f, -1.0f},
        {"both keys freeze the value", 0.4f, true, true, true, false, 3.0f, 0.4f, 0.0f},
        {"gravity returns towards zero", 0.5f, false, false, true, false, 3.0f, 0.2f, 0.0f},
        {"gravity stops at zero", 0.1f, false, false, true, false, 3.0f, 0.0f, 0.0f},
        {"gravity 0 keeps the value", 0.5f, false, false, true, false, 0.0f, 0.5f, 0.0f},
        {"inverted axis rises negative", 0.0f, true, false, true, true, 3.0f, -0.3f, -1.0f},
    };
    const int right = StringToKey("right"), left = StringToKey("left");
    for (const Case& c : cases)
    {
        InputManager& input = Fresh();
        InputAxis axis{VelkaStr("Horizontal")};
        axis.positiveKey = right;
        axis.negativeKey = left;
        axis.sensitivity = 3.0f;
        axis.gravity = c.gravity;
        axis.snap = c.snap;
        axis.invert = c.invert;
        // The start value has to be set before Only copies the axis into the manager.
        axis.SetValueForTests(c.start);
        InputAxis& stored = Only(input, axis);
        input.SetKeyState(right, c.positive);
        input.SetKeyState(left, c.negative);
        input.InputProcess(0.1);
        EXPECT_NEAR(stored.GetValue(), c.value, 1e-6) << c.what;
        // The raw value comes from the keys alone, as 1, -1 or 0 with the inversion applied. It
        // does not depend on the start value, and both keys together cancel to 0.
        EXPECT_EQ(input.GetAxisRaw("Horizontal"), c.raw) << c.what;
    }
}

// Stored settings can hold negative speeds; the axis still answers within one.
TEST_F(InputManagerTest, KeyAxisStaysWithinOneForNegativeSensitivityOrGravity)
{
    // Each step would leave the range: -0.95 - 0.3 = -1.25 and 0.9 + 0.3 = 1.2. The clamp
    // therefore has to work at both ends whatever the sign of the speed, and not only at the end
    // the key points to.
    struct Case
    {
        const char* what;
        float start, sensitivity, gravity;
        bool positive;
        float value;
    } cases[] = {
        {"negative sensitivity on the positive key", -0.95f, -3.0f, 0.0f, true, -1.0f},
        {"negative gravity pushes a released axis outwards", 0.9f, 3.0f, -3.0f, false, 1.0f},
        {"negative gravity below zero", -0.9f, 3.0f, -3.0f, false, -1.0f},
    };
    const int right = StringToKey("right");
    for (const Case& c : cases)
    {
        InputManager& input = Fresh();
        InputAxis axis{VelkaStr("Horizontal")};
        axis.positiveKey = right;
        axis.sensitivity = c.sensitivity;
        axis.gravity = c.gravity;
        // Snap would set -0.95 to zero as soon as the positive key is down, and the first case
        // would not reach the clamp.
        axis.snap = false;
        axis.SetValueForTests(c.start);
        InputAxis& stored = Only(input, axis);
        input.SetKeyState(right, c.positive);
        input.InputProcess(0.1);
        EXPECT_FLOAT_EQ(stored.GetValue(), c.value) << c.what;
    }
}

// Snapping uses up the whole first step, so the value is exactly 0 after it. Zero no longer counts
// as the opposite side, and the second step adds 3 * 0.1 = 0.3.
TEST_F(InputManagerTest, SnappedAxisRisesFromZeroOnLaterFrames)
{
    InputManager& input = Fresh();
    InputAxis& axis = input.GetAxes()[0]; // default "Horizontal": sensitivity 3, snap
    axis.SetValueForTests(-0.6f);
    input.SetKeyState(StringToKey("d"), true);
    input.InputProcess(0.1);
    EXPECT_EQ(axis.GetValue(), 0.0f);
    input.InputProcess(0.1);
    EXPECT_NEAR(axis.GetValue(), 0.3f, 1e-6);
}

TEST_F(InputManagerTest, JoystickAxisClampsBeforeStretchingPastTheDeadZone)
{
    // Past the dead zone the value is (|v| - dead) / (1 - dead) with the sign put back: (0.595 -
    // 0.19) / 0.81 = 0.5. The input is clamped to one first; stretched unclamped, -2 would come
    // out near -2.23. An input equal to the dead zone still gives 0.
    struct Case
    {
        float input, value;
    } cases[] = {{0.1f, 0.0f}, {0.19f, 0.0f}, {0.595f, 0.5f}, {1.0f, 1.0f}, {-2.0f, -1.0f}, {-0.595f, -0.5f}};
    for (const Case& c : cases)
    {
        InputManager& input = Fresh();
        InputAxis axis{VelkaStr("Stick")};
        axis.type = kJoystickAxis;
        axis.sensitivity = 1.0f;
        axis.dead = 0.19f;
        // Joystick and axis number pick the table cell that SetJoystickAxis fills below.
        axis.joyNum = 2;
        axis.axis = 4;
        InputAxis& stored = Only(input, axis);
        input.SetJoystickAxis(2, 4, c.input);
        input.InputProcess(0.02);
        EXPECT_NEAR(stored.GetValue(), c.value, 1e-6) << c.input;
        EXPECT_EQ(stored.GetRawValue(), stored.GetValue());
    }
}

// Row 0 holds, for each axis column, the value of largest magnitude among the joysticks, with its
// sign. In column 0 the values 0.5 and -0.5 tie and the lower joystick number wins; in column 1
// -0.7 beats 0.6.
TEST_F(InputManagerTest, JoystickRowZeroTakesTheLargestMagnitudeEarlierOnTies)
{
    InputManager& input = Fresh();
    input.SetJoystickAxis(1, 0, 0.5f);
    input.SetJoystickAxis(3, 0, -0.5f);
    input.SetJoystickAxis(2, 1, -0.7f);
    input.SetJoystickAxis(5, 1, 0.6f);
    input.SetJoystickAxis(0, 2, 0.9f); // row 0 is rebuilt each frame
    input.InputProcess(0.02);
    EXPECT_EQ(input.GetJoystickAxis(0, 0), 0.5f);
    EXPECT_EQ(input.GetJoystickAxis(0, 1), -0.7f);
    EXPECT_EQ(input.GetJoystickAxis(0, 2), 0.0f);

    // Each index needs its own check. In a flat table of 20 columns, {0, 20} would otherwise land
    // on row 1, column 0, a cell that exists but belongs to another joystick.
    struct OutOfRange
    {
        int row, axis;
    } outside[] = {{12, 0}, {0, 20}, {-1, 0}, {0, -1}, {-100, -100}};
    for (const OutOfRange& o : outside)
    {
        input.SetJoystickAxis(o.row, o.axis, 1.0f);
        EXPECT_EQ(input.GetJoystickAxis(o.row, o.axis), 0.0f) << o.row << "," << o.axis;
    }
}

TEST_F(InputManagerTest, MouseAxesReadDeltaAndWheel)
{
    // Axis 0 reads the horizontal delta, 1 the vertical delta, 3 the horizontal wheel, and 2 or
    // any other number the vertical wheel, hence 3.0 for both 7 and -1. The value is the amount
    // times sensitivity, with no dt: 4 * 0.5 = 2.
    struct Case
    {
        int axis;
        float raw;
    } cases[] = {{0, 4.0f}, {1, -2.0f}, {2, 3.0f}, {3, 1.0f}, {7, 3.0f}, {-1, 3.0f}};
    for (const Case& c : cases)
    {
        InputManager& input = Fresh();
        InputAxis axis{VelkaStr("Mouse")};
        axis.type = kMouseMovement;
        axis.axis = c.axis;
        axis.sensitivity = 0.5f;
        InputAxis& stored = Only(input, axis);
        input.mouseDelta = Vector2f(4.0f, -2.0f);
        input.mouseScrollDelta = Vector2f(1.0f, 3.0f);
        input.InputProcess(0.02);
        EXPECT_EQ(stored.GetRawValue(), stored.GetValue()) << c.axis;
        EXPECT_EQ(stored.GetValue(), c.raw * 0.5f) << c.axis;
    }
}

// Of the three equal names, -0.5 is taken over 0.25 for its size and over the later 0.5 for its
// place in the list.
TEST_F(InputManagerTest, AxesSharingANameAnswerTheLargerMagnitudeEarlierOnTies)
{
    InputManager& input = Fresh();
    std::vector<InputAxis>& axes = input.GetAxes();
    axes.clear();
    for (float v : {0.25f, -0.5f, 0.5f})
    {
        axes.emplace_back(VelkaStr("Horizontal"));
        axes.back().type = 7; // an unknown type keeps its value through the step
        axes.back().SetValueForTests(v);
    }
    // The longer name carries the largest value, so a lookup that compared only the beginning of
    // the name would answer 0.9 for "Horizontal".
    axes.emplace_back(VelkaStr("Horizontal2"));
    axes.back().SetValueForTests(0.9f);
    input.InputProcess(0.1);
    EXPECT_EQ(input.GetAxis("Horizontal"), -0.5f);
    EXPECT_EQ(input.GetAxis("horizontal"), 0.0f);
    EXPECT_EQ(input.GetAxis("Horizontal2"), 0.9f);
    EXPECT_EQ(input.GetAxis("Nothing"), 0.0f);
}

TEST_F(InputManagerTest, DefaultsAndButtonQueries)
{
    InputManager& input = Fresh();
    // The order matters as well as the names, because tests here reach default axes by index: 0 is
    // the key-driven Horizontal, 6 is Mouse X and 10 is the joystick version of Vertical.
    const char* const names[] = {"Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X", "Mouse Y", "Mouse ScrollWheel",
                                 "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Submit",  "Submit",  "Cancel"};
    ASSERT_EQ(input.GetAxes().size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(input.GetAxes()[i].GetName(), names[i]) << i;
    const InputAxis& vertical = input.GetAxes()[10];
    EXPECT_TRUE(vertical.invert);
    EXPECT_EQ(vertical.type, kJoystickAxis);
    EXPECT_FLOAT_EQ(vertical.dead, 0.19f);
    EXPECT_FLOAT_EQ(input.GetAxes()[2].dead, 0.001f);

    input.SetKeyState(StringToKey("mouse 0"), true);
    EXPECT_TRUE(input.GetButton("Fire1"));
    EXPECT_TRUE(input.GetButtonDown("Fire1"));
    // Fire1 has a key that is down. Mouse X has none assigned yet, so a button query on it is
    // false whatever the mouse does.
    EXPECT_FALSE(input.GetButton("Mouse X"));
    EXPECT_FALSE(input.GetButton("Fire2"));
    input.ClearFrameInput();
    EXPECT_TRUE(input.GetButton("Fire1"));
    EXPECT_FALSE(input.GetButtonDown("Fire1"));
    input.SetKeyState(StringToKey("mouse 0"), false);
    EXPECT_TRUE(input.GetButtonUp("Fire1"));

    // A mouse axis given a key answers GetButton but never GetButtonDown.
    input.GetAxes()[6].positiveKey = StringToKey("x");
    input.SetKeyState(StringToKey("x"), true);
    EXPECT_TRUE(input.GetButton("Mouse X"));
    EXPECT_FALSE(input.GetButtonDown("Mouse X"));
}

TEST_F(InputManagerTest, DisplayNamesOfBothSides)
{
    // The descriptive name replaces the axis name when it is set. The positive side gets "(+)"
    // only if a negative key exists and the negative side has no name of its own; that side gets
    // "(-)" unless it has its own name. So "Go" with a negative key reads "Go (+)", but plain "Go"
    // once "Back" is given.
    struct Case
    {
        const char* descriptive;
        const char* descriptiveNegative;
        int negativeKey;
        const char* positive;
        const char* negative;
    } cases[] = {{"", "", 0, "Axis", "Axis (-)"},
                 {"", "", 276, "Axis (+)", "Axis (-)"},
                 {"Go", "", 276, "Go (+)", "Go (-)"},
                 {"Go", "", 0, "Go", "Go (-)"},
                 {"Go", "Back", 276, "Go", "Back"}};
    for (const Case& c : cases)
    {
        InputAxis axis{VelkaStr("Axis")};
        axis.descriptiveName = c.descriptive;
        axis.descriptiveNegativeName = c.descriptiveNegative;
        axis.negativeKey = c.negativeKey;
        EXPECT_EQ(axis.GetDisplayName(false), c.positive);
        EXPECT_EQ(axis.GetDisplayName(true), c.negative);
    }
}

TEST_F(InputManagerTest, StoredSettingsReplaceTheDefaults)
{
    // Button names are turned into key codes while loading. A name that is not in the table, or an
    // empty one, stores 0 even where the default axis had a key. "joystick 2 button 1" becomes 330
    // + 40 + 1 = 371.
    StoredInputAxis keys;
    keys.name = "Horizontal";
    keys.positiveButton = "right";
    keys.negativeButton = "Left"; // not a key name
    keys.altPositiveButton = "";
    keys.altNegativeButton = "joystick 2 button 1";
    keys.gravity = 2.5f;
    keys.sensitivity = 4.0f;
    keys.snap = true;
    StoredInputAxis stick;
    stick.name = "Horizontal";
    stick.type = 2;
    stick.axis = 3;
    stick.joyNum = 4;
    stick.dead = 0.2f;
    stick.invert = true;
    stick.sensitivity = 1.0f;
    const StoredInputSettings settings{2, {keys, stick}};
    for (const FileForm& form : kFileForms)
    {
        SCOPED_TRACE(testing::Message() << "big endian " << form.bigEndian << ", type trees " << form.typeTrees);
        InputManager* input = Load(settings, form.bigEndian, form.typeTrees);
        ASSERT_NE(input, nullptr);
        ASSERT_EQ(input->GetAxes().size(), 2u);
        const InputAxis& a = input->GetAxes()[0];
        EXPECT_EQ(a.positiveKey, 275);
        EXPECT_EQ(a.negativeKey, 0);
        EXPECT_EQ(a.altPositiveKey, 0);
        EXPECT_EQ(a.altNegativeKey, 371);
        EXPECT_EQ(a.gravity, 2.5f);
        EXPECT_EQ(a.sensitivity, 4.0f);
        EXPECT_TRUE(a.snap);
        const InputAxis& b = input->GetAxes()[1];
        EXPECT_EQ(b.type, kJoystickAxis);
        EXPECT_EQ(b.axis, 3);
        EXPECT_EQ(b.joyNum, 4);
        EXPECT_EQ(b.dead, 0.2f);
        EXPECT_TRUE(b.invert);
        // The hash was taken from the stored name: the lookup finds both.
        input->SetJoystickAxis(4, 3, 0.6f);
        // The stick gives (0.6 - 0.2) / (1 - 0.2) = 0.5, inverted to -0.5. The key axis of the
        // same name stays at 0, so the larger magnitude comes from the second axis.
        input->InputProcess(0.1);
        EXPECT_NEAR(input->GetAxis("Horizontal"), -0.5f, 1e-6);
        DestroySingleObject(input);
    }
}

TEST_F(InputManagerTest, VersionOneGainsSubmitAndCancel)
{
    StoredInputAxis jump;
    jump.name = "Jump";
    jump.positiveButton = "space";
    for (const FileForm& form : kFileForms)
    {
        if (!form.typeTrees)
            continue; // only the tolerant reader knows the stored version
        for (int version : {1, 2})
        {
            InputManager* input = Load({version, {jump}}, form.bigEndian, form.typeTrees);
            ASSERT_NE(input, nullptr);
            std::vector<VelkaStr> names;
            for (const InputAxis& axis : input->GetAxes())
                names.push_back(axis.GetName());
            // The three axes are appended behind the stored ones, and only for version 1. Version
            // 2 settings are taken as they are, so a project without Submit keeps it that way.
            const std::vector<VelkaStr> expected =
                version == 1 ? std::vector<VelkaStr>{"Jump", "Submit", "Submit", "Cancel"} : std::vector<VelkaStr>{"Jump"};
            EXPECT_EQ(names, expected) << version;
            DestroySingleObject(input);
        }
    }
}

TEST_F(InputManagerTest, AbsentButtonFieldKeepsTheCodeAlreadyInTheAxis)
{
    // The manager's own defaults are read over: the first axis keeps "right".
    StoredInputAxis axis;
    axis.name = "Horizontal";
    axis.negativeButton = "q";
    // The last member set to false leaves out the positive button. That differs from storing an
    // empty name, which would set the code to 0.
    InputManager* input = Load({2, {axis}, false}, false, true);
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(input->GetAxes().size(), 1u);
    EXPECT_EQ(input->GetAxes()[0].positiveKey, StringToKey("right"));
    EXPECT_EQ(input->GetAxes()[0].negativeKey, StringToKey("q"));
}

TEST_F(InputManagerTest, NegativeStoredJoystickRowsAndAxesReadZero)
{
    StoredInputAxis axis;
    axis.name = "Stick";
    axis.type = 2;
    axis.sensitivity = 1.0f;
    axis.joyNum = -3;
    axis.axis = -25;
    for (const FileForm& form : kFileForms)
    {
        InputManager* input = Load({2, {axis}}, form.bigEndian, form.typeTrees);
        ASSERT_NE(input, nullptr);
        // The whole table is filled with 1, so a negative index that was clamped to the first
        // cell, or that wrapped to another one, would show up as a value other than 0.
        for (int row = 0; row < InputManager::kJoystickRows; ++row)
            for (int a = 0; a < InputManager::kJoystickAxes; ++a)
                input->SetJoystickAxis(row, a, 1.0f);
        input->InputProcess(0.1);
        EXPECT_EQ(input->GetAxis("Stick"), 0.0f);
        DestroySingleObject(input);
    }
}

TEST_F(InputManagerTest, LoopStepsReachTheManagerInSlotOne)
{
    // A field-less stand-in in the slot is no input manager: the steps skip it.
    Object* standIn = Object::Produce(11, 0, kMemBaseObject, kObjectCreationLocked);
    SetManagerPtrInContext(ManagerContext::kInputManager, standIn);
    // The slot is occupied but holds another class, so the pointer is null, and the four calls
    // below must cope with that as they would with an empty slot.
    EXPECT_EQ(GetInputManagerPtr(), nullptr);
    InputManagerProcessFrame();
    InputManagerEndFrame();
    InputManagerResetState();
    EXPECT_FALSE(InputManagerTextFieldInput());

    InputManager& input = Fresh();
    SetManagerPtrInContext(ManagerContext::kInputManager, &input);
    const int d = StringToKey("d");
    input.SetKeyState(d, true);
    input.inputString = "hi";
    input.textFieldInput = true;
    EXPECT_TRUE(InputManagerTextFieldInput());
    // Ending the frame drops the transition and the typed text but leaves the key held. Only the
    // reset further down releases it.
    InputManagerEndFrame();
    EXPECT_TRUE(input.GetKey(d));
    EXPECT_FALSE(input.GetKeyDown(d));
    EXPECT_EQ(input.inputString, "");
    InputManagerResetState();
    EXPECT_FALSE(input.GetKey(d));
}
