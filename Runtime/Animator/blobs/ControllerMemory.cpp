/*
 * Builds, frees and copies the per-controller blobs sized by a ControllerConstant: persistent
 * memory, evaluation workspace and input. Each create call lays out arrays by the constant's state
 * machine and layer counts and stores those counts in the blob, so the matching destroy needs only
 * the blob and the same allocator. The clone functions instead pack the whole memory into one
 * contiguous run of bytes.
 */
#include "Runtime/Animator/blobs/ControllerMemory.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"


ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, BlobAllocator& allocator)
{
    ControllerMemory* memory = NewBlobBlock<ControllerMemory>(allocator, 1);
    memory->m_StateMachineCount = constant.m_StateMachineArray.size();
    memory->m_StateMachineMemory.Set(NewBlobBlock<OffsetPtr<StateMachineMemory>>(allocator, memory->m_StateMachineCount));
    memory->m_LayerCount = constant.m_LayerArray.size();
    float* weights = NewBlobBlock<float>(allocator, memory->m_LayerCount);
    memory->m_LayerWeights.Set(weights);
    // A controller without values still gets a value array, built from this empty constant, so
    // m_Values is set either way.
    ValueArrayConstant none;
    const ValueArrayConstant& values = constant.m_Values.IsNull() ? none : *constant.m_Values;
    ValueArray* array = CreateValueArray(values, allocator);
    // Defaults go in after the array exists; without them it keeps what CreateValueArray put
    // there.
    if (!constant.m_DefaultValues.IsNull())
        ValueArrayCopy(*constant.m_DefaultValues, *array);
    memory->m_Values.Set(array);
    for (UInt32 i = 0; i < memory->m_LayerCount; ++i)
        weights[i] = constant.m_LayerArray[i]->m_DefaultWeight;
    for (UInt32 i = 0; i < memory->m_StateMachineCount; ++i)
        memory->m_StateMachineMemory.Get()[i].Set(CreateStateMachineMemory(*constant.m_StateMachineArray[i], allocator));
    return memory;
}

// Frees from the inside out: the machine memories before the array that points to them, and the
// struct last because it holds the counts and pointers used here. A clone is a single block and
// must not be passed in.
void DestroyControllerMemory(ControllerMemory* memory, BlobAllocator& allocator)
{
    if (memory == nullptr)
        return;
    for (UInt32 i = 0; i < memory->m_StateMachineCount; ++i)
        DestroyStateMachineMemory(memory->m_StateMachineMemory.Get()[i].Get(), allocator);
    DestroyValueArray(memory->m_Values.Get(), allocator);
    FreeBlobBlock(allocator, memory->m_LayerWeights.Get());
    FreeBlobBlock(allocator, memory->m_StateMachineMemory.Get());
    FreeBlobBlock(allocator, memory);
}

ControllerMemory* CloneControllerMemory(const ControllerMemory& memory, RuntimeAllocator& allocator, size_t& size)
{
    SerializeByteArray packed;
    BlobWrite blob(packed, 0, kBuildNoTargetPlatform);
    blob.SetReduceCopy(false);
    // TransferRoot takes a non-const reference, hence the cast.
    blob.TransferRoot(const_cast<ControllerMemory&>(memory));
    size = packed.size();
    // The block belongs to the caller. Its size comes from the packed bytes, not from sizeof, as
    // the nested arrays are included.
    void* block = allocator.Allocate(size, 16);
    memcpy(block, packed.data(), size);
    return static_cast<ControllerMemory*>(block);
}

