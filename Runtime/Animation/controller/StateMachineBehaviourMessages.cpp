/*
 * Delivers state machine messages to script behaviours, from the words that evaluation left in the
 * playable's workspace down to single script calls. The pass over a playable picks the states and
 * message of each layer and sends them as state messages; these, like the sub-state machine
 * messages, end in one shared loop that finds the behaviours by path hash and layer and invokes
 * their methods. Since any script call may rebind the playable, both the pass and the loop fetch
 * its data again after a call instead of keeping references.
 */
#include "Runtime/Animation/controller/StateMachineBehaviourMessages.h"

#include "Runtime/Animation/controller/AnimatorControllerPlayable.h"
#include "Runtime/Animator/blobs/ControllerMemory.h"
#include "Runtime/Animator/controller/ControllerConstant.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
// Filled by the two senders for one send. The state record is borrowed from the caller and set
// only for state messages; the path hash is set only for sub-state machine messages.
struct MessageArguments
{
    MonoObject* owner = nullptr;
    const AnimatorStateInfo* stateInfo = nullptr;
    UInt32 pathHash = 0;
    int layerIndex = 0;
};

// Expects exactly one identifier. A combination such as kOnStateExit and kOnStateUpdate, 2 + 4 =
// 6, matches no case and gives -1.
int MethodIndexOf(int message)
{
    switch (message)
    {
    case kOnStateEnter: return kStateEnter;
    case kOnStateExit: return kStateExit;
    case kOnStateUpdate: return kStateUpdate;
    case kOnStateMove: return kStateMove;
    case kOnStateIK: return kStateIK;
    case kOnStateMachineEnter: return kStateMachineEnter;
    case kOnStateMachineExit: return kStateMachineExit;
    default: return -1;
    }
}

// Restores the caller's setting, so nested sends keep it disabled.
class ImmediateDestructionDisabled
{
public:
    // A nested send saves true and puts true back; only the outermost one returns to the setting
    // from before the messages.
    ImmediateDestructionDisabled() : m_Was(GetDisableImmediateDestruction()) { SetDisableImmediateDestruction(true); }
    ~ImmediateDestructionDisabled() { SetDisableImmediateDestruction(m_Was); }
    ImmediateDestructionDisabled(const ImmediateDestructionDisabled&) = delete;
    ImmediateDestructionDisabled& operator=(const ImmediateDestructionDisabled&) = delete;

private:
    bool m_Was;
};

bool SendBehaviourMessage(const StateMachineBehaviourContext& context, const StateKey& key, const MessageArguments& arguments, int message,
                          bool isStateMessage)
{
    AnimatorControllerPlayable* playable = context.playable;
    if (playable == nullptr)
        return false;
    const StateMachineBehaviourVectorDescription* description = playable->GetBehaviourDescription();
    if (description == nullptr)
        return false;
    // Looked up once, before any script runs. A range of (3, 2) visits entries 3 and 4; (0, 0)
    // skips the loop and the send answers false.
    const StateRange range = FindBehaviourRange(*description, key);
    bool result = false;
    for (UInt32 k = range.m_StartIndex; k < range.m_StartIndex + range.m_Count; ++k)
    {
        // A behaviour may have rebound or dropped the controller (and with
        // it the description and the instance list): ask before every one.
        if (!playable->IsValid())
            break;
        description = playable->GetBehaviourDescription();
        if (description == nullptr || k >= description->m_StateMachineBehaviourIndices.size())
            break;
        // Two steps lead to a behaviour: the range selects entries of the index list, and each
        // entry is a position in the playable's instance list. If entry 3 holds 7, instance 7 is
        // called.
        const UInt32 c = description->m_StateMachineBehaviourIndices[k];
        const std::vector<int>& instances = playable->GetBehaviourInstances();
        if (c >= instances.size())
            continue;
        // Instances are kept as IDs, so a destroyed behaviour resolves to null here. One without a
        // managed object or class has nothing to invoke and is skipped as well.
        MonoBehaviour* behaviour = PPtr<MonoBehaviour>(instances[c]);
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr || behaviour->GetClass() == nullptr)
            continue;
        const int ownerID = context.owner != nullptr ? context.owner->GetInstanceID() : 0;
        const int index = MethodIndexOf(message);
        // An unknown message warns once for each live behaviour in the range, against the owner,
        // and does not count as a success.
        if (index < 0)
        {
            WarningStringObject(Format("Unknow Message ID: %x", unsigned(message)).c_str(), ownerID);
            continue;
        }
        ScriptingMethodMono method = behaviour->GetMethod(index);
        if (method.IsNull())
            continue;
        ScriptingInvocation invocation(method);
        invocation.object = behaviour->GetInstance();
        invocation.objectInstanceIDContextForException = behaviour->GetInstanceID();
        // Arguments are positional, so the order of the Add calls has to match the script method's
        // parameters: owner first, then the state record or hash.
        invocation.AddObject(arguments.owner);
        if (isStateMessage)
        {
            // The record goes by value; the invocation copies it before the call.
            AnimatorStateInfo info = *arguments.stateInfo;
            invocation.AddStruct(&info);
            invocation.AddInt(arguments.layerIndex);
            // The parameter count tells the two accepted forms apart: owner, record and layer make
            // three, and a fourth takes the playable. The number of arguments added must equal the
            // method's count.
            if (scripting_method_get_param_count(method) == 4)
                invocation.AddObject(playable->GetManagedObject());
            MonoObject* thrown = nullptr;
            {
                // The inner scope restores the destruction setting as soon as the script returns,
                // before the next behaviour is looked up.
                ImmediateDestructionDisabled deferred;
                invocation.Invoke(&thrown);
            }
            result |= thrown == nullptr;
        }
        else
        {
            // The layer is not passed to the script here; it only took part in the key that found
            // the behaviours. The forms are therefore owner and hash, or these two plus the
            // playable.
            invocation.AddInt(int(arguments.pathHash));
            if (scripting_method_get_param_count(method) == 3)
                invocation.AddObject(playable->GetManagedObject());
            MonoObject* thrown = nullptr;
            {
                ImmediateDestructionDisabled deferred;
                invocation.Invoke(&thrown);
            }
            result |= thrown == nullptr;
        }
    }
    return result;
}
} // namespace

