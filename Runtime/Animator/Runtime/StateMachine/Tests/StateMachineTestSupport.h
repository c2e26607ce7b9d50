/*
 * Builds everything that a call to EvaluateStateMachine needs and keeps it alive between steps.
 * Constants and parameter values come from a chained store, while memory, output, workspace and
 * nodes come from a counting allocator and are destroyed by hand. A test changes parameters,
 * speed, weights or the behaviour target directly, calls Step, and then reads the memory, the
 * output and the node tree.
 */
#pragma once
// One state machine with its records, nodes, parameters and clips, stepped
// like the controller steps it (triggers consumed by a step are reset after it).
#include <atomic>
#include <vector>

#include "Runtime/Animator/Fixtures/ControllerFixtures.h"
#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/StateMachine/StateMachine.h"

// Counts the blocks it hands out.
class CountingAllocator final : public BlobAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        // Frees are not counted, so the number only grows; an unchanged count means that no block
        // was requested in between.
        ++allocations;
        return m_Inner.Allocate(size, alignment);
    }
    void Deallocate(void* p) override { m_Inner.Deallocate(p); }
    std::atomic<int> allocations{0};

private:
    RuntimeAllocator m_Inner;
};

struct MachineHarness
{
    // Must stay the first member: the initializers below allocate from it in declaration order,
    // and it is destroyed last.
    ChainedBlobAllocator store;
    CountingAllocator allocator;
    const StateMachineConstant* constant = nullptr;
    ValueArrayConstant* valuesConstant = MakeFixtureControllerValues(store);
    ValueArray* values = MakeFixtureControllerDefaults(store);
    std::vector<ControllerClipEntry> clips;
    std::vector<float> motionSetWeights;
    std::vector<director::AnimationPlayable*> nodes;
    std::vector<UInt8> consumed;
    GotoStateInfo gotoInfo;
    StateMachineMemory* memory = nullptr;
    StateMachineOutput* output = nullptr;
    StateMachineWorkspace* workspace = nullptr;
    StateMachineBehaviourTarget* target = nullptr;
    float speed = 1;

    // Without a machine the locomotion fixture with one motion set is used. A machine passed in is
    // only pointed to, so its store must outlive the harness.
    explicit MachineHarness(const StateMachineConstant* machine = nullptr, float clipLength = 1.0f)
    {
        static int clipObject;
        for (int i = 0; i < 16; ++i)
        {
            ControllerClipEntry entry;
            entry.clip = &clipObject;
            entry.instanceID = 100 + i;
            entry.length = entry.muscleLength = clipLength;
            clips.push_back(entry);
        }
        constant = machine != nullptr ? machine : MakeFixtureLocomotionStateMachine(1, store);
        memory = CreateStateMachineMemory(*constant, allocator);
        output = CreateStateMachineOutput(allocator);
        workspace = CreateStateMachineWorkspace(*constant, GetLargestBlendTreeNodeCount(*constant), allocator);
        for (UInt32 i = 0; i < constant->m_MotionSetCount; ++i)
        {
            nodes.push_back(director::AnimationPlayable::Create<director::AnimationMixerPlayable>(allocator));
            motionSetWeights.push_back(i == 0 ? 1.0f : 0.0f);
        }
        // The output and the workspace borrow the vectors' storage, so `nodes` and `consumed` must
        // not be resized after this.
        output->motionSetNodes = nodes.data();
        output->motionSetCount = UInt32(nodes.size());
        consumed.assign(values->m_BoolValues.size(), 0);
        workspace->valuesConstant = valuesConstant;
        workspace->consumedTriggers = consumed.data();
        workspace->consumedTriggerCount = UInt32(consumed.size());
    }
    ~MachineHarness()
    {
        for (director::AnimationPlayable* node : nodes)
            DestroyStatePlayable(node, allocator);
        DestroyStateMachineWorkspace(workspace, allocator);
        DestroyStateMachineOutput(output, allocator);
        DestroyStateMachineMemory(memory, allocator);
    }
    MachineHarness(const MachineHarness&) = delete;
    MachineHarness& operator=(const MachineHarness&) = delete;

    // Rebuilt for each step, so changes to the public fields take effect on the next one.
    StateMachineInput Input(float dt, UInt32 mode)
    {
        StateMachineInput input;
        input.deltaTime = dt;
        input.clipTable = {clips.data(), UInt32(clips.size())};
        input.speed = speed;
        input.values = values;
        input.motionSetWeights = motionSetWeights.data();
        input.gotoInfo = &gotoInfo;
        input.evaluationMode = mode;
        input.behaviourTarget = target;
        input.allocator = &allocator;
        return input;
    }
    void Step(float dt, UInt32 mode = 2)
    {
        EvaluateStateMachine(*constant, Input(dt, mode), *output, *memory, *workspace);
        // Runs after the evaluation, so a trigger is still set while transitions are tested.
        ResetConsumedTriggers(*valuesConstant, *values, consumed.data(), UInt32(consumed.size()));
    }
    float& Float(UInt32 slot) { return values->m_FloatValues[slot]; }
    bool& Bool(UInt32 slot) { return values->m_BoolValues[slot]; }
    SInt32& Int(UInt32 slot) { return values->m_IntValues[slot]; }
};
