/*
 * Edits a terrain's tree instances and turns its prototype prefabs into the data used for drawing.
 * Instances name their prototype by index, and the render entries run parallel to the source
 * prototypes, so a prefab that cannot be used keeps an empty entry instead of being left out. Most
 * instance edits change the list, validate it and then notify the terrain's users. New prototypes
 * first drop instances that no longer fit, then rebuild all entries, flush the users and finally
 * destroy the old material copies.
 */
#include "Runtime/Terrain/TreeDatabase.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Math/Geometry/GameObjectBounds.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Scene/SceneObjectBounds.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"

static_assert(sizeof(TreeInstance) == 40, "tree instances are 40 bytes in memory, 36 of them stored");

namespace
{
constexpr int kTreeMaterialHideFlags = 61;
// Class IDs of the renderers a tree's LODs may hold.
constexpr int kMeshRendererClassID = 23;
constexpr int kBillboardRendererClassID = 227;

// The format must contain exactly one %s, for the prefab's name.
void WarnTree(const char* format, Velka::GameObject* prefab)
{
    const char* name = prefab != nullptr ? prefab->GetName() : "";
    WarningStringObject(Format(format, name).c_str(), prefab != nullptr ? prefab->GetInstanceID() : 0);
}

// The renderer's materials must all load.
bool ValidateMaterials(const Renderer& renderer, Velka::GameObject* prefab)
{
    if (renderer.GetMaterialCount() == 0)
    {
        WarnTree("The tree %s couldn't be instanced because it has no material.", prefab);
        return false;
    }
    // Set dereferences every material of a plain mesh tree without testing it again, so one
    // missing material has to reject the prefab here.
    for (int i = 0; i < renderer.GetMaterialCount(); ++i)
        if (static_cast<Velka::Material*>(renderer.GetMaterial(i)) == nullptr)
        {
            WarnTree("The tree %s couldn't be instanced because one of the materials is missing.", prefab);
            return false;
        }
    return true;
}
} // namespace

// ---- render data of one prototype ----

void TreeDatabase::Prototype::DestroyMaterials()
{
    // The lists are walked through pointers so that the slots themselves become null and a second
    // call does nothing. Another copy of this entry still holds the old pointers and must not be
    // used for drawing afterwards.
    for (dynamic_array<Velka::Material*>* list : {&materials, &billboardMaterials})
        for (Velka::Material*& material : *list)
        {
            if (material != nullptr)
                DestroySingleObject(material);
            material = nullptr;
        }
}

// Makes two copies of one source material, one for the mesh and one for its billboard. False means
// that no billboard shader could be set up; the copies stay in their slots and the caller just
// warns.
bool TreeDatabase::Prototype::SetupBillboardMaterial(int index, Velka::Material& material)
{
    if (index < 0 || size_t(index) >= materials.size())
        return true;
    const Corvex::FastPropertyName colorName("_Color"), cutoffName("_Cutoff");
    colors[index] = material.HasProperty(colorName) ? material.GetColor(colorName) : ColorRGBAf(1, 1, 1, 1);
    // Scales alpha so that the material's cutoff lands on one half: a cutoff of 0.25 gives 2, and
    // 0.5 gives 1, the same as having no cutoff property.
    cutoffFactors[index] = material.HasProperty(cutoffName) ? 0.5f / material.GetFloat(cutoffName) : 1.0f;
    if (materials[index] != nullptr)
        DestroySingleObject(materials[index]);
    // Both are copies because the shader and values are changed below; writing to the prefab's own
    // material would alter every other object using it.
    materials[index] = Velka::Material::CreateMaterial(material, kTreeMaterialHideFlags);
    if (billboardMaterials[index] != nullptr)
        DestroySingleObject(billboardMaterials[index]);
    Velka::Material* billboard = Velka::Material::CreateMaterial(material, kTreeMaterialHideFlags);
    billboardMaterials[index] = billboard;
    Shader* shader = billboard != nullptr ? billboard->GetShader() : nullptr;
    Shader* billboardShader = shader != nullptr ? shader->GetDependency(VelkaStr("BillboardShader")) : nullptr;
    if (billboardShader == nullptr)
        return false;
    billboard->SetShader(billboardShader);
    billboard->SetColor(colorName, colors[index]);
    billboard->SetFloat(Corvex::FastPropertyName("_HalfOverCutoff"), cutoffFactors[index]);
    // The identity leaves billboard vertices where they are, so no bend is applied through this
    // matrix.
    billboard->SetMatrix(Corvex::FastPropertyName("_TerrainEngineBendTree"), Matrix4x4f::CreateIdentity());
    return true;
}

