#pragma once
// IAnimationStateNetworkProvider: how the legacy networking reads and writes
// the playback of an Animation component without knowing its classes: per
// state (in the component's state order) its enabled flag, weight and time.
// One instance exists while the Animation class is set up; the accessor
// answers null otherwise.
// Threading: main thread only. Errors: records beyond the state count are
// neither read nor written.
class Animation;

struct AnimationStateNetworkRecord
{
    bool enabled = false;
    float weight = 0;
    float time = 0;
};

class IAnimationStateNetworkProvider
{
public:
    virtual ~IAnimationStateNetworkProvider() = default;
    // Builds the states first.
    virtual int GetStateCount(Animation& animation) = 0;
    virtual void GetStates(Animation& animation, AnimationStateNetworkRecord* records, int count) = 0;
    virtual void SetStates(Animation& animation, const AnimationStateNetworkRecord* records, int count) = 0;
};

// Creates the instance and installs it; deletes it and installs null.
void InstallAnimationStateNetworkProvider();
void UninstallAnimationStateNetworkProvider();
