#pragma once
// What the layer's linker and engine tests share: a linker run over the
// sample package, and an engine context whose callbacks record what they
// were called with, in order.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "External/Substance/Fixtures/SubstancePackageWriter.h"
#include "External/Substance/SubstanceEngine.h"
#include "External/Substance/SubstanceLinker.h"

struct SubstanceUIDEvent
{
    uint32_t kind, oldUID, newUID;
    bool operator==(const SubstanceUIDEvent&) const = default;
};

// Records of one test; the callbacks are plain functions, so they write here.
struct SubstanceCallbackLog
{
    std::vector<SubstanceUIDEvent> uids;
    std::vector<std::string> calls; // "9:3 8x8 f0", "10:3", "2:1", "3:<bytes>", "5:<bytes>", "6"
    bool failMalloc = false;
    uint32_t budgetOnReport = 0xffffffffu; // what the kind-3 callback sets, or leave as is
    SubstanceTexture answer{};             // what the kind-9 callback answers with, when it has a buffer
    SubstanceTexture* rewrite = nullptr;   // where it answers: the record set-input got, else the description
    std::vector<std::thread::id> threads;  // of every callback, in order
    SubstanceHandle* handle = nullptr;
};
SubstanceCallbackLog& CallbackLog();

// Links `package` (pushed `pushes` times) into a block; selected outputs by
// UID, none = every pushed output. The log's UID events are this link's.
std::vector<uint8_t> LinkSubstancePackage(const std::vector<uint8_t>& package, const std::vector<uint32_t>& selected = {}, int pushes = 1);

// A context with every callback installed.
SubstanceContext* MakeRecordingContext(void* userData = nullptr);