// Expects a fresh entry: apart from the prefab ID and kind, fields from an earlier call are not
// reset. Each early return happens before a kind is assigned, which is how a rejected prefab stays
// not renderable.
void TreeDatabase::Prototype::Set(Velka::GameObject* prefabObject, float prototypeBendFactor, bool ignoreScale)
{
    prefab = prefabObject != nullptr ? prefabObject->GetInstanceID() : 0;
    kind = kPrototypeNotRenderable;
    if (prefabObject == nullptr)
        return;
    MeshFilter* filter = prefabObject->QueryComponent<MeshFilter>();
    Renderer* renderer = prefabObject->QueryComponent<Renderer>();
    LODGroup* group = prefabObject->QueryComponent<LODGroup>();
    // An LOD group takes precedence, so a mesh filter on the same object is not looked at in that
    // case.
    if (group != nullptr)
    {
        const std::vector<LOD>& lods = group->GetLODs();
        int billboard = 0;
        for (size_t level = 0; level < lods.size(); ++level)
            for (const LODRenderer& entry : lods[level].renderers)
            {
                Renderer* r = entry.renderer;
                if (r != nullptr && r->IsDerivedFrom(kMeshRendererClassID))
                {
                    if (!ValidateMaterials(*r, prefabObject))
                        return;
                    continue;
                }
                // Null entries are rejected here as well, since they failed the mesh test above.
                if (r == nullptr || !r->IsDerivedFrom(kBillboardRendererClassID) || r->GetInstanceID() == 0)
                {
                    WarnTree("The tree %s couldn't be instanced because one of its LODs contains renderer of type other than "
                             "MeshRenderer and BillboardRenderer.",
                             prefabObject);
                    return;
                }
                // With three LODs a billboard is accepted at level 2 and refused at 0 or 1.
                if (level + 1 != lods.size())
                {
                    WarnTree("The tree %s couldn't be instanced because billboard can only appear as the last LOD.", prefabObject);
                    return;
                }
                // If the last level holds several billboards, the last one listed is kept.
                billboard = r->GetInstanceID();
            }
        // Assigned after the loop, once every renderer of every level has passed.
        kind = kPrototypeLODGroup;
        lodGroup = group->GetInstanceID();
        billboardRenderer = billboard;
        // The union of the renderers' bounds in the group's own space.
        const Transform* transform = prefabObject->QueryComponentTransform();
        const Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::CreateIdentity();
        MinMaxAABB box;
        for (const LOD& lod : lods)
            for (const LODRenderer& entry : lod.renderers)
            {
                Renderer* r = entry.renderer;
                if (r == nullptr || r->GetGameObjectPtr() == nullptr)
                    continue;
                SceneObjectBounds objectBounds(r->GetGameObject());
                AABB local;
                if (!CalculateLocalAABB(objectBounds, local))
                    continue;
                AABB inGroup;
                // Read from right to left: the renderer's space to world, then world to the
                // group's space. This also takes the group's own world scale out, which is put
                // back at the end of the method.
                TransformAABB(local, worldToLocal * r->GetLocalToWorldMatrix(), inGroup);
                box.Encapsulate(inGroup.CalculateMin());
                box.Encapsulate(inGroup.CalculateMax());
            }
        // A box that received nothing still has its minimum above its maximum, and the bounds then
        // keep their zero size. Otherwise a range of 1 to 3 becomes centre 2 and extent 1.
        if (box.GetMin().x <= box.GetMax().x)
            bounds = AABB((box.GetMin() + box.GetMax()) * 0.5f, (box.GetMax() - box.GetMin()) * 0.5f);
    }
    else
    {
        Mesh* treeMesh = filter != nullptr ? filter->GetSharedMesh() : nullptr;
        if (treeMesh == nullptr || renderer == nullptr)
        {
            WarnTree("The tree %s couldn't be instanced because the prefab contains no valid mesh renderer.", prefabObject);
            return;
        }
        if (!ValidateMaterials(*renderer, prefabObject))
            return;
        kind = kPrototypeMesh;
        mesh = treeMesh->GetInstanceID();
        const size_t count = size_t(renderer->GetMaterialCount());
        // All four arrays get one slot per material before the loop, because
        // SetupBillboardMaterial returns without doing anything for an index beyond their size.
        cutoffFactors.resize_initialized(count, 1.0f);
        materials.resize_initialized(count, nullptr);
        colors.resize_initialized(count, ColorRGBAf(1, 1, 1, 1));
        billboardMaterials.resize_initialized(count, nullptr);
        for (size_t i = 0; i < count; ++i)
            if (!SetupBillboardMaterial(int(i), *static_cast<Velka::Material*>(renderer->GetMaterial(int(i)))))
                WarnTree("The tree %s must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will not work correctly.",
                         prefabObject);
        bounds = treeMesh->GetLocalAABB();
        const Vector3f c = bounds.GetCenter(), e = bounds.GetExtent();
        // These sizes come from the unscaled mesh bounds; the prototype scale is applied to the
        // bounds alone, further down. A centre height of 3 with extent 3 gives height 6 and top 6.
        treeHeight = 2.0f * e.y;
        treeTop = c.y + e.y;
        // Takes the farthest side from the pivot in x or z, so an off-centre tree still fits a
        // billboard centred on its pivot. With centre x 0.5, extent x 2 and a smaller z reach,
        // that is 2.5 * 1.9 = 4.75.
        treeWidth =
            1.9f * std::max(std::max(std::fabs(c.x + e.x), std::fabs(c.x - e.x)), std::max(std::fabs(c.z + e.z), std::fabs(c.z - e.z)));
        treeAspectRatio = treeWidth / treeHeight;
        // LOD-group trees do not get here and keep a bend factor of 0.
        bendFactor = prototypeBendFactor;
    }
    const Transform* transform = prefabObject->QueryComponentTransform();
    // Legacy data sets ignoreScale, which keeps such trees at the size they have without the
    // prefab's scale.
    scale = ignoreScale || transform == nullptr ? Vector3f(1, 1, 1) : transform->GetWorldScaleLossy();
    bounds = AABB(Scale(bounds.GetCenter(), scale), Scale(bounds.GetExtent(), scale));
}

