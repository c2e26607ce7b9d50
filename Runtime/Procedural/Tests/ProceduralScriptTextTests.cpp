// The two texts scripts hand to procedural materials: the presets text of
// all inputs (written exactly, read back line by line) and the visibleIf
// expressions (tokens, precedence, evaluation and every error answering
// visible).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/Procedural/Fixtures/ProceduralFileFixtures.h"
#include "Runtime/Procedural/ProceduralGeneration.h"
#include "Runtime/Procedural/ProceduralPresets.h"
#include "Runtime/Procedural/ProceduralVisibleIf.h"
#include "Runtime/Procedural/Tests/ProceduralTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Checks presets and visibility expressions on materials made without a package. The preset tests
// compare GetPreset with text put together from kHead, Line and kTail, then feed such text to
// SetPreset and look at values, flags and the pending count. The visibility tests store an
// expression in an input and ask IsPropertyVisible, or call the steps beneath it:
// NextVisibleIfToken reads one token, VisibleIfToRPN puts tokens into postfix order and
// EvaluateVisibleIfRPN computes the answer. The fixture keeps the materials it makes until
// TearDown.
constexpr const char* kHead = "<sbspresets formatversion=\"1.0\" count=\"1\">\n <sbspreset pkgurl=\"\" description=\"\" label=\"\">\n";
// The closing preset tag also ends reading: an input line placed after kTail is ignored.
constexpr const char* kTail = " </sbspreset>\n</sbspresets>\n";

// Owns the materials and the system that serves them. Tests get raw pointers from MakeMaterial and
// must not destroy them.
class ProceduralScriptTextTest : public ProceduralTest
{
protected:
    void SetUp() override
    {
        ProceduralTest::SetUp();
        CreateSubstanceSystem(ProceduralJobSteps());
    }
    ProceduralMaterial* MakeMaterial(std::vector<SubstanceInput> inputs)
    {
        auto* material =
            static_cast<ProceduralMaterial*>(Object::Produce(CLASS_ID(ProceduralMaterial), 0, kMemBaseObject, kObjectCreationLocked));
        // Without a package: a rebuild counts a request, which the link then ends.
        material->SetStoredData("Script", 0, kProceduralLoadNothing, std::move(inputs), Hash128());
        // Registering the material here lets a test use a MakeMaterial result inside one
        // expression without keeping the pointer.
        m_Materials.push_back(material);
        return material;
    }
    void TearDown() override
    {
        // Outstanding work is waited for before the materials go, so that no job is left working
        // on a destroyed one. The system itself has to outlast both steps.
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->WaitForAll();
        for (ProceduralMaterial* material : m_Materials)
            DestroySingleObject(material);
        DestroySubstanceSystem();
        ProceduralTest::TearDown();
    }
    // Writes uid and type in decimal, so 0x301 appears as 769, and inserts name and value without
    // escaping. The uid is an int, which is why an identifier of 0xFFFFFFFF is expected as -1.
    static std::string Line(const char* name, int uid, int type, const char* value)
    {
        return std::string(" <presetinput identifier=\"") + name + "\" uid=\"" + std::to_string(uid) + "\" type=\"" + std::to_string(type) +
               "\" value=\"" + value + "\"/>\n";
    }
    std::vector<ProceduralMaterial*> m_Materials;
};

TEST_F(ProceduralScriptTextTest, PresetTextIsWrittenExactlyInInputOrder)
{
    std::vector<SubstanceInput> inputs = SampleScriptInputs();
    inputs[2].value.scalar[0] = 0.5f;
    ProceduralMaterial* material = MakeMaterial(inputs);
    // The type decides the form of the value: type 0 has one float with six decimals, type 3 four
    // of them, type 4 one integer, type 8 two integers, and type 5, the image, an empty string.
    const std::string expected = std::string(kHead) + Line("$outputsize", 0x301, 8, "9,9") + Line("$randomseed", 0x302, 4, "5") +
                                 Line("Roughness", 0x303, 0, "0.500000") + Line("Glossy", 0x304, 4, "1") + Line("Count", 0x305, 4, "3") +
                                 Line("Tint", 0x306, 3, "1.000000,0.500000,0.250000,1.000000") + Line("Mode", 0x307, 4, "2") +
                                 Line("Pattern", 0x308, 5, "") + kTail;
    EXPECT_EQ(std::string(material->GetPreset().c_str()), expected);

    // Negative integers truncate toward zero; an unknown type has no value; uids are signed.
    SubstanceInput odd;
    odd.name = "Odd";
    odd.internalType = 7;
    odd.internalIdentifier = 0xFFFFFFFFu;
    odd.value.scalar[0] = 4.0f;
    SubstanceInput negative;
    negative.name = "Negative";
    negative.internalType = kSubstanceInputInteger3;
    // Copying the output size brings a 9 into the second component, which the next two lines leave
    // alone. The result is -2.9, 9, 1e30.
    negative.value = SampleScriptInputs()[0].value;
    negative.value.scalar[0] = -2.9f;
    negative.value.scalar[2] = 1e30f;
    // Traced: -2.9 loses its fraction and gives -2, 9 stays, and 1e30 is beyond the int range and
    // is held at 2147483647. The second uid is 0 because negative sets no identifier.
    EXPECT_EQ(std::string(MakeMaterial({odd, negative})->GetPreset().c_str()),
              std::string(kHead) + Line("Odd", -1, 7, "") + Line("Negative", 0, 9, "-2,9,2147483647") + kTail);
}

