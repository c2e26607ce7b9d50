#pragma once
// Tree (class 193): the component a tree prefab carries so its renderer gets
// wind each time it is about to render. With a SpeedTree wind asset every
// LOD level of one tree shares one wind instance and block, computed at most
// once per frame by the first mesh-renderer tree of the LOD group; without
// one the renderer gets the wind zones' force in the tree's local space as
// "_Wind", as older tree shaders read it.
// Threading: main thread only (the render message, destruction, class
// registration). Ownership: the tree owns its wind handle and parameters;
// it writes its sibling renderers' blocks and wind flags, owns neither.
// Errors: none reported; without a renderer nothing happens, an ineligible
// material clears the block.
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"

class Renderer;

class Tree : public Velka::Component
{
    REGISTER_DERIVED_CLASS(Tree, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Tree(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass() {}

    void WillDestroyComponent() override;

    PPtr<SpeedTreeWindAsset> GetSpeedTreeWindAsset() const { return m_SpeedTreeWindAsset; }
    void SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset> asset) { m_SpeedTreeWindAsset = asset; }
    bool HasSpeedTreeWind() const { return m_SpeedTreeWindAsset.GetInstanceID() != 0; }

    // What the render message does; public for the callers that draw a
    // prefab's renderers themselves.
    void OnWillRenderObject();

    float GetLastWindUpdateTime() const { return m_LastWindUpdateTime; }
    int GetWindHandle() const { return m_WindHandle; }
    const SpeedTreeWindTimes& GetWindParameters() const { return m_WindParameters; }

private:
    ~Tree() override = default;

    static void OnWillRenderObjectMessage(Object* receiver, int messageID, MessageData& data);
    bool UpdateSpeedTreeWind(SpeedTreeWindAsset& asset, Renderer& renderer);

    PPtr<SpeedTreeWindAsset> m_SpeedTreeWindAsset;
    float m_LastWindUpdateTime = -1.0f;
    int m_WindHandle = 0;
    SpeedTreeWindTimes m_WindParameters;
};

void RegisterClass_Tree();

template<class TransferFunction>
void Tree::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SpeedTreeWindAsset, "m_SpeedTreeWindAsset");
}
