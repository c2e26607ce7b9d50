#pragma once
// The running side of one controller: the run-time blobs (input, memory,
// workspace) bound from a RuntimeAnimatorController's constant, and the
// queries and commands that animators and scripts send it: parameters with
// their status codes, layers, state and transition records, and go-to-state
// requests. Without a controller (or a constant) nothing is initialized and
// every query answers its not-initialized value. The playable is a node of
// the director's graph: its input 0 is a layer mixer with one layer playable
// per layer, into which the state machines connect the motions they play.
// Each frame the state machines advance and the layer mixer's input weights
// are set. The controller's state machine behaviours run as copies of their
// own (shared ones as they are) and hear the messages of the evaluation.
// Main thread only, but for the parameter calls, which any thread may make
// while the jobs evaluate; the blobs and nodes come from the playable's allocator.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Animation/controller/ParameterLock.h"
#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/StateMachine/StateMachine.h"
#include "Runtime/Animator/playables/AnimationPlayables.h"
#include "Runtime/Animator/playables/AnimatorStateInfo.h"
#include "Runtime/Core/Containers/VelkaStr.h"

class MonoBehaviour;
class Object;
class RuntimeAnimatorController;
class AnimatorControllerPlayable;
struct AnimationSet;
struct MonoClass;
struct MonoObject;
struct StateMachineBehaviourVectorDescription;
struct ControllerConstant;
struct ControllerInput;
struct ControllerMemory;
struct ControllerWorkspace;

struct AnimatorTransitionInfo
{
    SInt32 fullPathHash = 0;
    SInt32 userNameHash = 0;
    SInt32 nameHash = 0;
    float normalizedTime = 0;
    bool anyState = false;
    UInt8 padding[3] = {};
    SInt32 transitionType = 0;
};
static_assert(sizeof(AnimatorTransitionInfo) == 24);

struct AnimatorControllerParameter
{
    VelkaStr name;
    SInt32 type = 1;
    float defaultFloat = 0;
    SInt32 defaultInt = 0;
    bool defaultBool = false;
};

enum ParameterStatus : int
{
    kParameterDone = 1,
    kParameterMismatchType = 2,
    kParameterNotFound = 4,
    kParameterNotInitialized = 8,
    kParameterControlledByCurve = 16
};

// What the behaviour messages are sent with: the owner (whose managed
// object is every message's first argument) and the playable.
struct StateMachineBehaviourContext
{
    Object* owner = nullptr;
    AnimatorControllerPlayable* playable = nullptr;
};

class AnimatorControllerPlayable final : public director::AnimationPlayable, public StateMachineBehaviourTarget
{
public:
    AnimatorControllerPlayable();
    explicit AnimatorControllerPlayable(BlobAllocator& allocator);
    ~AnimatorControllerPlayable() override;
    AnimatorControllerPlayable(const AnimatorControllerPlayable&) = delete;
    AnimatorControllerPlayable& operator=(const AnimatorControllerPlayable&) = delete;

    void SetAnimatorController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetAnimatorController() const { return m_Controller; }
    void RebindController();
    void RebindIfChanged();
    // True when the next PrepareFrame neither rebinds (its controller's
    // constant changed) nor steps with behaviours, whose messages run
    // scripts: it then touches only this playable and its layer graph.
    bool PreparesOnItsOwn() const;
    // Plays controller (which shares the bound constant) keeping the blobs:
    // only the layer graph is rebuilt.
    void ReplaceController(RuntimeAnimatorController* controller);
    // Turns a memory made piece by piece into one block of allocator (an
    // allocator of the same kind as the playable's, so either may free it).
    void PackControllerMemory(RuntimeAllocator& allocator);
    // Copies memory in for playback (into the current block when it fits)
    // and drops the motions, which the next evaluation rebuilds from it.
    void SetControllerMemory(const ControllerMemory& memory, RuntimeAllocator& allocator);
    UInt32 GetMemoryBlockSize() const { return m_MemoryBlockSize; }
    // On (the default), a bind lays the input, the memory and the workspace
    // out in one block of their exact size, so a frame reads them from a few
    // cache lines; off, each record is its own allocation. Both give the
    // same results.
    static void SetPackedRecordsEnabled(bool enabled);
    static bool IsPackedRecordsEnabled();
    bool IsInitialized() const { return m_ControllerMemory != nullptr; }
    const ControllerMemory* GetControllerMemory() const { return m_ControllerMemory; }
    const ControllerInput* GetControllerInput() const { return m_ControllerInput; }

