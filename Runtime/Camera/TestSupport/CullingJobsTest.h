#pragma once
// The culling tests' fixture over a job-queue size: -1 stands for no job
// queue, everything then running inline. The occlusion module a test set
// is taken down with it.
#include <gtest/gtest.h>

#include "Runtime/Camera/IUmbra.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"

class CullingJobsTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        if (GetParam() >= 0)
            CreateJobQueue(GetParam());
    }
    void TearDown() override
    {
        SetIUmbra(nullptr);
        if (GetParam() >= 0)
            DestroyJobQueue();
    }
};