StateRange FindBehaviourRange(const StateMachineBehaviourVectorDescription& description, const StateKey& key)
{
    return description.Find(key);
}

bool SendStateMessage(const StateMachineBehaviourContext& context, const AnimatorStateInfo& stateInfo, int layerIndex, int message)
{
    MessageArguments arguments;
    arguments.owner = Scripting::ScriptingWrapperFor(context.owner);
    arguments.stateInfo = &stateInfo;
    arguments.layerIndex = layerIndex;
    // The layer is part of the key, so the same state path on two layers can have different
    // behaviours.
    return SendBehaviourMessage(context, StateKey{UInt32(stateInfo.fullPathHash), layerIndex}, arguments, message, true);
}

bool SendStateMachineMessage(const StateMachineBehaviourContext& context, UInt32 pathHash, int layerIndex, int message)
{
    MessageArguments arguments;
    arguments.owner = Scripting::ScriptingWrapperFor(context.owner);
    arguments.pathHash = pathHash;
    arguments.layerIndex = layerIndex;
    return SendBehaviourMessage(context, StateKey{pathHash, layerIndex}, arguments, message, false);
}

bool SendControllerBehaviourMessages(AnimatorControllerPlayable& playable, int mask, bool (*ownerInitialized)(const void* owner),
                                     const void* owner)
{
    const ControllerMemory* memory = playable.GetControllerMemory();
    if (playable.GetControllerConstant() == nullptr || !playable.HasBehaviourInstances() || memory == nullptr || memory->m_FirstEval == 0)
        return false;
    // Tells a rebind even when the playable is initialized again afterwards: with 7 noted here and
    // 8 found later, the pass ends, because its indices belong to the old binding.
    const UInt32 generation = playable.GetBindGeneration();
    auto stillRunning = [&] {
        // The owner is asked first, and a false answer ends the test before the playable is
        // touched.
        return (ownerInitialized == nullptr || ownerInitialized(owner)) && playable.IsInitialized() &&
               playable.GetBindGeneration() == generation;
    };
    bool result = false;
    // Counts are read again on every step: a behaviour may change what the
    // playable holds, which the generation then tells.
    for (UInt32 i = 0; stillRunning() && i < playable.GetControllerConstant()->m_StateMachineArray.size(); ++i)
        for (UInt32 j = 0; j < playable.GetControllerConstant()->m_LayerArray.size(); ++j)
        {
            if (!stillRunning())
                return result;
            const ControllerConstant& constant = *playable.GetControllerConstant();
            // Messages go out by state machine, then by layer. When layers 0 and 2 both play
            // machine 1, both send during i = 1, each with its own layer index.
            if (constant.m_LayerArray[j]->m_StateMachineIndex != i)
                continue;
            const StateMachineMemory& machine = playable.GetControllerMemory()->StateMachine(i);
            const StateMachineOutput& output = *playable.GetControllerWorkspace()->m_StateMachineOutput[i];
            // Words and state indices are copied out before the first send, since the script it
            // runs may replace the memory and workspace they come from.
            const SInt32 firstWord = output.currentMessages, secondWord = output.nextMessages;
            // Tested on the unmasked word, so the choice of states does not depend on which
            // message this pass sends. After a transition from state 2 to state 5 has ended, the
            // first word belongs to exit state 2 and the second to current state 5; while it still
            // runs, they belong to current 2 and next 5.
            const bool exited = (firstWord & kOnStateExit) != 0;
            const SInt64 first = exited ? machine.m_ExitStateIndex : machine.m_CurrentStateIndex;
            const SInt64 second = exited ? machine.m_CurrentStateIndex : machine.m_NextStateIndex;
            AnimatorStateInfo info;
            // The mask has to leave a single identifier: word 6 with mask 4 sends kOnStateUpdate
            // alone. An index without state information sends nothing.
            if (const int m = firstWord & mask; m != 0 && playable.GetStateInfoOfIndex(int(j), first, info))
                result |= SendStateMessage(playable.GetBehaviourContext(), info, int(j), m);
            // The first state's scripts may have ended the binding, and the second index would
            // then be looked up in another controller.
            if (!stillRunning())
                return result;
            // Cleared so that nothing of the first state's record carries over into the second.
            info = AnimatorStateInfo();
            if (const int m = secondWord & mask; m != 0 && playable.GetStateInfoOfIndex(int(j), second, info))
                result |= SendStateMessage(playable.GetBehaviourContext(), info, int(j), m);
        }
    return result;
}
