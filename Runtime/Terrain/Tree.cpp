/*
 * Puts wind values into a renderer's property block just before it is drawn. The render message
 * arrives at OnWillRenderObject, which either computes a plain force from the wind zones or hands
 * over to UpdateSpeedTreeWind. There, the trees of an LOD group that use the same asset agree on
 * one owner, whose wind handle, parameters, update time and block are the shared state. The
 * owner's block has to be brought up to date before the other renderers copy from it. Destroying
 * the component clears its mesh renderer's wind and releases the handle.
 */
#include "Runtime/Terrain/Tree.h"

#include <cmath>

#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Tree, &Tree::InitializeClass, nullptr, &Tree::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(Tree)

namespace
{
// Looked up each time, not kept: the name registry may be rebuilt between
// runs in one process, which would leave a kept number naming another.
Corvex::FastPropertyName WindQualityName() { return Corvex::FastPropertyName("_WindQuality"); }
Corvex::FastPropertyName WindName() { return Corvex::FastPropertyName("_Wind"); }

// Material 0 is there and its saved "_WindQuality" is set and not 0.
bool HasSpeedTreeWindMaterial(const Renderer& renderer)
{
    // The count is tested first, so a renderer without materials is simply not eligible and slot 0
    // is not read.
    if (renderer.GetMaterialCount() < 1)
        return false;
    const Velka::Material* material = renderer.GetMaterial(0);
    if (material == nullptr)
        return false;
    const auto& floats = material->GetSavedProperties().m_Floats;
    const auto it = floats.find(WindQualityName());
    return it != floats.end() && it->second != 0.0f;
}

// Asks for the exact class, which is what makes the static_cast valid; a class derived from Tree
// is not found.
Tree* ExactTree(const Velka::GameObject& go) { return static_cast<Tree*>(go.QueryComponentExactTypeImplementation(CLASS_ID(Tree))); }

// The exactly-Tree of a renderer's object when it refers to the asset.
Tree* TreeWithAsset(const Renderer& renderer, int assetID)
{
    const Velka::GameObject* go = renderer.GetGameObjectPtr();
    if (go == nullptr)
        return nullptr;
    Tree* tree = ExactTree(*go);
    return tree != nullptr && tree->GetSpeedTreeWindAsset().GetInstanceID() == assetID ? tree : nullptr;
}

// Visits renderers from the first LOD onwards, skipping null entries. When fn returns false the
// whole walk ends, not just the current level.
template<class F>
void ForEachGroupRenderer(const LODGroup& group, F&& fn)
{
    for (const LOD& lod : group.GetLODs())
        for (const LODRenderer& entry : lod.renderers)
            if (Renderer* r = entry.renderer)
                if (!fn(*r))
                    return;
}
} // namespace

Tree::Tree(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

void Tree::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Tree), kOnWillRenderObject, &Tree::OnWillRenderObjectMessage, 0);
}

// The cast relies on the handler being registered for Tree's class ID in InitializeClass.
void Tree::OnWillRenderObjectMessage(Object* receiver, int, MessageData&) { static_cast<Tree*>(receiver)->OnWillRenderObject(); }

void Tree::OnWillRenderObject()
{
    Velka::GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    auto* renderer = go->QueryComponent<Renderer>();
    if (renderer == nullptr)
        return;
    // Stays false on the wind-zone path, so a mesh renderer's SpeedTree flag is switched off again
    // after the asset is removed.
    bool applied = false;
    if (SpeedTreeWindAsset* asset = m_SpeedTreeWindAsset)
        applied = UpdateSpeedTreeWind(*asset, *renderer);
    else
    {
        AABB bounds;
        renderer->GetWorldAABB(bounds);
        Vector4f wind = ComputeWindForceAtBounds(bounds);
        MaterialPropertyBlock& block = renderer->GetPropertyBlockRememberToUpdateHash();
        // Everything previously in the block is dropped, whoever put it there. The hash has to be
        // recomputed after "_Wind" is added, because this accessor leaves that to the caller.
        block.Clear();
        block.ComputeZeroHash();
        if (wind.x != 0.0f || wind.y != 0.0f || wind.z != 0.0f || wind.w != 0.0f)
        {
            const Transform* transform = go->QueryComponentTransform();
            if (transform != nullptr)
            {
                // Just the direction is turned into local space; w is carried over unchanged. For
                // a tree turned 90 degrees about y, a world wind along +x becomes local +z.
                const Vector3f local = transform->InverseTransformDirection(Vector3f(wind.x, wind.y, wind.z));
                wind = Vector4f(local.x, local.y, local.z, wind.w);
            }
        }
        block.AddPropertyVector(WindName(), wind);
        block.ComputeHash();
    }
    if (renderer->IsDerivedFrom(CLASS_ID(MeshRenderer)))
        static_cast<MeshRenderer*>(renderer)->SetUseSpeedTreeWind(applied);
}

