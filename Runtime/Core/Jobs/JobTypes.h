#pragma once
// Value types shared by the job queue, the fence helpers and their callers.
// Plain values: copy them freely between threads.
#include <cstdint>

struct JobGroup;
struct CombinedFenceList;

using JobFunc = void (*)(void* userData);
using JobForEachFunc = void (*)(void* userData, unsigned index);
using JobCompletionFunc = void (*)(void* userData);

// Names one use of a job group: the group record and the state tag that the
// group carries once this use is complete. Records are recycled; an id of an
// earlier use reads as complete. The null id is complete.
struct JobGroupID
{
    JobGroup* group = nullptr;
    uint64_t tag = 0;

    bool IsNull() const { return group == nullptr; }
    friend bool operator==(const JobGroupID& a, const JobGroupID& b) { return a.group == b.group && a.tag == b.tag; }
};

// What a caller holds for work it has scheduled: the last group, or an open
// combined list while BeginCombinedFence … EndCombinedFence collects groups.
struct JobFence
{
    JobGroupID id;
    CombinedFenceList* combined = nullptr;

    bool IsEmpty() const { return id.IsNull() && combined == nullptr; }
};

// One entry of ScheduleDifferentJobs…: a function and its user data.
struct JobDescription
{
    JobFunc function;
    void* userData;
};