    int SetFloat(UInt32 id, float value);
    int SetInteger(UInt32 id, SInt32 value);
    int SetBool(UInt32 id, bool value);
    int SetTrigger(UInt32 id) { return SetBool(id, true); }
    int ResetTrigger(UInt32 id) { return SetBool(id, false); }
    int GetFloat(UInt32 id, float& value) const;
    int GetInteger(UInt32 id, SInt32& value) const;
    int GetBool(UInt32 id, bool& value) const;
    // 16 for a parameter the animation set maps to a curve.
    int IsParameterControlledByCurve(UInt32 id) const;
    // The binding set the owner evaluates this controller with (not owned;
    // null for none): the parameters it maps to curves are driven by the
    // evaluated curves, which each Evaluate copies into them.
    void SetAnimationSet(const AnimationSet* set) { m_AnimationSet = set; }
    const AnimationSet* GetAnimationSet() const { return m_AnimationSet; }
    // One warning per bit of status but 1; IDs are named "Hash <id>".
    void ReportParameterStatus(int status, const char* name) const;
    static VelkaStr ParameterHashName(UInt32 id);
    std::vector<AnimatorControllerParameter> GetParameters() const;

    int GetLayerCount() const;
    bool ValidateLayerIndex(int layer) const;
    VelkaStr GetLayerName(int layer) const;
    int GetLayerIndex(const char* name) const;
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);
    bool IsInTransition(int layer) const;

    // which: 0 current, 1 next (while in a transition), 2 exit.
    bool GetAnimatorStateInfo(int layer, int which, AnimatorStateInfo& info) const;
    // The record of state index of the layer's state machine; false when it is none of its states.
    bool GetStateInfoOfIndex(int layer, SInt64 index, AnimatorStateInfo& info) const;
    const ControllerConstant* GetControllerConstant() const { return m_ControllerConstant; }
    const ControllerWorkspace* GetControllerWorkspace() const { return m_ControllerWorkspace; }
    // Changes whenever the layer graph goes (a rebind or a rebuild).
    UInt32 GetBindGeneration() const { return m_BindGeneration; }
    bool GetAnimatorTransitionInfo(int layer, AnimatorTransitionInfo& info) const;
    bool HasState(int layer, UInt32 stateID) const;

    // (clip instance ID, weight) of the clips the layer's current or next motion plays.
    bool GetAnimatorClipInfo(int layer, bool current, std::vector<std::pair<int, float>>& clips) const;

    // The frame's advance: nothing without a bound controller and its layer
    // mixer, or while the memory is in playback.
    void PrepareFrame(director::FrameData& frame, director::Playable* parent) override;
    // Drops the controller (and with it the blobs and the layer graph) and
    // the managed object.
    void ReleaseScriptHandle() override;
    void CollectAnimationClips(std::vector<AnimationClip*>& clips) override;
    // The walk of the graph below, skipped while it is the one last found to
    // hold no clip with events (and only nodes that record none of their own).
    void CollectAnimationEvents(float weight, std::vector<director::AnimationClipEventRecord>& events) override;
    // This playable, then those below it.
    void CollectControllerPlayables(std::vector<AnimatorControllerPlayable*>& playables) override;
    // The state machines' step; the layer graph below is not walked.
    void AdvanceTime(float deltaTime) override;
    // Answers the call itself: the layer graph below holds no parameters.
    int ForwardParameter(director::AnimationParameterOperation& operation) override;
    // The users hear of the controller's changes too.
    void AddObjectUsers(UserList& users) override;
    // Each layer playable prepares into the layer mixer's kept output of its layer.
    void AllocateEvaluation(const director::AnimationEvaluationContext& context) override;
    void PrepareEvaluation(const director::AnimationEvaluationContext& context, director::AnimationNodeOutput& output) override;
    void ReleaseEvaluation() override;
    // The inputs' evaluation, then the curve-driven parameters take their values.
    void Evaluate(const director::AnimationEvaluationContext& context, const director::AnimationEvaluationInput& input,
                  director::AnimationNodeOutput& output) override;
    void Delete(BlobAllocator& allocator) override;
    // On (the default), a graph of the shape the controller builds with one
    // layer playing one motion is evaluated without the walk through its
    // mixers; off, every graph is walked. Both give the same results.
    static void SetOneLayerEvaluationEnabled(bool enabled);
    static bool IsOneLayerEvaluationEnabled();
    // The state machines' step for deltaTime, then the layer weights.
    void UpdateStateMachines(float deltaTime);
    // With deferral on, a frame's step of a controller without behaviour
    // instances (whose messages would run scripts) waits for
    // RunDeferredStep, which the owner calls from its evaluation job, one
    // job per playable. Off, PrepareFrame steps at once. True when it stepped.
    void SetStepDeferred(bool deferred) { m_StepDeferred = deferred; }
    bool RunDeferredStep();
    // A copy of the layer mixer's input weight of each layer after the last step.
    std::vector<float> GetLayerInputWeights() const
    {
        return std::vector<float>(m_LayerInputWeights, m_LayerInputWeights + m_GraphLayerCount);
    }
    bool IsLayerAdditive(int layer) const { return layer >= 0 && UInt32(layer) < m_GraphLayerCount && m_LayerAdditive[layer]; }
    // The playable that plays the layer's motions, or null.
    director::AnimationMixerPlayable* GetLayerPlayable(int layer) const;
    // Input 0 while a controller with a constant is bound, else null.
    director::AnimationLayerMixerPlayable* GetLayerMixer() const;
    // The layer mixer's input that plays the layer, or -1.
    int GetLayerMixerInput(int layer) const { return layer >= 0 && UInt32(layer) < m_GraphLayerCount ? m_LayerMixerInputs[layer] : -1; }
    void SetInPlayback(bool playback);
    // The lines the next frame fetches first.
    const director::MemoryLines& GetFrameMemory() const { return m_FrameMemory; }

    // Instances of the controller's behaviours for owner: a copy of each
    // ("(Clone)", hide flags 61), a shared one itself. Nothing when already
    // made, without a controller or without a constant.
    void CreateStateMachineBehaviours(Object* owner);
    // Destroys the copies at once and empties the list.
    void DestroyStateMachineBehaviours();
    // The first instance (or every instance ID) whose managed class is type or derives from it.
    MonoBehaviour* GetBehaviour(MonoClass* type) const;
    std::vector<int> GetBehaviours(MonoClass* type) const;
    bool HasBehaviourInstances() const { return !m_BehaviourInstances.empty(); }
    // Instance IDs, one per entry of the controller's behaviour list that resolved.
    const std::vector<int>& GetBehaviourInstances() const { return m_BehaviourInstances; }
    // The controller's ranges and indices; null without a controller.
    const StateMachineBehaviourVectorDescription* GetBehaviourDescription() const;
    const StateMachineBehaviourContext& GetBehaviourContext() const { return m_BehaviourContext; }
    // What the evaluation asks between its messages: during a step, a
    // rebind or graph rebuild from a behaviour also ends it.
    bool IsValid() const override
    {
        return IsInitialized() &&
               (m_SteppingGeneration == 0 || (m_SteppingGeneration == m_BindGeneration && m_SteppingMemory == m_MemoryGeneration));
    }
    void SendStateMachineMessage(UInt32 fullPathID, SInt32 layerIndex, SInt32 mask) override;

    // The script-side object of a playable made by a script (null for the
    // animator's); held by a strong handle until released.
    MonoObject* GetManagedObject() const;
    void SetManagedObject(MonoObject* managed);
    // Made by a script ("InstantiateEnginePlayable"): kMemDirector, 16-byte
    // aligned, on the director's list of script playables.
    static AnimatorControllerPlayable* CreateScriptPlayable(MonoObject* managed);
    // Drops the controller at once (a message walk in progress stops) and
    // queues the playable's release; the director frees it at its next phase.
    void ReleaseScriptPlayable();
    void DetachFromScript() override;
    void* GetScriptObject() const override;

    bool ValidateGotoState(int& layer, UInt32 stateHash) const;
    void GotoStateNormalized(int layer, UInt32 stateHash, float normalizedTime, float transitionDuration, float transitionTime);
    void GotoStateFixed(int layer, UInt32 stateHash, float fixedTime, float transitionDuration, float transitionTime);

