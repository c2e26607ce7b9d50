/*
 * Steps 64 harnesses that share one state machine constant on eight threads, then replays each
 * script on a fresh harness in the main thread and compares the two end states. The machine index
 * alone shapes a script, so the replay must match. A write to the shared constant, or state
 * leaking between machines, would show up as a difference.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "Runtime/Animator/Runtime/StateMachine/Tests/StateMachineTestSupport.h"

namespace
{
// A script of parameters that differs per machine, so machines sit in
// different states and transitions while they share one constant.
void RunScript(MachineHarness& h, int machine)
{
    for (int step = 0; step < 240; ++step)
    {
        // Speed rests for 30 steps and then runs for 60, shifted by the machine index: machine 5
        // already starts at step 25.
        h.Float(fixture::kSpeedSlot) = (step + machine) % 90 < 30 ? 0.0f : 0.6f;
        h.Float(fixture::kDirectionSlot) = float((step * 7 + machine) % 13) / 6.5f - 1.0f;
        if ((step + machine * 3) % 70 == 50)
            h.Bool(fixture::kJumpSlot) = true;
        h.Int(fixture::kModeSlot) = (step + machine) % 101 == 0 ? 3 : 0;
        h.Step(1.0f / 60.0f, step == 0 ? 1 : 2);
    }
}

std::vector<float> Result(const MachineHarness& h)
{
    const StateMachineMemory& m = *h.memory;
    return {float(m.m_CurrentStateIndex), float(m.m_NextStateIndex), float(m.m_InTransition),      m.m_CurrentStatePreviousTime,
            m.m_NextStatePreviousTime,    m.m_TransitionTime,        h.nodes[0]->GetInputWeight(0)};
}
} // namespace

TEST(StateMachineThreads, SixtyFourMachinesOnEightWorkers)
{
    constexpr int kMachines = 64;
    constexpr int kWorkers = 8;
    ChainedBlobAllocator store;
    const StateMachineConstant* shared = MakeFixtureLocomotionStateMachine(1, store);
    std::vector<std::unique_ptr<MachineHarness>> machines;
    for (int i = 0; i < kMachines; ++i)
        machines.push_back(std::make_unique<MachineHarness>(shared));
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&machines, w] {
            // Worker w takes w, w + 8, w + 16 and so on, so no harness is touched by two threads
            // and no lock is needed.
            for (int i = w; i < kMachines; i += kWorkers)
                RunScript(*machines[i], i);
        });
    for (std::thread& worker : workers)
        worker.join();

    for (int i = 0; i < kMachines; ++i)
    {
        MachineHarness alone(shared);
        RunScript(alone, i);
        // The floats are compared exactly, without tolerance.
        EXPECT_EQ(Result(*machines[i]), Result(alone)) << i;
    }
}
