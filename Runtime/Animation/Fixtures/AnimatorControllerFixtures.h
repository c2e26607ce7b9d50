#pragma once
// Test data for animator controllers: the stored form of an AnimatorController
// (class 91, version 5) written field by field, so that tests and fuzz seeds
// can also store what the class itself never writes (a table repeating a
// hash, behaviour ranges or clip indices past their lists). The default
// fixture holds the three-layer locomotion constant with its names, sixteen
// clip references and two behaviours on Idle and Walk.
// Threading: plain values.
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animation/controller/AnimatorOverrideController.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

struct StoredAnimatorController
{
    std::string name = "Locomotion";
    UInt32 controllerSize = 0;
    ControllerConstant* constant = nullptr;
    std::vector<std::pair<UInt32, VelkaStr>> tos;
    std::vector<PPtr<AnimationClip>> clips;
    std::vector<std::pair<StateKey, StateRange>> ranges;
    std::vector<UInt32> indices;
    std::vector<PPtr<MonoBehaviour>> behaviours;

    static const char* GetTypeString() { return "AnimatorController"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(controllerSize, "m_ControllerSize");
        transfer.Transfer(*constant, "m_Controller");
        transfer.TransferWithTypeString(tos, "m_TOS", "map");
        transfer.Transfer(clips, "m_AnimationClips");
        Description d{ranges, indices};
        transfer.Transfer(d, "m_StateMachineBehaviourVectorDescription");
        transfer.Transfer(behaviours, "m_StateMachineBehaviours");
        transfer.Align();
    }

private:
    struct Description
    {
        std::vector<std::pair<StateKey, StateRange>>& ranges;
        std::vector<UInt32>& indices;
        static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferWithTypeString(ranges, "m_StateMachineBehaviourRanges", "map");
            transfer.Transfer(indices, "m_StateMachineBehaviourIndices");
        }
    };
};

// The locomotion controller (three layers) from allocator; clip i refers to
// clipIDs[i] (missing entries 0), behaviour j to behaviourIDs[j].
StoredAnimatorController MakeFixtureStoredController(BlobAllocator& allocator, const std::vector<int>& clipIDs = {},
                                                     const std::vector<int>& behaviourIDs = {});

struct AnimatorControllerStream
{
    std::string name;
    bool swapped;
    bool withTypeTree;
    SerializedFixture fixture;
};
// The default fixture in both byte orders, with and without type tree.
std::vector<AnimatorControllerStream> MakeAnimatorControllerStreams(BlobAllocator& allocator);

// The stored controller as object localID (class 91) of a serialized file.
// A controller made and read from the stored form, as a file load reads it;
// not yet awoken (the caller names it or sets it up first, then calls
// AwakeFromLoad).
AnimatorController* ReadFixtureController(StoredAnimatorController& stored);
void AddAnimatorControllerToDescription(SerializedFileDescription& description, StoredAnimatorController& stored, SInt64 localID);

// The stored form of an AnimatorOverrideController (class 221, no version).
struct StoredAnimatorOverrideController
{
    std::string name = "Override";
    PPtr<RuntimeAnimatorController> controller;
    std::vector<AnimationClipOverride> clips;

    static const char* GetTypeString() { return "AnimatorOverrideController"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(controller, "m_Controller");
        transfer.Transfer(clips, "m_Clips");
    }
};

// The override controller in both byte orders, with and without type tree.
std::vector<AnimatorControllerStream> MakeAnimatorOverrideControllerStreams(StoredAnimatorOverrideController& stored);

// The stored override controller as object localID (class 221) of a serialized file.
void AddAnimatorOverrideControllerToDescription(SerializedFileDescription& description, StoredAnimatorOverrideController& stored,
                                                SInt64 localID);
