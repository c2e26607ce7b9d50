#pragma once
// Ordered start-up and shut-down of engine globals. Static constructors only
// register (never allocate); the player's start-up runs every init sorted by
// order value, its shutdown every cleanup in reverse. Engine statics register
// under their row of the process-statics table, which gives the order value
// and breaks ties; entries outside the table follow the table's rows of their
// order value, in registration order. A row registered on first use, after
// start-up, is cleaned up before everything registered earlier. Registration happens during static
// construction; the run operations on the main thread.
// StaticInstanceHolder: a static that owns one object made at start-up (or
// by its owner's accessor on first use) and destroyed at shutdown.
#include <cstring>
#include <new>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Misc/ProcessStatics.h"

using InitAndCleanupFunc = void (*)(void* userData);

inline constexpr int kMaxInitAndCleanupEntries = 350;

// Appends an entry; either function may be null. The 351st registration ends
// the process with exit code -1.
void AddInitAndCleanupCallbacks(InitAndCleanupFunc init, InitAndCleanupFunc cleanup, int order, void* userData);
// The same under a row of the table, with the row's order value.
void AddInitAndCleanupCallbacks(ProcessStatic row, InitAndCleanupFunc init, InitAndCleanupFunc cleanup, void* userData);
void RunInitCallbacks();
void RunCleanupCallbacks();

// What the registry holds, in its current order; row is -1 outside the table.
struct InitAndCleanupEntryInfo
{
    int row;
    bool hasInit;
    bool hasCleanup;
};
int GetInitAndCleanupEntryCount();
InitAndCleanupEntryInfo GetInitAndCleanupEntryInfo(int index);

// Told of every init and cleanup just before it runs (null: nobody).
using InitAndCleanupObserver = void (*)(int row, bool init);
void SetInitAndCleanupObserver(InitAndCleanupObserver observer);

// The static form most globals use: `static InitAndCleanupRegistration s_Reg(init, cleanup, order);`
struct InitAndCleanupRegistration
{
    InitAndCleanupRegistration(InitAndCleanupFunc init, InitAndCleanupFunc cleanup, int order = 0, void* userData = nullptr)
    {
        AddInitAndCleanupCallbacks(init, cleanup, order, userData);
    }
    InitAndCleanupRegistration(ProcessStatic row, InitAndCleanupFunc init, InitAndCleanupFunc cleanup)
    {
        AddInitAndCleanupCallbacks(row, init, cleanup, nullptr);
    }
};

// One lazily made object of type T under the holder's label. Set-up (static
// construction) copies the names, cut to 31 characters, and registers Create
// (unless createAtInit is false) and Destroy with the given order. The
// names are recorded only; a non-empty area name asks for a root allocation.
// Create and Destroy run on the main thread; Create leaves instance null
// when the allocation fails, and owners test the pointer.
template<class T>
struct StaticInstanceHolder
{
    T* instance;
    MemLabelId label;
    int alignment;
    char areaName[32];
    char objectName[32];

    StaticInstanceHolder(MemLabelId inLabel, const char* area, const char* object, int order, bool createAtInit = true)
        : instance(nullptr), label(inLabel), alignment(16)
    {
        CopyName(areaName, area);
        CopyName(objectName, object);
        AddInitAndCleanupCallbacks(createAtInit ? &StaticInstanceHolder::Create : nullptr, &StaticInstanceHolder::Destroy, order, this);
    }
    // Under a row of the table: its order value, and Create at start-up
    // unless the row is a holder without init.
    StaticInstanceHolder(ProcessStatic row, MemLabelId inLabel, const char* area, const char* object)
        : instance(nullptr), label(inLabel), alignment(16)
    {
        CopyName(areaName, area);
        CopyName(objectName, object);
        const bool createAtInit = GetProcessStaticRow(row).form != ProcessStaticForm::HolderNoInit;
        AddInitAndCleanupCallbacks(row, createAtInit ? &StaticInstanceHolder::Create : nullptr, &StaticInstanceHolder::Destroy, this);
    }
    StaticInstanceHolder(const StaticInstanceHolder&) = delete;
    StaticInstanceHolder& operator=(const StaticInstanceHolder&) = delete;

    // The instance, made now when it does not exist yet.
    T* Get()
    {
        Create(this);
        return instance;
    }

    static void Create(void* userData)
    {
        StaticInstanceHolder& holder = *static_cast<StaticInstanceHolder*>(userData);
        if (holder.instance != nullptr)
            return;
        const bool root = holder.areaName[0] != 0;
        void* memory = operator new(sizeof(T), holder.label, root, holder.alignment, "", __LINE__);
        if (memory != nullptr)
            holder.instance = new (memory) T();
    }

    static void Destroy(void* userData)
    {
        StaticInstanceHolder& holder = *static_cast<StaticInstanceHolder*>(userData);
        if (holder.instance == nullptr)
            return;
        holder.instance->~T();
        free_alloc_internal(holder.instance, holder.label);
        holder.instance = nullptr;
    }

private:
    static void CopyName(char (&out)[32], const char* text)
    {
        std::memset(out, 0, sizeof(out));
        if (text != nullptr)
            std::strncpy(out, text, sizeof(out));
        out[sizeof(out) - 1] = 0;
    }
};