TEST_F(ProceduralScriptTextTest, PresetAttributesSplitAtCommasAtTheFirstOccurrence)
{
    struct Case
    {
        const char* name;
        const char* line;
        std::vector<std::string> pieces;
    };
    // Empty pieces count at the front and in the middle but not at the end: ",,3" gives three
    // pieces and "1,2," gives two. A missing closing quote takes the rest of the line, so the text
    // after value=" may be just 7. A space before the equals sign means no match.
    const Case cases[] = {
        {"value", " <presetinput value=\"1,2,3\"/>", {"1", "2", "3"}},
        {"value", "value=\",,3\"", {"", "", "3"}},
        {"value", "value=\"1,2,\"", {"1", "2"}},
        {"value", "value=\"\"/>", {}},
        {"value", "value=\"", {}},
        {"value", "value=\"7", {"7"}},
        {"value", "value =\"7\"", {}},
        {"value", "novalue", {}},
        // The first occurrence decides, even inside another attribute's text.
        {"type", "identifier=\"subtype\" type=\"4\"", {}},
        {"type", "identifier=\"a\" type=\"4\"", {"4"}},
    };
    // The vector is reused across cases and starts with a leftover, so a call that finds nothing
    // must still empty it; the fourth case, for one, follows a result of two pieces.
    std::vector<std::string> pieces{"stale"};
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetPresetAttribute(pieces, c.name, c.line), int(c.pieces.size())) << c.line;
        EXPECT_EQ(pieces, c.pieces) << c.line;
    }

    // An empty line and the end of the text both return an empty string, so position is what tells
    // them apart. It moves past the newline on each line read and stops at the text size, here 8.
    size_t position = 0;
    const std::string text = "one\n\ntwo";
    EXPECT_EQ(GetPresetLine(text, position), "one");
    EXPECT_EQ(GetPresetLine(text, position), "");
    EXPECT_EQ(GetPresetLine(text, position), "two");
    EXPECT_EQ(position, text.size());
    EXPECT_EQ(GetPresetLine(text, position), "");
}

TEST_F(ProceduralScriptTextTest, PresetRoundTripsThroughAnotherMaterial)
{
    ProceduralMaterial* source = MakeMaterial(SampleScriptInputs());
    source->FindInput("Roughness")->value.scalar[0] = 0.25f;
    source->FindInput("Tint")->value.scalar[2] = 0.75f;
    source->FindInput("Mode")->value.scalar[0] = 4.0f;
    source->FindInput("$randomseed")->value.scalar[0] = 11.0f;
    source->FindInput("$outputsize")->value.scalar[0] = 10.0f;
    ProceduralMaterial* target = MakeMaterial(SampleScriptInputs());
    // The count is taken after construction because MakeMaterial may already have requested a
    // rebuild. The whole preset then adds one request, however many inputs it changes.
    const int pending = target->GetPendingCount();
    ASSERT_TRUE(target->SetPreset(source->GetPreset().c_str()));
    EXPECT_EQ(target->GetPendingCount(), pending + 1);
    EXPECT_EQ(target->GetFloat("Roughness"), 0.25f);
    EXPECT_EQ(target->FindInput("Tint")->value.scalar[2], 0.75f);
    // GetEnum answers an index into the input's enum values, not the stored value: the 4 set on
    // the source reads back as 2.
    EXPECT_EQ(target->GetEnum("Mode"), 2);
    EXPECT_EQ(target->FindInput("$randomseed")->value.scalar[0], 11.0f);
    EXPECT_EQ(target->FindInput("$randomseed")->flags & kSubstanceInputModified, uint32_t(kSubstanceInputModified));
    // The output size never comes from a preset.
    EXPECT_EQ(target->FindInput("$outputsize")->value.scalar[0], 9.0f);
}

