// The name registry: numbers of ordinary and built-in names, their texts, the
// queue of names registered before the registry exists, and the name hashes.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/TestSupport/ShaderTestSupport.h"

namespace
{
// Names are registered by text and the numbers they receive are checked, along with the way back
// from number or hash to name. Ordinary names count up from 0, while built-in names carry their
// kind in the top two bits and their device slot below. The registry is global and its numbers
// depend on the order of registration, so it is reset before and after each test. One test takes
// the registry down itself to register names ahead of start-up.
class PropertyNameTest : public ::testing::Test
{
protected:
    void SetUp() override { ShaderTest::ResetPropertyNames(); }
    void TearDown() override { ShaderTest::ResetPropertyNames(); }
};

// An unknown name is recorded as a failure without stopping the test, since a function that
// returns a value cannot use ASSERT.
int BuiltinVector(const char* name)
{
    int index = -1;
    EXPECT_TRUE(IsBuiltinVectorParam(name, index)) << name;
    return index;
}
} // namespace

TEST_F(PropertyNameTest, NamesTakeNumbersInOrderAndBuiltinsTakeTheirDeviceSlots)
{
    int matrix = -1, texture = -1;
    ASSERT_TRUE(IsBuiltinMatrixParam("velka_MatrixV", matrix));
    ASSERT_TRUE(IsBuiltinTexParam("white", texture));
    // The order of the rows matters, because an ordinary number is the count of different ordinary
    // names before it: "_Color" 0, "_color" 1, "_MainTex" 2 and "" 3. The top bits are 01 for a
    // vector, 10 for a matrix and 11 for a texture, so matrix and texture numbers are negative as
    // int32_t.
    const struct
    {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"_Color", 0},
        {"_color", 1}, // case matters
        {"_Time", static_cast<int32_t>(0x40000000u | static_cast<uint32_t>(BuiltinVector("_Time")))},
        {"velka_MatrixV", static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(matrix))},
        {"white", static_cast<int32_t>(0xC0000000u | static_cast<uint32_t>(texture))},
        {"glstate_light1_position", static_cast<int32_t>(0x40000000u | 9u)}, // an alias: the slot it names
        {"_MainTex", 2},                                                     // built-ins took no ordinary number
        {"_Color", 0},
        {"", 3},
    };
    for (const auto& c : cases)
    {
        Corvex::FastPropertyName name;
        name.Init(c.text);
        EXPECT_EQ(name.index, c.expected) << c.text;
        // Asking again must find the name and not add it, or the next ordinary row would get a
        // number one too high.
        EXPECT_EQ(Corvex::PropertyNameToIndex(c.text), c.expected) << c.text;
    }
}

TEST_F(PropertyNameTest, NumbersGiveTheirTextsAndTheKindBitsAreReadAfterMinusOne)
{
    Corvex::FastPropertyName color("_Color");
    Corvex::FastPropertyName time("_Time");
    Corvex::FastPropertyName white("white");
    Corvex::FastPropertyName unset;
    // Sets a raw number without registering a text, to reach values that no registered name has.
    const auto number = [](int32_t index) {
        Corvex::FastPropertyName n;
        n.index = index;
        return n;
    };
    // "_Color" is the one ordinary name here, so number 1 is already past the list. -1 has the
    // texture bits set, which is why it must be tested before the kind is read. 0x7FFFFFFF has the
    // vector bits, so it counts as built-in although its slot has no text.
    const struct
    {
        Corvex::FastPropertyName name;
        const char* text;
        bool builtin, vector, texture;
    } cases[] = {
        {color, "_Color", false, false, false},
        {time, "_Time", true, true, false},
        {white, "white", true, false, true},
        {unset, "<noninit>", false, false, false},
        {number(-1), "<noninit>", false, false, false},       // all bits set, yet no kind
        {number(1), "<noninit>", false, false, false},        // past the list
        {number(0x7FFFFFFF), "<noninit>", true, true, false}, // a vector number past the table
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ(c.name.GetName(), c.text) << c.name.index;
        EXPECT_EQ(c.name.IsBuiltin(), c.builtin) << c.name.index;
        EXPECT_EQ(c.name.IsBuiltinVector(), c.vector) << c.name.index;
        EXPECT_EQ(c.name.IsBuiltinTexture(), c.texture) << c.name.index;
    }
    // The batched form gives the same texts in order.
    Corvex::FastPropertyName names[std::size(cases)];
    const char* texts[std::size(cases)] = {};
    for (size_t i = 0; i < std::size(cases); ++i)
        names[i] = cases[i].name;
    Corvex::PropertyNamesToTexts(names, std::size(cases), texts);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_STREQ(texts[i], cases[i].text) << i;
}