bool Tree::UpdateSpeedTreeWind(SpeedTreeWindAsset& asset, Renderer& renderer)
{
    const bool billboard = renderer.GetClassID() == CLASS_ID(BillboardRenderer);
    if (!HasSpeedTreeWindMaterial(renderer))
    {
        // -1 differs from any normal time, so once the material becomes eligible again this tree's
        // next update is not skipped.
        m_LastWindUpdateTime = -1.0f;
        renderer.ClearPropertyBlock();
        return false;
    }

    const int assetID = asset.GetInstanceID();
    const LODGroup* group = renderer.GetLODGroup();
    // The tree is its own owner when there is no group or no mesh renderer in it matches, as with
    // a lone billboard.
    Tree* owner = this;
    Renderer* ownerRenderer = &renderer;
    // The first match in LOD order wins, so renderers of the same group settle on the same owner
    // whichever is drawn first. Billboards cannot be chosen here.
    if (group != nullptr)
        ForEachGroupRenderer(*group, [&](Renderer& r) {
            if (r.GetClassID() != CLASS_ID(MeshRenderer))
                return true;
            Tree* tree = TreeWithAsset(r, assetID);
            if (tree == nullptr)
                return true;
            owner = tree;
            ownerRenderer = &r;
            return false;
        });

    MaterialPropertyBlock& block = ownerRenderer->GetPropertyBlockRememberToUpdateHash();
    const TimeManager* time = GetTimeManagerPtr();
    const float now = time != nullptr ? float(time->GetCurTime()) : 0.0f;
    // Tests for a different time, not a later one, so a clock that jumps back also triggers an
    // update. While time stands still the existing block is reused.
    if (now != owner->m_LastWindUpdateTime)
    {
        // Joins the world bounds of all group renderers with this asset, so the wind is sampled
        // for the whole tree and not for whichever LOD happens to be drawn.
        MinMaxAABB box;
        if (group != nullptr)
            ForEachGroupRenderer(*group, [&](Renderer& r) {
                if (TreeWithAsset(r, assetID) != nullptr)
                {
                    AABB b;
                    r.GetWorldAABB(b);
                    box.Encapsulate(b.CalculateMin());
                    box.Encapsulate(b.CalculateMax());
                }
                return true;
            });
        const Vector3f& lo = box.GetMin();
        const Vector3f& hi = box.GetMax();
        // With nothing encapsulated, the minimum is still at plus infinity or the maximum at minus
        // infinity. The bounds of the drawn renderer are used then, which covers a tree without a
        // group.
        const bool empty = (std::isinf(lo.x) && lo.x > 0 && std::isinf(lo.y) && lo.y > 0 && std::isinf(lo.z) && lo.z > 0) ||
                           (std::isinf(hi.x) && hi.x < 0 && std::isinf(hi.y) && hi.y < 0 && std::isinf(hi.z) && hi.z < 0);
        AABB bounds;
        if (empty)
            renderer.GetWorldAABB(bounds);
        else
            bounds = AABB(box);
        // True when a billboard updates its own tree. A block that belongs to a mesh renderer is
        // filled with this false, since other LODs take their values from it.
        const bool reduced = owner == this && billboard;
        const SpeedTreeWind* wind = nullptr;
        if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
            wind = manager->UpdateWind(owner->m_WindParameters, owner->m_WindHandle, bounds, asset);
        else
            owner->m_WindParameters = SpeedTreeWindTimes();
        SetSpeedTreeWindProperties(block, false, reduced, wind, owner->m_WindParameters);
        owner->m_LastWindUpdateTime = now;
    }

    // Runs even when the update above was skipped, because the owner may have been refreshed by
    // another LOD at the same time value. Mesh renderers take the whole block; a billboard copies
    // the wind properties into its own and must rehash it.
    if (owner != this)
    {
        if (renderer.GetClassID() == CLASS_ID(MeshRenderer))
            renderer.SetPropertyBlock(block);
        else if (billboard)
        {
            MaterialPropertyBlock& own = renderer.GetPropertyBlockRememberToUpdateHash();
            CopySpeedTreeWindProperties(own, block);
            own.ComputeHash();
        }
    }
    if (billboard)
        static_cast<BillboardRenderer&>(renderer).SetWindValue(owner->m_WindParameters.clocks[0]);
    // The first float in the block serves as the on/off answer, so SetSpeedTreeWindProperties has
    // to keep that value in front. An empty block means off, and the end test must come before the
    // read.
    const float* values = block.GetBufferBegin();
    return values != block.GetBufferEnd() && values[0] == 1.0f;
}

void Tree::WillDestroyComponent()
{
    if (Velka::GameObject* go = GetGameObjectPtr())
        if (auto* renderer = static_cast<MeshRenderer*>(go->QueryComponentExactTypeImplementation(CLASS_ID(MeshRenderer))))
        {
            renderer->ClearPropertyBlock();
            renderer->SetUseSpeedTreeWind(false);
        }
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->ReleaseWind(m_WindHandle);
    // Back to the initial value, so the released handle is not used again.
    m_WindHandle = 0;
}
