#include "Runtime/Animator/blobs/ControllerMemory.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Animator/Runtime/ValueArrayOperations.h"

namespace
{
template<class T>
T* NewBlock(BlobAllocator& allocator, UInt32 count)
{
    if (count == 0)
        return nullptr;
    T* first = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T) < 4 ? 4 : alignof(T)));
    for (UInt32 i = 0; i < count; ++i)
        new (first + i) T();
    return first;
}

void FreeBlock(BlobAllocator& allocator, void* p)
{
    if (p != nullptr)
        allocator.Deallocate(p);
}
} // namespace

ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, RuntimeAllocator& allocator)
{
    ControllerMemory* memory = NewBlock<ControllerMemory>(allocator, 1);
    memory->m_StateMachineCount = constant.m_StateMachineArray.size();
    memory->m_StateMachineMemory.Set(NewBlock<OffsetPtr<StateMachineMemory>>(allocator, memory->m_StateMachineCount));
    memory->m_LayerCount = constant.m_LayerArray.size();
    float* weights = NewBlock<float>(allocator, memory->m_LayerCount);
    memory->m_LayerWeights.Set(weights);
    ValueArrayConstant none;
    const ValueArrayConstant& values = constant.m_Values.IsNull() ? none : *constant.m_Values;
    ValueArray* array = CreateValueArray(values, allocator);
    if (!constant.m_DefaultValues.IsNull())
        ValueArrayCopy(*constant.m_DefaultValues, *array);
    memory->m_Values.Set(array);
    for (UInt32 i = 0; i < memory->m_LayerCount; ++i)
        weights[i] = constant.m_LayerArray[i]->m_DefaultWeight;
    for (UInt32 i = 0; i < memory->m_StateMachineCount; ++i)
        memory->m_StateMachineMemory.Get()[i].Set(CreateStateMachineMemory(*constant.m_StateMachineArray[i], allocator));
    return memory;
}

void DestroyControllerMemory(ControllerMemory* memory, RuntimeAllocator& allocator)
{
    if (memory == nullptr)
        return;
    for (UInt32 i = 0; i < memory->m_StateMachineCount; ++i)
        DestroyStateMachineMemory(memory->m_StateMachineMemory.Get()[i].Get(), allocator);
    DestroyValueArray(memory->m_Values.Get(), allocator);
    FreeBlock(allocator, memory->m_LayerWeights.Get());
    FreeBlock(allocator, memory->m_StateMachineMemory.Get());
    FreeBlock(allocator, memory);
}

ControllerMemory* CloneControllerMemory(const ControllerMemory& memory, RuntimeAllocator& allocator, size_t& size)
{
    SerializeByteArray packed;
    BlobWrite blob(packed, 0, kBuildNoTargetPlatform);
    blob.SetReduceCopy(false);
    blob.TransferRoot(const_cast<ControllerMemory&>(memory));
    size = packed.size();
    void* block = allocator.Allocate(size, 16);
    memcpy(block, packed.data(), size);
    return static_cast<ControllerMemory*>(block);
}

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, RuntimeAllocator& allocator)
{
    ControllerWorkspace* workspace = NewBlock<ControllerWorkspace>(allocator, 1);
    const UInt32 count = constant.m_StateMachineArray.size();
    workspace->m_StateMachineCount = count;
    workspace->m_StateMachineOutput = NewBlock<StateMachineOutput*>(allocator, count);
    workspace->m_StateMachineWorkspace = NewBlock<StateMachineWorkspace*>(allocator, count);
    UInt32 sets = 0;
    for (UInt32 i = 0; i < count; ++i)
        sets = std::max(sets, constant.m_StateMachineArray[i]->m_MotionSetCount);
    workspace->m_MotionSetCount = sets;
    workspace->m_MotionSetWeights = NewBlock<float>(allocator, sets);
    UInt32 bools = 0;
    if (!constant.m_Values.IsNull())
        for (const ValueConstant& value : constant.m_Values->m_ValueArray)
            if (value.m_Type == kBoolType || value.m_Type == kTriggerType)
                bools = std::max(bools, value.m_Index + 1);
    workspace->m_ConsumedTriggerCount = bools;
    workspace->m_ConsumedTriggers = NewBlock<UInt8>(allocator, bools);
    for (UInt32 i = 0; i < count; ++i)
    {
        const StateMachineConstant& machine = *constant.m_StateMachineArray[i];
        const UInt32 nodes = GetLargestBlendTreeNodeCount(machine);
        workspace->m_StateMachineOutput[i] = CreateStateMachineOutput(allocator);
        StateMachineWorkspace* machineWorkspace = CreateStateMachineWorkspace(machine, nodes, allocator);
        machineWorkspace->valuesConstant = constant.m_Values.Get();
        machineWorkspace->consumedTriggers = workspace->m_ConsumedTriggers;
        machineWorkspace->consumedTriggerCount = bools;
        workspace->m_StateMachineWorkspace[i] = machineWorkspace;
    }
    return workspace;
}

void DestroyControllerWorkspace(ControllerWorkspace* workspace, RuntimeAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (UInt32 i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspace[i], allocator);
        DestroyStateMachineOutput(workspace->m_StateMachineOutput[i], allocator);
    }
    FreeBlock(allocator, workspace->m_MotionSetWeights);
    FreeBlock(allocator, workspace->m_ConsumedTriggers);
    FreeBlock(allocator, workspace->m_StateMachineOutput);
    FreeBlock(allocator, workspace->m_StateMachineWorkspace);
    FreeBlock(allocator, workspace);
}

ControllerInput* CreateControllerInput(const ControllerConstant& constant, RuntimeAllocator& allocator)
{
    ControllerInput* input = NewBlock<ControllerInput>(allocator, 1);
    input->m_LayerCount = constant.m_LayerArray.size();
    input->m_GotoStateInfo = NewBlock<GotoStateInfo>(allocator, input->m_LayerCount);
    return input;
}

void DestroyControllerInput(ControllerInput* input, RuntimeAllocator& allocator)
{
    if (input == nullptr)
        return;
    FreeBlock(allocator, input->m_GotoStateInfo);
    FreeBlock(allocator, input);
}