TEST_F(ProceduralScriptTextTest, PresetLinesThatDoNotMatchAreSkipped)
{
    // The name ends in "type" to mislead the attribute search. In its preset line the first "type"
    // is the one inside the identifier and is followed by a quote instead of an equals sign, so no
    // type is found and the value stays 1.
    SubstanceInput subtype;
    subtype.name = "subtype";
    subtype.internalType = kSubstanceInputFloat;
    subtype.value.scalar[0] = 1.0f;
    std::vector<SubstanceInput> inputs = SampleScriptInputs();
    inputs.push_back(subtype);
    struct Case
    {
        const char* what;
        std::string text;
        // The return value of SetPreset tells whether the header was accepted, not whether an
        // input changed: "no input lines" returns true with Roughness still at 0.7.
        bool accepted;
        const char* input;
        float expected;
    };
    const std::string head = kHead;
    // A line applies whole or not at all: "0.1,0.2" for a single float leaves 0.7, and three
    // values for the four-component Tint leave its first component at 1. Text that is no number
    // still applies, as 0, and 4 is clamped to 1.
    const Case cases[] = {
        {"version 2.0 refused", "<sbspresets formatversion=\"2.0\" count=\"1\">\n" + Line("Roughness", 0, 0, "0.1"), false, "Roughness",
         0.7f},
        {"one value applied", head + Line("Roughness", 0, 0, "0.1") + kTail, true, "Roughness", 0.1f},
        {"two values for one component", head + Line("Roughness", 0, 0, "0.1,0.2") + kTail, true, "Roughness", 0.7f},
        {"type differs from the input's", head + Line("Roughness", 0, 4, "1") + kTail, true, "Roughness", 0.7f},
        {"unknown identifier", head + Line("Roughnes", 0, 0, "0.1") + kTail, true, "Roughness", 0.7f},
        {"identifier holding a later attribute's name", head + Line("subtype", 0, 0, "0.5") + kTail, true, "subtype", 1.0f},
        {"not a presetinput line", head + " <presetvalue identifier=\"Roughness\" type=\"0\" value=\"0.1\"/>\n" + kTail, true, "Roughness",
         0.7f},
        {"after the end of the preset", head + kTail + Line("Roughness", 0, 0, "0.1"), true, "Roughness", 0.7f},
        {"no input lines", head + kTail, true, "Roughness", 0.7f},
        {"a value that is no number reads as 0", head + Line("Roughness", 0, 0, "x") + kTail, true, "Roughness", 0.0f},
        {"the range still clamps", head + Line("Roughness", 0, 0, "4") + kTail, true, "Roughness", 1.0f},
        {"colour of four", head + Line("Tint", 0, 3, "0,0,0,0.5") + kTail, true, "Tint", 0.0f},
        {"colour of three", head + Line("Tint", 0, 3, "0,0,0") + kTail, true, "Tint", 1.0f},
        {"empty text", "", false, "Roughness", 0.7f},
    };
    for (const Case& c : cases)
    {
        // A new material per case keeps a value applied by one case from hiding the result of the
        // next.
        ProceduralMaterial* material = MakeMaterial(inputs);
        material->FindInput("Pattern")->value.texture = PPtr<Texture2D>(77);
        const int pending = material->GetPendingCount();
        EXPECT_EQ(material->SetPreset(c.text), c.accepted) << c.what;
        EXPECT_EQ(material->GetFloat(c.input), c.expected) << c.what;
        // An accepted preset requests one rebuild even if its lines were skipped; a refused one
        // requests none.
        EXPECT_EQ(material->GetPendingCount(), pending + (c.accepted ? 1 : 0)) << c.what;
    }

    // An image line is written empty and never read, whatever it carries.
    ProceduralMaterial* material = MakeMaterial(inputs);
    material->FindInput("Pattern")->value.texture = PPtr<Texture2D>(77);
    EXPECT_TRUE(material->SetPreset(head + Line("Pattern", 0, 5, "1") + kTail));
    // The type matches the input here, so it is the image type itself that keeps the line from
    // being applied: the reference stays 77 and the input is not marked as modified.
    EXPECT_EQ(material->FindInput("Pattern")->value.texture.GetInstanceID(), 77);
    EXPECT_EQ(material->FindInput("Pattern")->flags & kSubstanceInputModified, 0u);
}