private:
    void Release();
    // The allocator the memory made piece by piece came from: the records'
    // block, or the allocator of the caller (the playable's own at a bind).
    BlobAllocator& PiecewiseMemoryAllocator(BlobAllocator& allocator) { return m_MemoryInRecords ? m_Records : allocator; }
    // Where the input and the workspace came from.
    BlobAllocator& RecordsAllocator() { return m_RecordsPacked ? static_cast<BlobAllocator&>(m_Records) : Allocator(); }
    void BuildGraph();
    void ReleaseGraph();
    // The slot of the layer playable of the machine's motion set, or null
    // where the tables hold none.
    director::AnimationMixerPlayable** LayerPlayableSlot(UInt32 machine, UInt32 motionSet) const;
    // The parameter's slot and type (and its entry in the constant), or a
    // status other than done.
    int FindParameter(UInt32 id, UInt32& index, UInt32& type, SInt32* entry = nullptr) const;
    bool IsCurveDriven(SInt32 entry) const;
    // The value slot of parameter id when its type is type or alsoType; a
    // write first asks whether a curve drives the parameter.
    int FindTypedParameter(UInt32 id, UInt32 type, UInt32 alsoType, UInt32& index) const;
    int FindWritableParameter(UInt32 id, UInt32 type, UInt32 alsoType, UInt32& index) const;
    int ControllerInstanceID() const;
    // The layer graph's evaluation when it has the one-layer shape; false
    // (nothing written) for any other graph.
    bool EvaluateOneLayer(const director::AnimationEvaluationContext& context, const director::AnimationEvaluationInput& input,
                          director::AnimationNodeOutput& output);
    // Gathers m_FrameMemory: the records a frame reads and the nodes of the
    // graph below (as far as the list holds).
    void CollectFrameMemory();
    class StepScope
    {
    public:
        explicit StepScope(AnimatorControllerPlayable& playable)
            : m_Playable(playable), m_Outer(playable.m_SteppingGeneration), m_OuterMemory(playable.m_SteppingMemory)
        {
            playable.m_ParameterLock.Lock();
            ++playable.m_StepLocks;
            playable.m_SteppingGeneration = playable.m_BindGeneration;
            playable.m_SteppingMemory = playable.m_MemoryGeneration;
        }
        ~StepScope()
        {
            m_Playable.m_SteppingGeneration = m_Outer;
            m_Playable.m_SteppingMemory = m_OuterMemory;
            --m_Playable.m_StepLocks;
            m_Playable.m_ParameterLock.Unlock();
        }
        StepScope(const StepScope&) = delete;
        StepScope& operator=(const StepScope&) = delete;

    private:
        AnimatorControllerPlayable& m_Playable;
        UInt32 m_Outer;
        UInt32 m_OuterMemory;
    };
    // Inside a step: gives up the step's hold on the lock until it ends.
    class StepUnlocked
    {
    public:
        explicit StepUnlocked(AnimatorControllerPlayable& playable) : m_Playable(playable), m_Locks(playable.m_StepLocks)
        {
            playable.m_StepLocks = 0;
            for (int i = 0; i < m_Locks; ++i)
                playable.m_ParameterLock.Unlock();
        }
        ~StepUnlocked()
        {
            for (int i = 0; i < m_Locks; ++i)
                m_Playable.m_ParameterLock.Lock();
            m_Playable.m_StepLocks = m_Locks;
        }
        StepUnlocked(const StepUnlocked&) = delete;
        StepUnlocked& operator=(const StepUnlocked&) = delete;

    private:
        AnimatorControllerPlayable& m_Playable;
        int m_Locks;
    };

    // What a frame reads (PrepareFrame, the step, the evaluation) comes
    // first, then the frame's line list, whose used head follows: a frame
    // then touches the playable's first lines only. Bind-time and script
    // state, and the list's unused tail, come after.
    RuntimeAnimatorController* m_Controller = nullptr;
    const ControllerConstant* m_ControllerConstant = nullptr;
    ControllerInput* m_ControllerInput = nullptr;
    ControllerMemory* m_ControllerMemory = nullptr;
    ControllerWorkspace* m_ControllerWorkspace = nullptr;
    // The layer tables, made at a bind in one block of their exact size
    // (right after the records when packed, else of the playable's
    // allocator), so a frame reads them from a line or two: per state
    // machine, one layer playable per motion set (null where no layer plays
    // it); per layer, its layer mixer input, its input weight and its mode;
    // where each state machine's playables start.
    director::AnimationMixerPlayable** m_LayerPlayables = nullptr;
    float* m_LayerInputWeights = nullptr;
    int* m_LayerMixerInputs = nullptr;
    UInt32* m_LayerPlayableStarts = nullptr;
    bool* m_LayerAdditive = nullptr;
    const AnimationSet* m_AnimationSet = nullptr;
    std::vector<int> m_BehaviourInstances;
    // The connection count at which the layer graph was last prepared and
    // held only mixers and clips (0: not known). Until any connection
    // changes, preparing it again would only clear marks already clear.
    uint64_t m_PlainLayerGraphAt = 0;
    // The connection count at which the graph below was found to hold no
    // event source (0: not known).
    uint64_t m_EventFreeGraphAt = 0;
    // Held by the parameter calls, the state machines' step and the curve
    // copy of the evaluation (both run in jobs), and while the memory is
    // replaced: a script thread may set parameters while the jobs run. The
    // step lets go of it while a behaviour's script runs, which may wait
    // for such a thread.
    mutable ParameterLock m_ParameterLock;
    UInt32 m_ControllerConstantVersion = 0;
    // The state machines and the layers the built graph fills the tables
    // for (0 without a graph; the machines' also once a walk deleted it).
    UInt32 m_TableMachineCount = 0;
    UInt32 m_GraphLayerCount = 0;
    // Bumped whenever the layer graph goes (rebinding, rebuilding); never 0.
    UInt32 m_BindGeneration = 1;
    // The generation a running step started with, 0 outside a step.
    UInt32 m_SteppingGeneration = 0;
    // Bumped when the memory is replaced; a running step's own copy.
    UInt32 m_MemoryGeneration = 0;
    UInt32 m_SteppingMemory = 0;
    // How often the running steps hold the lock (steps nest through scripts).
    int m_StepLocks = 0;
    float m_PendingDelta = 0;
    // Set by the first step after the graph was built: the modes are then
    // known and not written again (a write would fetch the bits each frame).
    bool m_LayerAdditiveKnown = false;
    bool m_StepDeferred = false;
    bool m_StepPending = false;
    bool m_FrameMemoryStale = true;
    // The cache lines of a frame, gathered after a step and fetched together
    // when the next frame starts: the frame then waits for memory about
    // once instead of once per node it walks to. Gathered again after the
    // layer graph, its evaluation or the memory changed, or connections
    // changed during the step (a stale list only fetches in vain).
    director::MemoryLines m_FrameMemory;

    // 0: made by CreateControllerMemory; else one block of this size.
    UInt32 m_MemoryBlockSize = 0;
    // The bound records when packed, given back all at once: the input and
    // the workspace stay there until the next bind; the memory until a
    // block of its own replaces it.
    ChainedBlobAllocator m_Records;
    bool m_RecordsPacked = false;
    bool m_MemoryInRecords = false;
    // Set when a graph walk deletes this node: its inputs went first.
    bool m_InputsDeleted = false;
    bool m_ReleasePending = false;
    void* m_LayerTables = nullptr;
    size_t m_LayerTablesBytes = 0;
    StateMachineBehaviourContext m_BehaviourContext;
    UInt32 m_ManagedHandle = 0;
};

// The internal calls of "VelkaEngine.Experimental.Director.AnimatorControllerPlayable".
void RegisterAnimatorControllerPlayableInternalCalls();