TEST_F(PropertyNameTest, NamesQueuedBeforeTheRegistryTakeNumbersInQueueOrder)
{
    Corvex::CleanupPropertyNames();
    // Start-up writes the numbers back into these objects, so they have to stay alive and in place
    // until InitializePropertyNames has run.
    Corvex::FastPropertyName names[4];
    {
        // Temporaries: the queue keeps its own copies of the texts.
        const std::string texts[4] = {"_Queued" + std::string("B"), "_Time", "_Queued" + std::string("A"), "_QueuedB"};
        for (int i = 0; i < 4; ++i)
            names[i].Init(texts[i].c_str());
    }
    // The repeated "_QueuedB" is queued as well; duplicates are merged when numbers are given out.
    EXPECT_EQ(Corvex::GetDeferredPropertyNameCount(), 4);
    for (const Corvex::FastPropertyName& name : names)
        EXPECT_EQ(name.index, -1);
    // This look-up has no name object that could receive a number later, so -1 is its final
    // answer.
    EXPECT_EQ(Corvex::PropertyNameToIndex("_Other"), -1) << "a lookup before start-up queues nothing";
    EXPECT_EQ(Corvex::FindPropertyByNameHash(Corvex::PropertyNameHash("_QueuedA")), -1);

    Corvex::InitializePropertyNames();
    EXPECT_EQ(Corvex::GetDeferredPropertyNameCount(), 0);
    // In queue order "_QueuedB" takes 0, "_Time" takes its device slot and no ordinary number,
    // "_QueuedA" takes 1, and the second "_QueuedB" finds 0 again.
    EXPECT_EQ(names[0].index, 0);
    EXPECT_EQ(names[1].index, static_cast<int32_t>(0x40000000u | static_cast<uint32_t>(BuiltinVector("_Time"))));
    EXPECT_EQ(names[2].index, 1);
    EXPECT_EQ(names[3].index, 0);
    EXPECT_STREQ(names[0].GetName(), "_QueuedB");
    EXPECT_STREQ(names[2].GetName(), "_QueuedA");
    // Gets the next free number, 2, which confirms that the look-up before start-up left nothing
    // behind.
    EXPECT_EQ(Corvex::PropertyNameToIndex("_Other"), 2);
}

TEST_F(PropertyNameTest, HashesAreTheLow28BitsOfTheCrcAndTheLastNameInTextOrderWins)
{
    EXPECT_EQ(Corvex::PropertyNameHash("_MainTex"), 0x0D6A83C9);
    EXPECT_EQ(Corvex::PropertyNameHash("_Color"), 0x0DAF8B71);

    EXPECT_EQ(Corvex::FindPropertyByNameHash(0x0D6A83C9), -1) << "no name registered yet";
    const int mainTex = Corvex::PropertyNameToIndex("_MainTex");
    EXPECT_EQ(Corvex::FindPropertyByNameHash(0x0D6A83C9), mainTex);
    EXPECT_EQ(Corvex::FindPropertyByNameHash(0x0DAF8B71), -1);

    // "plumless" and "buckeroo" share their full CRC-32; in text order
    // "plumless" comes last.
    ASSERT_EQ(Corvex::PropertyNameHash("plumless"), Corvex::PropertyNameHash("buckeroo"));
    const int plumless = Corvex::PropertyNameToIndex("plumless");
    // Registered after "plumless", yet the look-up below gives "plumless", so the newest
    // registration does not win.
    const int buckeroo = Corvex::PropertyNameToIndex("buckeroo");
    ASSERT_NE(plumless, buckeroo);
    EXPECT_EQ(Corvex::FindPropertyByNameHash(Corvex::PropertyNameHash("buckeroo")), plumless);
}