size_t CloneControllerMemoryInto(const ControllerMemory& memory, void* storage, size_t room)
{
    SerializeByteArray packed;
    BlobWrite blob(packed, 0, kBuildNoTargetPlatform);
    blob.SetReduceCopy(false);
    blob.TransferRoot(const_cast<ControllerMemory&>(memory));
    // Copies all or nothing. With 640 packed bytes and room for 512, storage stays untouched and
    // 640 is returned, so a caller detects failure by comparing the result with room; a null
    // storage just asks for the size.
    if (storage != nullptr && packed.size() <= room)
        memcpy(storage, packed.data(), packed.size());
    return packed.size();
}

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, BlobAllocator& allocator)
{
    ControllerWorkspace* workspace = NewBlobBlock<ControllerWorkspace>(allocator, 1);
    const UInt32 count = constant.m_StateMachineArray.size();
    workspace->m_StateMachineCount = count;
    workspace->m_StateMachineOutput = NewBlobBlock<StateMachineOutput*>(allocator, count);
    workspace->m_StateMachineWorkspace = NewBlobBlock<StateMachineWorkspace*>(allocator, count);
    // One weight array serves every state machine, so it takes the largest set count: 2, 5 and 3
    // give 5.
    UInt32 sets = 0;
    for (UInt32 i = 0; i < count; ++i)
        sets = std::max(sets, constant.m_StateMachineArray[i]->m_MotionSetCount);
    workspace->m_MotionSetCount = sets;
    workspace->m_MotionSetWeights = NewBlobBlock<float>(allocator, sets);
    // Bools and triggers share one index range, so the flag array must reach the highest index of
    // either, not their number. Bools at 0 and 3 with a trigger at 1 give 4 entries.
    UInt32 bools = 0;
    if (!constant.m_Values.IsNull())
        for (const ValueConstant& value : constant.m_Values->m_ValueArray)
            if (value.m_Type == kBoolType || value.m_Type == kTriggerType)
                bools = std::max(bools, value.m_Index + 1);
    workspace->m_ConsumedTriggerCount = bools;
    workspace->m_ConsumedTriggers = NewBlobBlock<UInt8>(allocator, bools);
    for (UInt32 i = 0; i < count; ++i)
    {
        const StateMachineConstant& machine = *constant.m_StateMachineArray[i];
        // Sized for the machine's largest blend tree, so one workspace can serve each of its
        // trees.
        const UInt32 nodes = GetLargestBlendTreeNodeCount(machine);
        workspace->m_StateMachineOutput[i] = CreateStateMachineOutput(allocator);
        StateMachineWorkspace* machineWorkspace = CreateStateMachineWorkspace(machine, nodes, allocator);
        machineWorkspace->valuesConstant = constant.m_Values.Get();
        // All machines point to the same flags, so a trigger marked through one is seen by the
        // others. They only borrow the array; the controller workspace owns it.
        machineWorkspace->consumedTriggers = workspace->m_ConsumedTriggers;
        machineWorkspace->consumedTriggerCount = bools;
        BindStateMachineTransitions(machine, constant.m_Values.Get(), *machineWorkspace, allocator);
        workspace->m_StateMachineWorkspace[i] = machineWorkspace;
    }
    return workspace;
}

void DestroyControllerWorkspace(ControllerWorkspace* workspace, BlobAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    // Machine workspaces go first, while the trigger flags they point to still exist; the flags
    // are then freed once below.
    for (UInt32 i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspace[i], allocator);
        DestroyStateMachineOutput(workspace->m_StateMachineOutput[i], allocator);
    }
    FreeBlobBlock(allocator, workspace->m_MotionSetWeights);
    FreeBlobBlock(allocator, workspace->m_ConsumedTriggers);
    FreeBlobBlock(allocator, workspace->m_StateMachineOutput);
    FreeBlobBlock(allocator, workspace->m_StateMachineWorkspace);
    FreeBlobBlock(allocator, workspace);
}

ControllerInput* CreateControllerInput(const ControllerConstant& constant, BlobAllocator& allocator)
{
    ControllerInput* input = NewBlobBlock<ControllerInput>(allocator, 1);
    // One goto slot per layer, not per state machine.
    input->m_LayerCount = constant.m_LayerArray.size();
    input->m_GotoStateInfo = NewBlobBlock<GotoStateInfo>(allocator, input->m_LayerCount);
    return input;
}

void DestroyControllerInput(ControllerInput* input, BlobAllocator& allocator)
{
    if (input == nullptr)
        return;
    // The array pointer lives in the input, so the array is freed first.
    FreeBlobBlock(allocator, input->m_GotoStateInfo);
    FreeBlobBlock(allocator, input);
}
