#pragma once
// What changes while one animator or controller playable runs a controller
// constant: ControllerMemory (every state machine's memory, the layer
// weights, the parameter values, the first-evaluation stage; persists from
// frame to frame and is cloned by packing it into one block),
// ControllerWorkspace (scratch of one evaluation: per state machine its
// output and workspace, the motion-set weights and the consumed-trigger
// flags) and ControllerInput (speed and the per-layer state requests).
// The creating code owns each blob and destroys it with the same allocator;
// destroys accept null. Threading: one thread at a time per blob.
#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/StateMachine/StateMachine.h"

struct ControllerMemory
{
    ControllerMemory() = default;
    ControllerMemory(const ControllerMemory&) = delete;
    ControllerMemory& operator=(const ControllerMemory&) = delete;

    UInt32 m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    UInt32 m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    // 0 until the first step with time, 1 during it, 2 after.
    UInt32 m_FirstEval = 0;
    bool m_InPlayback = false;

    StateMachineMemory& StateMachine(UInt32 i) const { return *m_StateMachineMemory.Get()[i]; }

    static const char* GetTypeString() { return "ControllerMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferBasicData(m_StateMachineCount);
        transfer.TransferOffsetPtrArray(m_StateMachineMemory, m_StateMachineCount);
        transfer.TransferBasicData(m_LayerCount);
        transfer.TransferOffsetPtrArray(m_LayerWeights, m_LayerCount);
        transfer.TransferOffsetPtr(m_Values);
        transfer.TransferBasicData(m_FirstEval);
        transfer.TransferBasicData(m_InPlayback);
    }
};

struct ControllerWorkspace
{
    UInt32 m_StateMachineCount = 0;
    StateMachineOutput** m_StateMachineOutput = nullptr;
    StateMachineWorkspace** m_StateMachineWorkspace = nullptr;
    // One per motion set of the state machine with the most.
    UInt32 m_MotionSetCount = 0;
    float* m_MotionSetWeights = nullptr;
    // One per bool slot of the parameters (bools and triggers share them).
    UInt32 m_ConsumedTriggerCount = 0;
    UInt8* m_ConsumedTriggers = nullptr;
    bool m_FeetGoalsEnabled = false;
};

struct ControllerInput
{
    float m_Speed = 1.0f;
    UInt32 m_Reserved0 = 0;
    UInt32 m_Reserved1 = 0;
    UInt32 m_LayerCount = 0;
    // One pending state request per layer.
    GotoStateInfo* m_GotoStateInfo = nullptr;
};

ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, BlobAllocator& allocator);
void DestroyControllerMemory(ControllerMemory* memory, BlobAllocator& allocator);
// A self-contained copy in one block of allocator (free it with Deallocate); size is its byte size.
ControllerMemory* CloneControllerMemory(const ControllerMemory& memory, RuntimeAllocator& allocator, size_t& size);
// The same copy written into storage when it holds room bytes (16-aligned);
// answers the size the copy needs, whether or not it fit.
size_t CloneControllerMemoryInto(const ControllerMemory& memory, void* storage, size_t room);

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, BlobAllocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, BlobAllocator& allocator);

ControllerInput* CreateControllerInput(const ControllerConstant& constant, BlobAllocator& allocator);
void DestroyControllerInput(ControllerInput* input, BlobAllocator& allocator);