void TreeDatabase::Prototype::GetInstanceMatrix(Matrix4x4f& out, const Vector3f& position, const TreeInstance& instance) const
{
    // A quaternion about y needs half the angle, in radians: a rotation of pi/2 gives y and w of
    // about 0.707. Mesh trees use 0, which is the identity, so their stored rotation has no effect
    // on this matrix.
    const float half = kind == kPrototypeLODGroup ? instance.rotation * 0.5f : 0.0f;
    const Quaternionf rotation(0, std::sin(half), 0, std::cos(half));
    out.SetTRS(position, rotation, Vector3f(scale.x * instance.widthScale, scale.y * instance.heightScale, scale.z * instance.widthScale));
}

// ---- the database ----

void TreeDatabase::Notify(int flags)
{
    if (m_TerrainData != nullptr)
        m_TerrainData->NotifyUsers(TerrainChangedFlags(flags));
}

void TreeDatabase::ValidateTrees()
{
    const int prototypeCount = int(m_TreePrototypes.size());
    std::set<int> invalid;
    // The next slot to write. It is never ahead of i, so moving entries down overwrites nothing
    // that is still to be read. With two prototypes, indices 0, 5, 1 become 0, 1 and 5 is
    // reported.
    size_t kept = 0;
    for (size_t i = 0; i < m_Instances.size(); ++i)
    {
        TreeInstance& tree = m_Instances[i];
        // A stored NaN would pass any clamp: it becomes 0.
        for (float* c : {&tree.position.x, &tree.position.y, &tree.position.z})
            *c = std::isnan(*c) ? 0.0f : std::clamp(*c, 0.0f, 1.0f);
        if (tree.index < 0 || tree.index >= prototypeCount)
        {
            invalid.insert(tree.index);
            continue;
        }
        if (kept != i)
            m_Instances[kept] = tree;
        ++kept;
    }
    m_Instances.resize(kept);
    const int owner = m_TerrainData != nullptr ? m_TerrainData->GetInstanceID() : 0;
    for (int index : invalid)
        ErrorStringObject(Format("Tree removed: invalid prototype %d", index).c_str(), owner);
}

void TreeDatabase::UpdateTreeInstances()
{
    // Validation comes first so that users reacting to the notification find only indices that
    // have a prototype.
    ValidateTrees();
    Notify(kTerrainChangedTrees);
}

bool TreeDatabase::AddTree(const TreeInstance& tree)
{
    if (tree.index < 0 || tree.index >= int(m_TreePrototypes.size()))
    {
        ErrorString(Format("Cannot add tree instance: invalid prototype index %d", tree.index).c_str());
        return false;
    }
    m_Instances.push_back(tree);
    if (m_TerrainData != nullptr)
    {
        const Heightmap& heightmap = m_TerrainData->GetHeightmap();
        TreeInstance& added = m_Instances.back();
        // The caller's height is replaced when there is terrain data. Dividing by the terrain's
        // height makes it a fraction: 30 on a terrain 600 high is stored as 0.05.
        added.position.y = heightmap.GetInterpolatedHeight(added.position.x, added.position.z) / heightmap.GetSize().y;
    }
    UpdateTreeInstances();
    return true;
}