TEST_F(ProceduralScriptTextTest, VisibilityExpressionsEvaluate)
{
    ProceduralMaterial* material = MakeMaterial(SampleScriptInputs());
    // The expressions are stored on Roughness and also read it as an operand, with the fixture's
    // value of 0.7. Only visibleIf changes in the loop, so the operand stays the same.
    SubstanceInput& roughness = *material->FindInput("Roughness");
    struct Case
    {
        const char* expression;
        bool visible;
        const char* error; // the logged error, or nullptr for none
    };
    // A minus after an operator is a prefix, so 1 - -2 is 3. Comparison results act as numbers,
    // which makes 1 < 2 == 1 true. An unknown input name reads as true without an error, so
    // negating it hides the property. Floats near 0.7 are about 0.00000006 apart: 0.70000001
    // rounds to the same float as 0.7, while 0.7000001 does not.
    const Case cases[] = {
        {"input.Roughness > 0.5 && input.Glossy", true, nullptr},
        {"input.Roughness > 0.75 && input.Glossy", false, nullptr},
        {"1 - -2 == 3", true, nullptr},
        {"1 - 2 == 3", false, nullptr},
        {"-input.Roughness < 0", true, nullptr},
        {"+1 == 1", true, nullptr},
        {"input[\"$outputsize\"].y == 9", true, nullptr},
        {"input[\"$outputsize\"].x == 8", false, nullptr},
        {"input.Missing", true, nullptr},
        {"!input.Missing", false, nullptr},
        {"input.Tint.z == 0.25 && input.Tint.w == 1", true, nullptr},
        {"input.Glossy == 1", true, nullptr},
        {"2 + 3 * 4 == 14", true, nullptr},
        {"(2 + 3) * 4 == 20", true, nullptr},
        {"[2 + 3] * 4 == 20", true, nullptr},
        {"1 < 2 == 1", true, nullptr},
        {"false || 1 > 2", false, nullptr},
        {"true && !false", true, nullptr},
        {"input.Roughness == 0.7", true, nullptr},
        {"input.Roughness == 0.70000001", true, nullptr},
        {"input.Roughness == 0.7000001", false, nullptr},
        {"6 / 4 != 1.5", false, nullptr},
        {"2 >= 2 && 2 <= 2", true, nullptr},
        {"  ", true, nullptr},
        {"(1 < 2", true, "unrecognized operand during RPN evaluation."},
        {"1 < 2)", true, "mismatched parentheses."},
        {"1 2", true, "too many operands left in the stack at the end of RPN evaluation."},
        {"1 <", true, "not enough operands during RPN evaluation."},
        {"!", true, "not enough operands during RPN evaluation."},
        // Nothing to evaluate: visible, without an error.
        {"()", true, nullptr},
        {"input.Roughness.w > 0", true, "component w does not exist for input Roughness."},
        {"input.Glossy.y", true, "component y does not exist for input Glossy."},
        {"input.Roughness > 0.5 ?", true, "unrecognized token at the end of the visibleIf expression: input.Roughness > 0.5 ?"},
        {"input.Glossy.q", true, "unrecognized token at the end of the visibleIf expression: input.Glossy.q"},
        {"input[\"Glossy\" == 1", true, "unrecognized token at the end of the visibleIf expression: input[\"Glossy\" == 1"},
    };
    for (const Case& c : cases)
    {
        roughness.visibleIf = c.expression;
        // A new capture per expression keeps errors from adding up, so the count of one below
        // belongs to this expression alone.
        LogCapture log;
        EXPECT_EQ(material->IsPropertyVisible("Roughness"), c.visible) << c.expression;
        const std::vector<std::string> errors = log.Messages(LogType_Error);
        if (c.error == nullptr)
            EXPECT_TRUE(errors.empty()) << c.expression << ": " << (errors.empty() ? "" : errors[0]);
        else
        {
            // The assertion stops the test before errors[0] would be read from an empty vector.
            ASSERT_EQ(errors.size(), 1u) << c.expression;
            EXPECT_EQ(errors[0], std::string("ProceduralInput VisibleIf evaluator error: ") + c.error) << c.expression;
        }
    }

    // The fixture's own expressions, and the names without one.
    EXPECT_TRUE(material->IsPropertyVisible("Mode"));
    EXPECT_TRUE(material->IsPropertyVisible("Pattern"));
    EXPECT_FALSE(material->IsPropertyVisible("Tint"));
    EXPECT_TRUE(material->IsPropertyVisible("Glossy"));
    EXPECT_TRUE(material->IsPropertyVisible("NoSuchInput"));
    // Glossy drives both expressions in opposite directions: at 1 Pattern shows and Tint is
    // hidden, at 0 they swap.
    material->FindInput("Glossy")->value.scalar[0] = 0.0f;
    EXPECT_TRUE(material->IsPropertyVisible("Tint"));
    EXPECT_FALSE(material->IsPropertyVisible("Pattern"));
}

