/*
 * Drives the engine handle API from linked block to delivered pixels and checks return codes,
 * bytes and the exact sequence of callbacks. A test usually builds an Engine, sets inputs, selects
 * outputs, starts the handle, then takes the results or reads what the callbacks left in
 * CallbackLog(). That log is shared with the callbacks and also steers them: tests set its budget,
 * allocation failure and image answer before starting. Some tests attach a
 * ScriptedSubstanceEngine, which computes pixels or makes chosen calls fail; they declare it
 * before the Engine so that it outlives the handle.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "External/Substance/SubstancePixels.h"
#include "External/Substance/Tests/SubstanceTestHelpers.h"

namespace
{
// Outputs of the sample linked whole: 0x201 gradient, 0x202 solid, 0x203 no pixels, 0x401 solid; inputs
// 0 "$outputsize" int2, 1 "$randomseed" int, 2 "Tint" float4, 3 "Pattern" image, 4 "Roughness" float.
struct Engine
{
    // The fixture owns both; the handle must go first, because a context refuses release while a
    // handle on it is alive.
    SubstanceContext* context = nullptr;
    SubstanceHandle* handle = nullptr;
    explicit Engine(const std::vector<uint32_t>& selected = {})
    {
        // The block dies at the end of this constructor, while the handle goes on being used by
        // the test.
        const std::vector<uint8_t> block = LinkSubstancePackage(WriteSubstancePackage(SampleSubstancePackage()), selected);
        // The fixture's own address is the context's user data, which the first test reads back.
        context = MakeRecordingContext(this);
        EXPECT_EQ(substanceHandleInit(&handle, context, block.data(), block.size(), 0), 0u);
    }
    ~Engine()
    {
        // The script is a local of the test, so it is detached here, before the release calls and
        // before the script itself is destroyed.
        SetScriptedSubstanceEngine(nullptr);
        // A test that releases the handle itself sets it to null to skip this step.
        if (handle)
        {
            EXPECT_EQ(substanceHandleRelease(handle), 0u);
        }
        EXPECT_EQ(substanceContextRelease(context), 0u);
    }
    uint32_t Select(const std::vector<uint32_t>& uids, uint32_t mode = kSubstanceSelectReplace)
    {
        return substanceHandleSelectOutputs(handle, mode, uids.data(), uint32_t(uids.size()), 0);
    }
    // Takes one output away from the handle: the buffer then belongs to the caller, is copied and
    // is freed here, so a second Take of the same result fails. The buffer carries no length, so
    // the size is worked out from the texture's format, level 0 size and level count. A null
    // buffer gives an empty vector and leaves info alone.
    std::vector<uint8_t> Take(uint32_t uid, SubstanceTexture* info = nullptr)
    {
        SubstanceTexture texture{};
        EXPECT_EQ(substanceHandleGetOutputs(handle, kSubstanceGetOutputByUID, uid, 1, &texture), 0u);
        if (texture.buffer == nullptr)
            return {};
        const size_t size = SubstanceChainSize(texture.pixelFormat, texture.level0Width, texture.level0Height, texture.mipmapCount);
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(texture.buffer), static_cast<uint8_t*>(texture.buffer) + size);
        std::free(texture.buffer);
        // The copied record still holds the freed buffer's address, so callers may use its size
        // and format fields but not its buffer.
        if (info)
            *info = texture;
        return bytes;
    }
};
} // namespace

TEST(SubstanceEngine, ContextKeepsItsUserDataAndRefusesUnknownCallbackKinds)
{
    Engine engine;
    EXPECT_EQ(substanceContextGetUserData(engine.context), &engine);
    EXPECT_EQ(substanceHandleGetContext(engine.handle), engine.context);
    // None of these kinds appears in the callback logs below, which show 2, 3, 5, 6, 9 and 10.
    for (int kind : {0, 1, 4, 7, 8, 11})
        EXPECT_EQ(substanceContextSetCallback(engine.context, kind, nullptr), uint32_t(kSubstanceErrorInvalidArgument)) << kind;
    // The refused release must leave the context usable: the test goes on with it and the fixture
    // releases it again at the end.
    EXPECT_EQ(substanceContextRelease(engine.context), uint32_t(kSubstanceErrorHandlesAlive));

    SubstanceHandle* other = nullptr;
    const std::vector<uint8_t> package = WriteSubstancePackage(SampleSubstancePackage());
    // The two formats start with different magics. The failed init must not count as a living
    // handle either, or the context release in the fixture's destructor would report one.
    EXPECT_EQ(substanceHandleInit(&other, engine.context, package.data(), package.size(), 0), uint32_t(kSubstanceErrorInvalidData))
        << "package bytes are not linked data";
}

TEST(SubstanceEngine, DescribesInputsAndOutputsByIndexUntilItRefuses)
{
    Engine engine;
    // The expected order is the index order that the other tests rely on when they set inputs 2, 3
    // and 4 by number.
    const std::vector<std::pair<uint32_t, const char*>> inputs = {
        {0x101, "$outputsize"}, {0x102, "$randomseed"}, {0x103, "Tint"}, {0x104, "Pattern"}, {0x301, "Roughness"}};
    uint32_t index = 0;
    SubstanceInputDesc desc;
    while (substanceHandleGetInputDesc(engine.handle, index, &desc) == 0)
    {
        // Stops the test if a sixth input is described, before inputs is read past its end.
        ASSERT_LT(index, inputs.size());
        EXPECT_EQ(desc.inputId, inputs[index].first);
        EXPECT_STREQ(desc.identifier, inputs[index].second);
        ++index;
    }
    EXPECT_EQ(index, inputs.size());
    EXPECT_EQ(substanceHandleGetInputDesc(engine.handle, 5, &desc), uint32_t(kSubstanceErrorIndexOutOfRange));

    uint32_t count = 0;
    ASSERT_EQ(substanceHandleGetOutputCount(engine.handle, &count), 0u);
    ASSERT_EQ(count, 4u);
    SubstanceOutputDesc output;
    // Index 3 is the last of the four outputs, the 4 x 4 one with UID 0x401; its chain is 4, 2, 1.
    ASSERT_EQ(substanceHandleGetOutputDesc(engine.handle, 3, &output), 0u);
    EXPECT_EQ(output.outputId, 0x401u);
    EXPECT_EQ(output.level0Width, 4);
    EXPECT_EQ(output.mipmapCount, 3) << "0 levels asked: the full chain of 4 x 4";
    EXPECT_EQ(substanceHandleGetOutputDesc(engine.handle, 4, &output), uint32_t(kSubstanceErrorIndexOutOfRange));
}

TEST(SubstanceEngine, SetInputChecksIndexTypeAndMode)
{
    Engine engine;
    const float tint[4] = {1, 0.5f, 0, 1};
    const int32_t size[2] = {9, 9};
    const SubstanceTexture image{};
    struct Case
    {
        // index is a position in the linked inputs, not a UID; code is the expected return value,
        // with 0 for success.
        uint32_t mode, index, type;
        const void* value;
        uint32_t code;
    };
    // The accepted rows show when a null value is allowed: for an image, which it clears, and for
    // a hint, which carries no value. The same null for a float in value mode is an invalid
    // argument. Index 5 is one past the last input, and mode 1 is refused although the rest of its
    // row is valid.
    const Case cases[] = {
        {kSubstanceInputValue, 2, kSubstanceInputFloat4, tint, 0},
        {kSubstanceInputValue, 0, kSubstanceInputInteger2, size, 0},
        {kSubstanceInputValue, 3, kSubstanceInputImage, &image, 0},
        {kSubstanceInputValue, 3, kSubstanceInputImage, nullptr, 0}, // clears the image
        {kSubstanceInputHint, 4, kSubstanceInputFloat, nullptr, 0},
        {kSubstanceInputValue, 2, kSubstanceInputFloat3, tint, kSubstanceErrorTypeMismatch},
        {kSubstanceInputValue, 5, kSubstanceInputFloat, tint, kSubstanceErrorIndexOutOfRange},
        {kSubstanceInputValue, 4, kSubstanceInputFloat, nullptr, kSubstanceErrorInvalidArgument},
        {1, 4, kSubstanceInputFloat, tint, kSubstanceErrorInvalidArgument},
    };
    for (const Case& c : cases)
        EXPECT_EQ(substanceHandleSetInput(engine.handle, c.mode, c.index, c.type, c.value, 0), c.code) << c.index << " " << c.type;
}

TEST(SubstanceEngine, StartAsksForImagesThenDeliversEachSelectedOutputInOrder)
{
    Engine engine;
    std::vector<uint8_t> pattern(8 * 8 * 4, 7);
    // The record points into pattern, so both have to live until the start that hands the image
    // out.
    SubstanceTexture record{pattern.data(), 8, 8, kSubstancePixelRGBA8, 0, 0, 0};
    ASSERT_EQ(substanceHandleSetInput(engine.handle, kSubstanceInputValue, 3, kSubstanceInputImage, &record, 0), 0u);
    // Selected against index order on purpose: 0x401 is output 3 and 0x201 is output 0, so the log
    // tells selection order from index order.
    ASSERT_EQ(engine.Select({0x401, 0x201}), 0u);
    ASSERT_EQ(substanceHandleStart(engine.handle, 77), 0u);
    // The image input is asked for and given back (9, then 10) before any output. Each output then
    // makes one request for memory (5, with the bytes of its whole chain) and one delivery (2,
    // with its output index and the job value given to start). The 4 x 4 chain is 64 + 16 + 4 = 84
    // bytes, the 8 x 8 one 340.
    EXPECT_EQ(CallbackLog().calls, (std::vector<std::string>{"9:3 8x8 f0", "10:3", "5:" + std::to_string(64 + 16 + 4), "2:3 job 77",
                                                             "5:" + std::to_string(256 + 64 + 16 + 4), "2:0 job 77"}));
    SubstanceTexture info{};
    const std::vector<uint8_t> gradient = engine.Take(0x201, &info);
    EXPECT_EQ(info.mipmapCount, 4);
    EXPECT_EQ(info.pixelFormat, kSubstancePixelRGBA8);
    ASSERT_EQ(gradient.size(), size_t(256 + 64 + 16 + 4));
    const SubstancePackageOutput stored = GradientSubstanceOutput(0x201, 8, 8);
    // Level 0 is 8 x 8 x 4 = 256 bytes and must equal the stored pixels; level 1 follows directly
    // as 4 x 4 x 4 = 64 bytes, offsets 256 to 320.
    EXPECT_EQ(std::vector<uint8_t>(gradient.begin(), gradient.begin() + 256), stored.pixels);
    const std::vector<uint8_t> level1 = DownsampleSubstanceLevel(stored.pixels.data(), 8, 8);
    EXPECT_EQ(std::vector<uint8_t>(gradient.begin() + 256, gradient.begin() + 320), level1);

    SubstanceTexture again{};
    EXPECT_EQ(substanceHandleGetOutputs(engine.handle, kSubstanceGetOutputByUID, 0x201, 1, &again), uint32_t(kSubstanceErrorNotComputed))
        << "taken once";
    // The output not taken is freed at flush; start consumed the selection.
    CallbackLog().calls.clear();
    ASSERT_EQ(substanceHandleFlush(engine.handle), 0u);
    // One free, not two: 0x201 was taken and is no longer the handle's to free, while 0x401 still
    // is.
    EXPECT_EQ(CallbackLog().calls, std::vector<std::string>{"6"});
    CallbackLog().calls.clear();
    // Clearing the image first matters, since a set image would bring callbacks 9 and 10 and the
    // log would not be empty.
    ASSERT_EQ(substanceHandleSetInput(engine.handle, kSubstanceInputValue, 3, kSubstanceInputImage, nullptr, 0), 0u);
    ASSERT_EQ(substanceHandleStart(engine.handle, 0), 0u);
    EXPECT_TRUE(CallbackLog().calls.empty()) << "nothing selected, no image set";
}

TEST(SubstanceEngine, AnOutputWithoutStoredPixelsIsNotDeliveredAndStartSaysSo)
{
    Engine engine;
    // The output without pixels comes first, so the test also shows that it does not stop the one
    // after it.
    ASSERT_EQ(engine.Select({0x203, 0x202}), 0u);
    EXPECT_EQ(substanceHandleStart(engine.handle, 0), uint32_t(kSubstanceErrorNoStoredPixels));
    // No memory is requested for 0x203; the entries belong to 0x202, output index 1. Start still
    // returns the error although 0x202 was delivered.
    EXPECT_EQ(CallbackLog().calls, (std::vector<std::string>{"5:340", "2:1 job 0"}));
    SubstanceTexture texture{};
    // A UID the block knows but has no result for differs from one it does not know at all.
    EXPECT_EQ(substanceHandleGetOutputs(engine.handle, kSubstanceGetOutputByUID, 0x203, 1, &texture), uint32_t(kSubstanceErrorNotComputed));
    EXPECT_EQ(substanceHandleGetOutputs(engine.handle, kSubstanceGetOutputByUID, 0x999, 1, &texture), uint32_t(kSubstanceErrorUnknownUID));
    EXPECT_EQ(engine.Take(0x202).size(), 340u);
    EXPECT_EQ(engine.Select({0x999}), uint32_t(kSubstanceErrorUnknownUID));
    EXPECT_EQ(engine.Select({0x202}, 1), uint32_t(kSubstanceErrorInvalidArgument));
}

TEST(SubstanceEngine, OutputsArriveInTheirLinkedPixelFormat)
{
    // Link 0x202 (10, 20, 30, 40) re-arranged to DXT5, one level.
    SubstanceLinkerContext* linkerContext = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    ASSERT_EQ(substanceLinkerContextInit(&linkerContext, 0x10001, 19), 0u);
    ASSERT_EQ(substanceLinkerHandleInit(&linker, linkerContext), 0u);
    const std::vector<uint8_t> package = WriteSubstancePackage(SampleSubstancePackage());
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0u);
    SubstanceLinkerArrangement arrangement{};
    // Channel c is taken from channel c of 0x202, so the arrangement changes no pixel and the
    // result can be compared with the stored solid.
    for (int c = 0; c < 4; ++c)
        arrangement.channels[c] = {0x202, c, 0, 1};
    uint32_t uid = 0;
    // uid receives the identifier of the new output; selecting just that one keeps the sample's
    // own outputs out of the link.
    ASSERT_EQ(substanceLinkerHandleCreateOutputEx(linker, &uid, kSubstanceLinkerFormatDXT5, 1, kSubstanceLinkerCreateOutput, &arrangement),
              0u);
    ASSERT_EQ(substanceLinkerHandleSelectOutputs(linker, kSubstanceLinkerSelectOne, uid), 0u);
    const uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(substanceLinkerHandleLink(linker, &data, &size), 0u);
    SubstanceContext* context = MakeRecordingContext();
    SubstanceHandle* handle = nullptr;
    ASSERT_EQ(substanceHandleInit(&handle, context, data, size, 0), 0u);
    // The linker and its context go before the handle is started, so computing happens without
    // them.
    ASSERT_EQ(substanceLinkerHandleRelease(linker), 0u);
    ASSERT_EQ(substanceLinkerContextRelease(linkerContext), 0u);

    ASSERT_EQ(substanceHandleSelectOutputs(handle, kSubstanceSelectReplace, &uid, 1, 0), 0u);
    ASSERT_EQ(substanceHandleStart(handle, 0), 0u);
    SubstanceTexture texture{};
    ASSERT_EQ(substanceHandleGetOutputs(handle, kSubstanceGetOutputByUID, uid, 1, &texture), 0u);
    EXPECT_EQ(texture.pixelFormat, kSubstancePixelDXT5);
    EXPECT_EQ(texture.mipmapCount, 1);
    // 8 x 8 in DXT5 is four blocks of 16 bytes, and one level was asked for.
    std::vector<uint8_t> expected(64);
    const SubstancePackageOutput solid = SampleSubstancePackage().graphs[0].outputs[1];
    // Outputs[1] of the first graph is 0x202. Encoding it here with the same encoder makes the
    // comparison exact, byte for byte.
    ASSERT_TRUE(EncodeSubstanceLevel(solid.pixels.data(), 8, 8, kSubstancePixelDXT5, expected.data()));
    EXPECT_EQ(std::memcmp(texture.buffer, expected.data(), 64), 0);
    EXPECT_EQ(CallbackLog().calls.front(), "5:64");
    std::free(texture.buffer);
    ASSERT_EQ(substanceHandleRelease(handle), 0u);
    ASSERT_EQ(substanceContextRelease(context), 0u);
}

TEST(SubstanceEngine, BudgetReportsComeWhileTheSelectionNeedsMoreThanTheBudget)
{
    struct Case
    {
        const char* name;
        uint32_t budget;
        uint32_t raiseTo; // what the report sets; 0xffffffff = nothing
        // The report entries alone, in order; empty when the budget suffices.
        std::vector<std::string> reports;
    };
    // Output 0x202 needs 340 bytes, so 340 is enough and 339 is one short. A budget of 0 means no
    // limit. A report carries the bytes needed, and comes once even when the budget is left too
    // small; the output is delivered in that case too.
    const Case cases[] = {
        {"no limit", 0, 0xffffffffu, {}},
        {"enough", 340, 0xffffffffu, {}},
        {"short, raised to no limit", 339, 0, {"3:340"}},
        {"short, raised to enough", 16, 1000, {"3:340"}},
        {"short, left as it is", 1, 0xffffffffu, {"3:340"}},
    };
    for (const Case& c : cases)
    {
        // A new handle for each case keeps one case's budget from reaching the next.
        Engine engine;
        SubstanceHardResources resources{};
        // The slots have to be filled, because a slot byte of 0 is refused, as the end of this
        // test shows.
        std::fill(std::begin(resources.processors), std::end(resources.processors), kSubstanceProcessorIdle);
        resources.processors[0] = kSubstanceProcessorUse;
        resources.memoryBudget = c.budget;
        ASSERT_EQ(substanceHandleSetHardResources(engine.handle, &resources), 0u);
        CallbackLog().budgetOnReport = c.raiseTo;
        ASSERT_EQ(engine.Select({0x202}), 0u);
        ASSERT_EQ(substanceHandleStart(engine.handle, 0), 0u) << c.name;
        std::vector<std::string> reports;
        for (const std::string& call : CallbackLog().calls)
            if (call[0] == '3')
                reports.push_back(call);
        EXPECT_EQ(reports, c.reports) << c.name;
        EXPECT_EQ(engine.Take(0x202).size(), 340u) << c.name;
    }
    Engine engine;
    SubstanceHardResources resources{};
    std::fill(std::begin(resources.processors), std::end(resources.processors), kSubstanceProcessorUse);
    resources.processors[5] = 0;
    EXPECT_EQ(substanceHandleSetHardResources(engine.handle, &resources), uint32_t(kSubstanceErrorInvalidArgument)) << "slot byte 0";
    resources.processors[5] = kSubstanceProcessorIdle;
    resources.memoryBudget = 0x8000000;
    ASSERT_EQ(substanceHandleSetHardResources(engine.handle, &resources), 0u);
    SubstanceHardResources read{};
    ASSERT_EQ(substanceHandleGetHardResources(engine.handle, &read), 0u);
    // The slot bytes and the budget are nonzero while read starts zeroed, so a value the getter
    // failed to return would show here.
    EXPECT_EQ(std::memcmp(&read, &resources, sizeof(read)), 0);
}

TEST(SubstanceEngine, AFailedAllocationDeliversNothingForThatOutput)
{
    Engine engine;
    CallbackLog().failMalloc = true;
    ASSERT_EQ(engine.Select({0x202}), 0u);
    EXPECT_EQ(substanceHandleStart(engine.handle, 0), uint32_t(kSubstanceErrorOutOfMemory));
    // The request is made, but no delivery (2) follows it, and the output then counts as not
    // computed.
    EXPECT_EQ(CallbackLog().calls, std::vector<std::string>{"5:340"});
    SubstanceTexture texture{};
    EXPECT_EQ(substanceHandleGetOutputs(engine.handle, kSubstanceGetOutputByUID, 0x202, 1, &texture), uint32_t(kSubstanceErrorNotComputed));
}

TEST(SubstanceEngine, AScriptedEngineComputesOutputsFromTheInputsAndItsImages)
{
    ScriptedSubstanceEngine scripted;
    // The script asks for input 0x104 as a 2 x 1 image, and that size, not the size in the record,
    // appears in the request logged below as 9:3.
    scripted.imageRequests = {{0x104, 2, 1, kSubstancePixelL8}};
    scripted.computeOutput = [](uint32_t uid, int width, int height, const std::vector<SubstanceScriptInput>& inputs,
                                std::vector<uint8_t>& rgba) {
        if (uid == 0x401)
            return false;
        // The script's inputs follow the linked index order: 2 is Tint, 3 is Pattern.
        const SubstanceScriptInput& tint = inputs[2];
        const SubstanceScriptInput& pattern = inputs[3];
        // Reads the second of the two pixels, which is why the arrays below hold their telling
        // value at index 1; 0 stands for no image.
        const uint8_t grey = pattern.image ? static_cast<const uint8_t*>(pattern.image->buffer)[1] : 0;
        for (int p = 0; p < width * height; ++p)
        {
            for (int c = 0; c < 3; ++c)
                rgba[size_t(p) * 4 + size_t(c)] = uint8_t(tint.floats[c] * 255.0f);
            rgba[size_t(p) * 4 + 3] = grey;
        }
        return true;
    };
    Engine engine;
    SetScriptedSubstanceEngine(&scripted);
    const float tint[4] = {1.0f, 0.2f, 0.0f, 1.0f};
    ASSERT_EQ(substanceHandleSetInput(engine.handle, kSubstanceInputValue, 2, kSubstanceInputFloat4, tint, 0), 0u);
    uint8_t grey[2] = {5, 99};
    // An empty record is enough to make the engine ask for the image; the pixels come from the
    // answer.
    SubstanceTexture record{};
    ASSERT_EQ(substanceHandleSetInput(engine.handle, kSubstanceInputValue, 3, kSubstanceInputImage, &record, 0), 0u);
    CallbackLog().answer = {grey, 2, 1, kSubstancePixelL8, 0, 0, 0};
    ASSERT_EQ(engine.Select({0x202, 0x401}), 0u);
    EXPECT_EQ(substanceHandleStart(engine.handle, 0), uint32_t(kSubstanceErrorNoStoredPixels)) << "0x401 delivers nothing";
    EXPECT_EQ(CallbackLog().calls[0], "9:3 2x1 f12");
    const std::vector<uint8_t> out = engine.Take(0x202);
    ASSERT_GE(out.size(), 4u);
    // Tint 1.0, 0.2, 0.0 becomes 255, 51, 0, and alpha is the 99 read from the answered image.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), (std::vector<uint8_t>{255, 51, 0, 99}));

    // The next answer rewrites the record set-input was given, in place, over last time's pixels.
    record = {grey, 2, 1, kSubstancePixelL8, 0, 0, 0};
    uint8_t next[2] = {0, 42};
    CallbackLog().answer = {next, 2, 1, kSubstancePixelL8, 0, 0, 0};
    CallbackLog().rewrite = &record;
    ASSERT_EQ(engine.Select({0x202}), 0u);
    EXPECT_EQ(substanceHandleStart(engine.handle, 0), 0u);
    EXPECT_EQ(record.buffer, next);
    EXPECT_EQ(engine.Take(0x202)[3], 42);
    // An answer of the wrong size reaches the script as no image.
    CallbackLog().answer = {next, 1, 2, kSubstancePixelL8, 0, 0, 0};
    CallbackLog().rewrite = nullptr;
    ASSERT_EQ(engine.Select({0x202}), 0u);
    EXPECT_EQ(substanceHandleStart(engine.handle, 0), 0u);
    EXPECT_EQ(engine.Take(0x202)[3], 0);
    // The count includes the first start, which returned an error.
    EXPECT_EQ(scripted.CallCount(SubstanceCall::Start), 3);
}

TEST(SubstanceEngine, HintsLastUntilFlush)
{
    ScriptedSubstanceEngine scripted;
    // Gets one entry per computed output, and so one per start here, since each run selects a
    // single output.
    std::vector<std::vector<bool>> seen;
    scripted.computeOutput = [&](uint32_t, int, int, const std::vector<SubstanceScriptInput>& inputs, std::vector<uint8_t>&) {
        std::vector<bool> hinted;
        for (const SubstanceScriptInput& input : inputs)
            hinted.push_back(input.hinted);
        seen.push_back(hinted);
        return true;
    };
    Engine engine;
    SetScriptedSubstanceEngine(&scripted);
    ASSERT_EQ(substanceHandleSetInput(engine.handle, kSubstanceInputHint, 2, kSubstanceInputFloat4, nullptr, 0), 0u);
    ASSERT_EQ(substanceHandleSetInput(engine.handle, kSubstanceInputHint, 4, kSubstanceInputFloat, nullptr, 0), 0u);
    const float roughness = 0.25f;
    ASSERT_EQ(substanceHandleSetInput(engine.handle, kSubstanceInputValue, 4, kSubstanceInputFloat, &roughness, 0), 0u)
        << "a value keeps the hint";
    // Two runs without a flush between them show that start itself does not clear the hints.
    for (int run = 0; run < 2; ++run)
    {
        ASSERT_EQ(engine.Select({0x202}), 0u);
        ASSERT_EQ(substanceHandleStart(engine.handle, 0), 0u);
    }
    ASSERT_EQ(substanceHandleFlush(engine.handle), 0u);
    ASSERT_EQ(engine.Select({0x202}), 0u);
    ASSERT_EQ(substanceHandleStart(engine.handle, 0), 0u);
    // Hints were set on inputs 2 and 4; after the flush none of the five is left.
    const std::vector<bool> hinted = {false, false, true, false, true}, none(5, false);
    EXPECT_EQ(seen, (std::vector<std::vector<bool>>{hinted, hinted, none}));
}

TEST(SubstanceEngine, CallbacksRunOnTheThreadThatStarts)
{
    Engine engine;
    std::vector<uint8_t> pattern(8 * 8 * 4, 1);
    SubstanceTexture record{pattern.data(), 8, 8, kSubstancePixelRGBA8, 0, 0, 0};
    ASSERT_EQ(substanceHandleSetInput(engine.handle, kSubstanceInputValue, 3, kSubstanceInputImage, &record, 0), 0u);
    ASSERT_EQ(engine.Select({0x202, 0x401}), 0u);
    std::thread::id worker;
    std::thread thread([&] {
        worker = std::this_thread::get_id();
        EXPECT_EQ(substanceHandleStart(engine.handle, 0), 0u);
    });
    thread.join();
    // Checked before the loop, which would pass on an empty list. The worker is joined first, so
    // worker and the log are no longer being written.
    ASSERT_EQ(CallbackLog().threads.size(), 6u) << "9, 10, then 5 and 2 for each output";
    for (const std::thread::id& id : CallbackLog().threads)
        EXPECT_EQ(id, worker);
}

TEST(SubstanceEngine, AScriptedEngineFailsChosenCallsStaysBusyAndOverrunsBudgets)
{
    ScriptedSubstanceEngine scripted;
    // The first entry makes the second set-input call fail with 77, while the calls before and
    // after it succeed.
    scripted.failures = {{SubstanceCall::SetInput, 2, 77}, {SubstanceCall::GetOutputs, 0, 0}};
    scripted.busyStarts = 2;
    scripted.extraMemory = 1000;
    Engine engine;
    SetScriptedSubstanceEngine(&scripted);
    const float value = 0.5f;
    EXPECT_EQ(substanceHandleSetInput(engine.handle, kSubstanceInputValue, 4, kSubstanceInputFloat, &value, 0), 0u);
    EXPECT_EQ(substanceHandleSetInput(engine.handle, kSubstanceInputValue, 4, kSubstanceInputFloat, &value, 0), 77u) << "the second call";
    EXPECT_EQ(substanceHandleSetInput(engine.handle, kSubstanceInputValue, 4, kSubstanceInputFloat, &value, 0), 0u);

    SubstanceHardResources resources{};
    std::fill(std::begin(resources.processors), std::end(resources.processors), kSubstanceProcessorUse);
    // The output needs 340 bytes plus the scripted 1000, so 1340 exceeds 500 and brings one
    // report; the callback answers with 0, no limit.
    resources.memoryBudget = 500;
    ASSERT_EQ(substanceHandleSetHardResources(engine.handle, &resources), 0u);
    CallbackLog().budgetOnReport = 0;
    EXPECT_EQ(substanceHandleStart(engine.handle, 0), uint32_t(kSubstanceErrorBusy));
    EXPECT_EQ(substanceHandleStart(engine.handle, 0), uint32_t(kSubstanceErrorBusy));
    EXPECT_TRUE(CallbackLog().calls.empty()) << "a busy start does nothing";
    ASSERT_EQ(engine.Select({0x202}), 0u);
    EXPECT_EQ(substanceHandleStart(engine.handle, 0), 0u);
    EXPECT_EQ(CallbackLog().calls, (std::vector<std::string>{"3:1340", "5:340", "2:1 job 0"})) << "1000 bytes beyond the output's 340";
    SubstanceTexture texture{};
    // Calls the API directly because Take expects success. The failed call leaves the output with
    // the handle, which the release below has to free.
    EXPECT_EQ(substanceHandleGetOutputs(engine.handle, kSubstanceGetOutputByUID, 0x202, 1, &texture), uint32_t(kSubstanceErrorScripted))
        << "code 0 fails with the layer's scripted code";
    // Both busy starts are counted along with the one that ran.
    EXPECT_EQ(scripted.CallCount(SubstanceCall::Start), 3);
    CallbackLog().calls.clear();
    SetScriptedSubstanceEngine(nullptr);
    // Released by hand, with the log cleared first, so the free it causes can be seen; the null
    // handle then keeps the destructor from releasing it twice.
    ASSERT_EQ(substanceHandleRelease(engine.handle), 0u);
    engine.handle = nullptr;
    EXPECT_EQ(CallbackLog().calls, std::vector<std::string>{"6"}) << "release frees what was never taken";
}