int TreeDatabase::RemoveTrees(const Vector2f& position, float radius, int prototypeIndex)
{
    const float radiusSqr = radius * radius;
    TerrainArray<TreeInstance> kept;
    kept.reserve(m_Instances.size());
    for (const TreeInstance& tree : m_Instances)
    {
        // The 2D position lies on the ground plane, so its y is compared with the tree's z.
        const float dx = tree.position.x - position.x, dz = tree.position.z - position.y;
        if ((prototypeIndex != -1 && prototypeIndex != tree.index) || radiusSqr < dx * dx + dz * dz)
            kept.push_back(tree);
    }
    const int removed = int(m_Instances.size() - kept.size());
    // With nothing removed the list is left alone and the users are not notified.
    if (removed == 0)
        return 0;
    m_Instances.swap(kept);
    UpdateTreeInstances();
    return removed;
}

void TreeDatabase::RecalculateTreePositions()
{
    if (m_TerrainData != nullptr)
    {
        const Heightmap& heightmap = m_TerrainData->GetHeightmap();
        // Heights are stored as fractions of the terrain's height, as in AddTree. Without terrain
        // data they stay as they are, but validation still runs.
        const float height = heightmap.GetSize().y;
        for (TreeInstance& tree : m_Instances)
            tree.position.y = heightmap.GetInterpolatedHeight(tree.position.x, tree.position.z) / height;
    }
    UpdateTreeInstances();
}

void TreeDatabase::SetTreeInstance(int index, const TreeInstance& tree)
{
    // Writes the slot as given and skips ValidateTrees, which could remove entries and shift the
    // indices callers hold. The notification names this one tree instead of announcing a change to
    // all of them.
    m_Instances[size_t(index)] = tree;
    if (m_TerrainData != nullptr)
        m_TerrainData->NotifyUsersOfTree(index);
}

void TreeDatabase::SetTreePrototypes(const TreePrototype* prototypes, int count)
{
    // A negative count is taken as 0. An empty list then makes ValidateTrees remove every
    // instance, since no index is valid any more.
    m_TreePrototypes.assign(prototypes, prototypes + std::max(count, 0));
    // Has to run before the refresh, whose flush makes users read the instances against the new
    // prototypes.
    ValidateTrees();
    RefreshPrototypes();
}

void TreeDatabase::RefreshPrototypes()
{
    TerrainArray<Prototype> previous;
    // The old entries are kept aside because renderers may still use their materials until the
    // flush. The new list starts with default entries.
    previous.swap(m_Prototypes);
    m_Prototypes.resize(m_TreePrototypes.size());
    const int owner = m_TerrainData != nullptr ? m_TerrainData->GetInstanceID() : 0;
    for (size_t i = 0; i < m_TreePrototypes.size(); ++i)
    {
        const TreePrototype& source = m_TreePrototypes[i];
        Velka::GameObject* prefab = source.prefab.IsNull() ? nullptr : static_cast<Velka::GameObject*>(source.prefab);
        if (prefab == nullptr)
        {
            ErrorStringObject("A tree couldn't be loaded because the prefab is missing.", owner);
            // Leaves the default entry, which is not renderable, at position i so that later
            // prototypes keep their indices.
            continue;
        }
        m_Prototypes[i].Set(prefab, source.bendFactor, m_LegacyPrototypeScale);
    }
    Notify(kTerrainChangedFlushAll);
    // The flush dropped every tree renderer, so nothing holds the old copies.
    for (Prototype& old : previous)
        old.DestroyMaterials();
}

void TreeDatabase::RemoveTreePrototype(int) { ErrorString("only implemented in editor"); }

bool TreeDatabase::NeedUpgradeScaledPrototypes() const
{
    if (!m_LegacyPrototypeScale)
        return false;
    for (const TreePrototype& prototype : m_TreePrototypes)
    {
        Velka::GameObject* prefab = prototype.prefab;
        const Transform* transform = prefab != nullptr ? prefab->QueryComponentTransform() : nullptr;
        // Only a scale other than one would look different once it is respected. The limit is on
        // the squared length, so it matches a difference of about 0.00001: a scale of (1.1, 1, 1)
        // gives 0.01 and returns true. Prefabs that are missing or have no transform are passed
        // over.
        if (transform != nullptr && SqrMagnitude(transform->GetWorldScaleLossy() - Vector3f(1, 1, 1)) > 1e-10f)
            return true;
    }
    return false;
}

void TreeDatabase::Cleanup()
{
    // The entries themselves stay in the list with null materials, and users are not notified, so
    // they must have stopped drawing these trees before this call.
    for (Prototype& prototype : m_Prototypes)
        prototype.DestroyMaterials();
}