TEST_F(ProceduralScriptTextTest, VisibilityTokensAndTheirOrder)
{
    ProceduralMaterial* material = MakeMaterial(SampleScriptInputs());
    // A prefix minus becomes negation; an input reference keeps its component.
    const std::deque<VisibleIfToken> rpn = VisibleIfToRPN("-input.Tint.y * (2 - 1)", *material);
    ASSERT_EQ(rpn.size(), 6u);
    EXPECT_EQ(rpn[0].kind, VisibleIfToken::kInput);
    EXPECT_EQ(rpn[0].code, VisibleIfToken::kComponentY);
    // The token points at the material's own input and holds no copy, so the tokens must not
    // outlive that input.
    EXPECT_EQ(rpn[0].input, material->FindInput("Tint"));
    EXPECT_EQ(rpn[1].code, VisibleIfToken::kNegate);
    EXPECT_EQ(rpn[2].number, 2.0f);
    EXPECT_EQ(rpn[3].number, 1.0f);
    EXPECT_EQ(rpn[4].code, VisibleIfToken::kSubtract);
    EXPECT_EQ(rpn[5].code, VisibleIfToken::kMultiply);
    // After a closing parenthesis a minus is a subtraction again.
    const std::deque<VisibleIfToken> after = VisibleIfToRPN("(1) -1", *material);
    // A prefix minus would also give three tokens here, so the size proves little; the code of the
    // last token is what separates subtraction from negation.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2].code, VisibleIfToken::kSubtract);
    // An unclosed parenthesis stays in the output; errors leave it empty.
    EXPECT_EQ(VisibleIfToRPN("(1", *material).back().code, VisibleIfToken::kOpen);
    LogCapture log;
    EXPECT_TRUE(VisibleIfToRPN("1 )", *material).empty());
    EXPECT_TRUE(VisibleIfToRPN("1 # 2", *material).empty());

    // Negation flips the sign bit: zero becomes negative zero.
    std::deque<VisibleIfToken> negate{VisibleIfToken::Float(0.0f), VisibleIfToken::Operator(VisibleIfToken::kNegate),
                                      VisibleIfToken::Float(0.0f), VisibleIfToken::Operator(VisibleIfToken::kLess)};
    // Negative zero compares equal to zero, so the less-than is false. As errors answer true, this
    // false also shows that the evaluation ran to its end.
    EXPECT_FALSE(EvaluateVisibleIfRPN(negate));

    // A name of 128 characters is cut at 127: the rest is no token.
    const std::string longName = "input." + std::string(128, 'a');
    size_t position = 0;
    VisibleIfToken token;
    // Starts as true so that the check after the first call proves that the call itself clears it.
    bool error = true;
    ASSERT_TRUE(NextVisibleIfToken(longName.c_str(), position, *material, token, error));
    EXPECT_FALSE(error);
    // The 127 letters that remain match no input, so the reference turns into a bool token, as
    // other unknown names do.
    EXPECT_EQ(token.kind, VisibleIfToken::kBool);
    // The text is 6 + 128 = 134 characters long and reading stops at 133. The one letter left over
    // is what makes the next call fail.
    EXPECT_EQ(position, longName.size() - 1);
    EXPECT_FALSE(NextVisibleIfToken(longName.c_str(), position, *material, token, error));
    EXPECT_TRUE(error);

    // Conversions of tokens that never reach the stack warn and answer true or 1.
    LogCapture warnings;
    VisibleIfToken input;
    input.kind = VisibleIfToken::kInput;
    EXPECT_TRUE(input.ToBool());
    EXPECT_EQ(VisibleIfToken::Operator(VisibleIfToken::kAdd).ToFloat(), 1.0f);
    VisibleIfToken unknown;
    // Sets a kind that the float conversion does not recognise, to reach its last fallback.
    unknown.kind = 9;
    EXPECT_EQ(unknown.ToFloat(), 1.0f);
    // The whole list is compared, so the three warnings must come in the order of the calls above,
    // with no others between them.
    EXPECT_EQ(warnings.Messages(LogType_Warning),
              (std::vector<std::string>{"ProceduralInput VisibleIf evaluator error: ProceduralInput token should have been converted to "
                                        "bool already.",
                                        "ProceduralInput VisibleIf evaluator error: converting an operator to a float is not supported.",
                                        "ProceduralInput VisibleIf evaluator error: unknown operator type during to-float conversion."}));
}
} // namespace
