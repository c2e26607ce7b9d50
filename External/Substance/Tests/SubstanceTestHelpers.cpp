/*
 * Gives the tests a linker run and an engine context whose C callbacks leave a trace in one shared
 * log. MakeRecordingContext resets that log and installs the callbacks; from then on the engine
 * callbacks append text entries through Record. The log also steers them: a test sets failMalloc,
 * budgetOnReport, answer or rewrite, and the matching callback acts on it. Set these after
 * MakeRecordingContext, as its reset wipes them.
 */
#include "External/Substance/Tests/SubstanceTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
// Both vectors grow together, so threads[i] is the thread that made calls[i].
void Record(std::string call)
{
    CallbackLog().calls.push_back(std::move(call));
    CallbackLog().threads.push_back(std::this_thread::get_id());
}

// Goes to uids alone, so link events never mix with the engine entries in calls.
void OnUID(uint32_t kind, uint32_t oldUID, uint32_t newUID) { CallbackLog().uids.push_back({kind, oldUID, newUID}); }

void OnOutput(SubstanceHandle*, uint32_t index, size_t job) { Record("2:" + std::to_string(index) + " job " + std::to_string(job)); }

// Logs the report first. Unless budgetOnReport is 0xffffffff, it reads the current resources and
// changes just memoryBudget, so the other limits go back as they were.
void OnBudget(SubstanceHandle* handle, size_t bytes)
{
    SubstanceCallbackLog& log = CallbackLog();
    Record("3:" + std::to_string(bytes));
    if (log.budgetOnReport != 0xffffffffu)
    {
        SubstanceHardResources resources{};
        substanceHandleGetHardResources(handle, &resources);
        resources.memoryBudget = log.budgetOnReport;
        substanceHandleSetHardResources(handle, &resources);
    }
}

// The request is logged before the failure switch is read, so a refused allocation shows up in
// calls too.
void* OnMalloc(size_t bytes, size_t)
{
    Record("5:" + std::to_string(bytes));
    return CallbackLog().failMalloc ? nullptr : std::malloc(bytes);
}

void OnFree(void* p)
{
    Record("6");
    std::free(p);
}

void OnImageLock(SubstanceHandle*, uint32_t index, SubstanceTextureInputDesc* desc)
{
    // The entry is written before the answer, so it shows the description as it came in.
    SubstanceCallbackLog& log = CallbackLog();
    Record("9:" + std::to_string(index) + " " + std::to_string(desc->width) + "x" + std::to_string(desc->height) + " f" +
           std::to_string(desc->pixelFormat));
    if (log.answer.buffer)
        *(log.rewrite ? log.rewrite : &desc->texture) = log.answer;
}

void OnImageUnlock(SubstanceHandle*, uint32_t index, SubstanceTextureInputDesc*) { Record("10:" + std::to_string(index)); }
} // namespace

SubstanceCallbackLog& CallbackLog()
{
    static SubstanceCallbackLog log;
    return log;
}

std::vector<uint8_t> LinkSubstancePackage(const std::vector<uint8_t>& package, const std::vector<uint32_t>& selected, int pushes)
{
    CallbackLog().uids.clear();
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* handle = nullptr;
    EXPECT_EQ(substanceLinkerContextInit(&context, 0x10001, 19), 0u);
    EXPECT_EQ(substanceLinkerContextSetCallback(context, kSubstanceLinkerCallbackUIDCollision, reinterpret_cast<void*>(&OnUID)), 0u);
    EXPECT_EQ(substanceLinkerHandleInit(&handle, context), 0u);
    for (int p = 0; p < pushes; ++p)
        EXPECT_EQ(substanceLinkerHandlePushAssemblyMemory(handle, package.data(), package.size()), 0u);
    for (uint32_t uid : selected)
        EXPECT_EQ(substanceLinkerHandleSelectOutputs(handle, kSubstanceLinkerSelectOne, uid), 0u);
    const uint8_t* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(substanceLinkerHandleLink(handle, &data, &size), 0u);
    // Copied before the handle is released, so the returned block does not depend on the linker's
    // memory.
    std::vector<uint8_t> block(data, data + size);
    EXPECT_EQ(substanceLinkerHandleRelease(handle), 0u);
    EXPECT_EQ(substanceLinkerContextRelease(context), 0u);
    return block;
}

SubstanceContext* MakeRecordingContext(void* userData)
{
    // Reset comes before the context exists, so calls made while callbacks are being installed
    // stay in the log.
    CallbackLog() = {};
    SubstanceContext* context = nullptr;
    EXPECT_EQ(substanceContextInit(&context, userData, 0x10004), 0u);
    const std::pair<int, void*> callbacks[] = {
        {kSubstanceCallbackOutputCompleted, reinterpret_cast<void*>(&OnOutput)},
        {kSubstanceCallbackBudgetExceeded, reinterpret_cast<void*>(&OnBudget)},
        {kSubstanceCallbackMalloc, reinterpret_cast<void*>(&OnMalloc)},
        {kSubstanceCallbackFree, reinterpret_cast<void*>(&OnFree)},
        {kSubstanceCallbackInputImageLock, reinterpret_cast<void*>(&OnImageLock)},
        {kSubstanceCallbackInputImageUnlock, reinterpret_cast<void*>(&OnImageUnlock)},
    };
    for (const auto& [kind, function] : callbacks)
        EXPECT_EQ(substanceContextSetCallback(context, kind, function), 0u);
    return context;
}
