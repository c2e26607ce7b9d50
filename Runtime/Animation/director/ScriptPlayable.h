#pragma once
// Graph nodes made by scripts: a managed "VelkaEngine.Experimental.Director.
// Playable" (or a subclass) owns one, kept in its first field, and the node
// holds the managed object by a strong handle. A subclass may override
// "PrepareFrame", "ProcessFrame", "OnSetTime" and "OnSetPlayState"; the
// overrides of each class are looked up once and the node calls them from
// the graph's walks. A node whose class overrides none is thread-safe.
// Nodes are freed by the director at the phase after their release.
// Threading: main thread (the callbacks run scripts).
// Errors: a throwing callback is logged and the walk goes on.
#include <span>

#include "Runtime/Animator/director/Playable.h"

struct HookRow;
struct MonoClass;
struct MonoObject;

// The managed frame record: updateId, 4 bytes of padding, time, previous time, time scale.
struct ManagedFrameData
{
    int32_t updateId = 0;
    int32_t padding = 0;
    double time = 0;
    double previousTime = 0;
    float timeScale = 1;
};
static_assert(sizeof(ManagedFrameData) == 32);

class ScriptPlayable final : public director::Playable
{
public:
    // On the director's list of script playables (joined at its next phase).
    static ScriptPlayable* Create(MonoObject* managed);

    void PrepareFrame(director::FrameData& frame, director::Playable* parent) override;
    void SetTime(double time) override;
    void SetPlayState(int state) override;
    void ProcessFrame(int portIndex, const director::FrameData& frame, void* player, void* reserved) override;
    void ReleaseScriptHandle() override;
    void DetachFromScript() override;
    void* GetScriptObject() const override;

    explicit ScriptPlayable(MonoObject* managed);
    ~ScriptPlayable() override;

private:
    MonoObject* Managed() const;

    uint32_t m_Handle = 0;
};

// The 1-based index of the class's callback record, -1 when it overrides none.
int16_t ResolveScriptCallbacks(MonoClass* klass);
// The managed object's node (first field), or null.
director::Playable* NativePlayableOf(MonoObject* managed);
// Forgets the callback records and releases every script playable.
void ReleaseAllScriptPlayables();

void RegisterPlayableInternalCalls();

// The camera table's playableFromScript entry, for the player's wiring.
std::span<const HookRow> AnimationDirectorHookRows();
