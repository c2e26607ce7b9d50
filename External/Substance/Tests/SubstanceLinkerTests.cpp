/*
 * Drives the linker through its C-style calls and judges each result by return code, by the UID
 * events its callback reported, and by reading the linked block back. The Linker fixture owns one
 * context and one handle; a test pushes package bytes, optionally creates outputs, fixes inputs or
 * selects outputs, and then links. Events land in the shared CallbackLog(), which the fixture
 * empties when it starts, so a test must build its Linker before it looks at the log. UIDs such as
 * 0x201 or 0x301 come from the sample package, and the expected lists depend on its order.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "External/Substance/SubstancePixels.h"
#include "External/Substance/Tests/SubstanceTestHelpers.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Compared with the captured log as a whole string, so a change of wording or punctuation in the
// notice has to be made here too.
const char kNotice[] =
    "Procedural materials: Substance packages are not supported by this player; procedural textures keep their baked data.";

// Ties the lifetime of a context and its handle to a test's scope. The checks in the constructor
// and destructor are EXPECT because gtest's ASSERT macros return from the function, which does not
// compile in either of them.
struct Linker
{
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* handle = nullptr;
    Linker()
    {
        // Has to come before any linker call: the log outlives a Linker, and tests that build one
        // per case would otherwise see the events of the case before.
        CallbackLog() = {};
        EXPECT_EQ(substanceLinkerContextInit(&context, 0x10001, 19), 0u);
        // The unary plus turns the captureless lambda into a plain function pointer, which can
        // then be cast to void*. A capture would break that conversion, which is why the events go
        // through CallbackLog() and not into a member.
        EXPECT_EQ(substanceLinkerContextSetCallback(context, kSubstanceLinkerCallbackUIDCollision,
                                                    reinterpret_cast<void*>(+[](uint32_t k, uint32_t o, uint32_t n) {
                                                        CallbackLog().uids.push_back({k, o, n});
                                                    })),
                  0u);
        EXPECT_EQ(substanceLinkerHandleInit(&handle, context), 0u);
    }
    ~Linker()
    {
        // A context refuses to go while a handle made from it lives, and the refusal must leave
        // both usable: the next two releases, handle first and context second, are expected to
        // succeed.
        EXPECT_EQ(substanceLinkerContextRelease(context), uint32_t(kSubstanceErrorHandlesAlive)) << "its handle is alive";
        EXPECT_EQ(substanceLinkerHandleRelease(handle), 0u);
        EXPECT_EQ(substanceLinkerContextRelease(context), 0u);
    }
    // Hands the code back unchecked, so a test can expect a refusal as well as a success.
    uint32_t Push(const std::vector<uint8_t>& bytes) { return substanceLinkerHandlePushAssemblyMemory(handle, bytes.data(), bytes.size()); }
    // Expects success, so a test that wants linking to fail calls substanceLinkerHandleLink
    // itself. The bytes are copied into a vector, so the result does not depend on the handle's
    // own buffer.
    std::vector<uint8_t> Link()
    {
        const uint8_t* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(substanceLinkerHandleLink(handle, &data, &size), 0u);
        return std::vector<uint8_t>(data, data + size);
    }
};

// Fills all four slots from one source UID. Both arrays are indexed by destination slot: channels
// {3, 0, 1, 2} puts source channel 3 into slot 0, and ab[0] then applies to that slot, not to
// source channel 0.
SubstanceLinkerArrangement Swizzle(uint32_t uid, const int channels[4], int useAB, const float ab[4][2])
{
    SubstanceLinkerArrangement arrangement{};
    for (int c = 0; c < 4; ++c)
        arrangement.channels[c] = {uid, channels[c], ab[c][0], ab[c][1]};
    arrangement.useAB = useAB;
    return arrangement;
}

// The pair {0, 1} passes a value through, while {1, 0} inverts it.
const float kKeep[4][2] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}};
} // namespace

TEST(SubstanceLinker, LinksEveryPushedOutputAndInputWhenNothingIsSelected)
{
    const std::vector<uint8_t> block = LinkSubstancePackage(WriteSubstancePackage(SampleSubstancePackage()));
    SubstanceLinkedData linked;
    ASSERT_TRUE(ReadSubstanceLinkedData(block.data(), block.size(), linked));
    std::vector<uint32_t> inputs, outputs;
    for (const SubstancePackageInput& input : linked.inputs)
        inputs.push_back(input.uid);
    for (const SubstanceLinkedOutput& output : linked.outputs)
        outputs.push_back(output.uid);
    // Package order is kept across graphs: the first graph's inputs come first, then 0x301 from
    // the second.
    EXPECT_EQ(inputs, (std::vector<uint32_t>{0x101, 0x102, 0x103, 0x104, 0x301}));
    EXPECT_EQ(outputs, (std::vector<uint32_t>{0x201, 0x202, 0x203, 0x401}));
    EXPECT_TRUE(CallbackLog().uids.empty()) << "one push renames nothing";
}

TEST(SubstanceLinker, ASecondPushGetsFreshUIDsReportedThroughKindFour)
{
    Linker linker;
    const std::vector<uint8_t> package = WriteSubstancePackage(SampleSubstancePackage());
    ASSERT_EQ(linker.Push(package), 0u);
    EXPECT_TRUE(CallbackLog().uids.empty());
    ASSERT_EQ(linker.Push(package), 0u);
    const std::vector<SubstanceUIDEvent>& events = CallbackLog().uids;
    // The first number is the event kind, 1 for an input and 0 for an output. Renaming goes graph
    // by graph, inputs before outputs, which is why input 0x301 comes after output 0x203.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{1, 0x101}, {1, 0x102}, {1, 0x103}, {1, 0x104}, {0, 0x201},
                                                                 {0, 0x202}, {0, 0x203}, {1, 0x301}, {0, 0x401}};
    ASSERT_EQ(events.size(), expected.size());
    std::set<uint32_t> fresh;
    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ(events[i].kind, expected[i].first) << i;
        EXPECT_EQ(events[i].oldUID, expected[i].second) << i;
        EXPECT_TRUE(fresh.insert(events[i].newUID).second) << "new UIDs are distinct";
        EXPECT_GE(events[i].newUID, 0x40000000u) << "and apart from the authored ones";
    }
    // The renamed copy links beside the first one.
    SubstanceLinkedData linked;
    const std::vector<uint8_t> block = linker.Link();
    ASSERT_TRUE(ReadSubstanceLinkedData(block.data(), block.size(), linked));
    // Both pushes count: 2 x 4 outputs and 2 x 5 inputs.
    EXPECT_EQ(linked.outputs.size(), 8u);
    EXPECT_EQ(linked.inputs.size(), 10u);
}

TEST(SubstanceLinker, ReArrangedOutputsLinkAloneInTheirFormat)
{
    // ARGB slots with the alpha inverted: the inversion goes with the destination slot.
    const int argb[4] = {3, 0, 1, 2};
    const float invertA[4][2] = {{1, 0}, {0, 1}, {0, 1}, {0, 1}};
    struct Case
    {
        uint32_t format;
        uint32_t code;
        uint8_t pixelFormat;
    };
    // Format 7, 0xB and 3 must be refused when the output is created, not later at link time.
    // Their pixelFormat of 0 is a filler that is not compared.
    const Case cases[] = {
        {kSubstanceLinkerFormatRGBA8, 0, kSubstancePixelRGBA8},
        {kSubstanceLinkerFormatDXT1, 0, kSubstancePixelDXT1},
        {kSubstanceLinkerFormatDXT5, 0, kSubstancePixelDXT5},
        {7, kSubstanceErrorUnsupportedFormat, 0},
        {0xB, kSubstanceErrorUnsupportedFormat, 0},
        {3, kSubstanceErrorUnsupportedFormat, 0},
    };
    const SubstancePackageOutput gradient = GradientSubstanceOutput(0x201, 8, 8);
    for (const Case& c : cases)
    {
        // A new Linker for each case keeps the created outputs and logged events of one format out
        // of the next.
        Linker linker;
        ASSERT_EQ(linker.Push(WriteSubstancePackage(SampleSubstancePackage())), 0u);
        const SubstanceLinkerArrangement arrangement = Swizzle(0x201, argb, 1, invertA);
        uint32_t uid = 0;
        ASSERT_EQ(substanceLinkerHandleCreateOutputEx(linker.handle, &uid, c.format, 1, kSubstanceLinkerCreateOutput, &arrangement), c.code)
            << c.format;
        // A refused creation must report no event, and there is no new output to select or link.
        if (c.code != 0)
        {
            EXPECT_TRUE(CallbackLog().uids.empty());
            continue;
        }
        // A created output is reported like a renaming, with its source as the old UID. The list
        // holds this one event because a single push renames nothing.
        EXPECT_EQ(CallbackLog().uids, (std::vector<SubstanceUIDEvent>{{kSubstanceLinkerUIDCreatedOutput, 0x201, uid}}));
        ASSERT_EQ(substanceLinkerHandleSelectOutputs(linker.handle, kSubstanceLinkerSelectOne, uid), 0u);
        const std::vector<uint8_t> block = linker.Link();
        SubstanceLinkedData linked;
        ASSERT_TRUE(ReadSubstanceLinkedData(block.data(), block.size(), linked));
        ASSERT_EQ(linked.outputs.size(), 1u);
        const SubstanceLinkedOutput& output = linked.outputs[0];
        EXPECT_EQ(output.uid, uid);
        EXPECT_EQ(output.pixelFormat, c.pixelFormat);
        EXPECT_EQ(output.mipmaps, 1);
        ASSERT_TRUE(output.hasPixels);
        // Pixel 9 = (1, 1): gradient (36, 36, 2, 254) -> A inverted into slot 0, then R, G, B.
        EXPECT_EQ(gradient.pixels[36], 36);
        // Byte 36 is (1 * 8 + 1) * 4. The same bytes are expected for the DXT formats, so the
        // linked block holds plain RGBA and pixelFormat just names the target; an 8 x 8 DXT1 level
        // would be 32 bytes long and end before byte 36.
        EXPECT_EQ(std::vector<uint8_t>(output.pixels.begin() + 36, output.pixels.begin() + 40), (std::vector<uint8_t>{1, 36, 36, 2}));
    }
}

TEST(SubstanceLinker, ReArrangementRefusesBadSources)
{
    Linker linker;
    ASSERT_EQ(linker.Push(WriteSubstancePackage(SampleSubstancePackage())), 0u);
    const int rgba[4] = {0, 1, 2, 3};
    uint32_t uid = 0;
    struct Case
    {
        const char* name;
        SubstanceLinkerArrangement arrangement;
        uint32_t mode;
        uint32_t code;
    };
    SubstanceLinkerArrangement mixedSizes = Swizzle(0x201, rgba, 0, kKeep);
    mixedSizes.channels[3].outputUID = 0x401; // 4 x 4 beside 8 x 8
    // Output 0x203 has no pixels to read, so this shows that channel numbers are checked even when
    // nothing would be copied.
    SubstanceLinkerArrangement badChannel = Swizzle(0x203, rgba, 0, kKeep);
    badChannel.channels[1].channel = -1;
    const Case cases[] = {
        {"unknown source", Swizzle(0x999, rgba, 0, kKeep), kSubstanceLinkerCreateOutput, kSubstanceErrorUnknownUID},
        {"sources of two sizes", mixedSizes, kSubstanceLinkerCreateOutput, kSubstanceErrorInvalidArgument},
        {"channel -1 of an output without pixels", badChannel, kSubstanceLinkerCreateOutput, kSubstanceErrorInvalidArgument},
        {"mode 1", Swizzle(0x201, rgba, 0, kKeep), 1, kSubstanceErrorInvalidArgument},
    };
    // Format 0 and mipmap count 0 are valid, as the successful call below shows, so each refusal
    // comes from the arrangement or the mode.
    for (const Case& c : cases)
        EXPECT_EQ(substanceLinkerHandleCreateOutputEx(linker.handle, &uid, 0, 0, c.mode, &c.arrangement), c.code) << c.name;

    // Re-arranging an output stored without pixels makes one without pixels.
    const SubstanceLinkerArrangement empty = Swizzle(0x203, rgba, 0, kKeep);
    ASSERT_EQ(substanceLinkerHandleCreateOutputEx(linker.handle, &uid, 0, 0, kSubstanceLinkerCreateOutput, &empty), 0u);
    EXPECT_EQ(substanceLinkerHandleSelectOutputs(linker.handle, kSubstanceLinkerSelectOne, uid), 0u);
    const std::vector<uint8_t> block = linker.Link();
    SubstanceLinkedData linked;
    ASSERT_TRUE(ReadSubstanceLinkedData(block.data(), block.size(), linked));
    ASSERT_EQ(linked.outputs.size(), 1u);
    EXPECT_FALSE(linked.outputs[0].hasPixels);
}

TEST(SubstanceLinker, ConstantsBakeInputsOutOfTheLinkedBlock)
{
    Linker linker;
    ASSERT_EQ(linker.Push(WriteSubstancePackage(SampleSubstancePackage())), 0u);
    const int32_t size[2] = {9, 9};
    const int32_t seed[1] = {42};
    struct Case
    {
        uint32_t uid;
        const int32_t* values;
        uint32_t count;
        uint32_t code;
    };
    // The number of values must fit the input's type: 0x101 takes two integers and 0x102 one. The
    // second 0x102 case runs after that input has already been fixed and must still report a type
    // mismatch.
    const Case cases[] = {
        {0x101, size, 2, 0},
        {0x102, seed, 1, 0},
        {0x102, size, 2, kSubstanceErrorTypeMismatch},
        {0x103, size, 2, kSubstanceErrorTypeMismatch}, // float4
        {0x104, seed, 1, kSubstanceErrorTypeMismatch}, // image
        {0x999, seed, 1, kSubstanceErrorUnknownUID},
    };
    for (const Case& c : cases)
        EXPECT_EQ(substanceLinkerHandleSetConstantValue(linker.handle, c.uid, c.values, c.count), c.code) << std::hex << c.uid;
    const std::vector<uint8_t> block = linker.Link();
    SubstanceLinkedData linked;
    ASSERT_TRUE(ReadSubstanceLinkedData(block.data(), block.size(), linked));
    std::vector<uint32_t> inputs;
    for (const SubstancePackageInput& input : linked.inputs)
        inputs.push_back(input.uid);
    // 0x101 and 0x102 are gone because they were fixed. 0x103 and 0x104 remain, so a refused call
    // leaves its input in place.
    EXPECT_EQ(inputs, (std::vector<uint32_t>{0x103, 0x104, 0x301}));
}

TEST(SubstanceLinker, SelectionKeepsOnlyWhatWasSelectedAndClearsWithModeTwo)
{
    Linker linker;
    ASSERT_EQ(linker.Push(WriteSubstancePackage(SampleSubstancePackage())), 0u);
    EXPECT_EQ(substanceLinkerHandleSelectOutputs(linker.handle, kSubstanceLinkerSelectOne, 0x401), 0u);
    EXPECT_EQ(substanceLinkerHandleSelectOutputs(linker.handle, kSubstanceLinkerSelectOne, 0x202), 0u);
    EXPECT_EQ(substanceLinkerHandleSelectOutputs(linker.handle, kSubstanceLinkerSelectOne, 0x401), 0u) << "twice is once";
    // Refused calls must not disturb the selection made so far, which the link below confirms with
    // exactly two outputs.
    EXPECT_EQ(substanceLinkerHandleSelectOutputs(linker.handle, kSubstanceLinkerSelectOne, 0x999), uint32_t(kSubstanceErrorUnknownUID));
    EXPECT_EQ(substanceLinkerHandleSelectOutputs(linker.handle, 3, 0x202), uint32_t(kSubstanceErrorInvalidArgument));
    SubstanceLinkedData linked;
    std::vector<uint8_t> block = linker.Link();
    ASSERT_TRUE(ReadSubstanceLinkedData(block.data(), block.size(), linked));
    ASSERT_EQ(linked.outputs.size(), 2u);
    // Outputs follow the order of selection, not of the package, where 0x202 comes before 0x401.
    EXPECT_EQ(linked.outputs[0].uid, 0x401u);
    EXPECT_EQ(linked.outputs[1].uid, 0x202u);

    EXPECT_EQ(substanceLinkerHandleSelectOutputs(linker.handle, kSubstanceLinkerSelectClear, 0), 0u);
    block = linker.Link();
    ASSERT_TRUE(ReadSubstanceLinkedData(block.data(), block.size(), linked));
    // An empty selection means all outputs, so clearing brings back 4 and not 0. The count also
    // shows that reading into a used SubstanceLinkedData replaces its contents, or it would be 2 +
    // 4 = 6.
    EXPECT_EQ(linked.outputs.size(), 4u);
}

TEST(SubstanceLinker, RefusesForeignBytesAtPushAndSaysSoOnce)
{
    // The notice is given once and that state outlives a test, so without this reset an earlier
    // refusal could leave the log empty here.
    ResetSubstancePackageNoticeForTests();
    LogCapture log;
    Linker linker;
    const std::vector<uint8_t> foreign = ForeignSubstancePackageBytes(3, 2048);
    EXPECT_EQ(linker.Push(foreign), uint32_t(kSubstanceErrorPackageRefused));
    EXPECT_EQ(linker.Push(ForeignSubstancePackageBytes(4, 16)), uint32_t(kSubstanceErrorPackageRefused));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{kNotice});
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Refused pushes leave nothing behind, so the handle acts as if it had never been given a
    // package.
    EXPECT_EQ(substanceLinkerHandleLink(linker.handle, &data, &size), uint32_t(kSubstanceErrorInvalidData)) << "nothing was pushed";

    // A good package after a refused one still links, and says nothing more.
    ASSERT_EQ(linker.Push(WriteSubstancePackage(SampleSubstancePackage())), 0u);
    EXPECT_EQ(substanceLinkerHandleLink(linker.handle, &data, &size), 0u);
    EXPECT_EQ(log.Messages().size(), 1u);
}
