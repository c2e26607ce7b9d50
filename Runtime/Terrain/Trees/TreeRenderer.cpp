#include "Runtime/Terrain/Trees/TreeRenderer.h"

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Terrain/Trees/ImposterRenderTexture.h"
#include "Runtime/Terrain/Trees/TreeShaderProperties.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{

Shader* FindTreeShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapper();
    return mapper != nullptr ? mapper->FindShader(VelkaStr(name)) : nullptr;
}
} // namespace

TreeRenderer::TreeRenderer(TreeDatabase& trees, const Vector3f& terrainPosition)
{
    m_ColorSpace = GetActiveColorSpace();
    bool renderable = false;
    for (const TreeDatabase::Prototype& p : trees.GetPrototypes())
        renderable = renderable || p.kind != TreeDatabase::kPrototypeNotRenderable;
    if (!renderable)
        return;
    m_Trees = &trees;
    m_TerrainPosition = terrainPosition;
    if (const TerrainData* data = trees.GetTerrainData())
        m_TerrainSize = data->GetHeightmap().GetSize();
    m_Imposter = std::make_unique<ImposterRenderTexture>(trees);
    m_ImposterRenderTextures = RenderTexture::IsEnabled();

    Shader* shader = FindTreeShader("Hidden/TerrainEngine/BillboardTree");
    if (shader == nullptr)
    {
        ErrorString(
            "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
        shader = FindTreeShader("Diffuse");
    }
    // Without either shader there is nothing to draw billboards with: none
    // are drawn, rather than with a material of no shader.
    if (shader != nullptr)
    {
        m_BillboardMaterial = Velka::Material::CreateMaterial(shader, kTreeBillboardHideFlags);
        SetImposterTexture();
    }
    if (!trees.GetTreePrototypes().empty())
        m_Root = BuildCellTree(trees, m_TerrainPosition, m_TerrainSize, kTreeCellLimit);
    CreateInstanceRenderers();
}

TreeRenderer::~TreeRenderer()
{
    DeleteInstanceRenderers();
    DeleteCellBillboardMeshes(m_BillboardCells);
    if (m_NearBillboardMesh != nullptr)
        DestroySingleObject(m_NearBillboardMesh);
    if (m_BillboardMaterial != nullptr)
        DestroySingleObject(m_BillboardMaterial);
    delete m_Root;
}

void TreeRenderer::CreateInstanceRenderers()
{
    if (m_Trees == nullptr)
        return;
    m_InstanceMap.clear();
    m_InstanceMap.resize_initialized(m_Trees->GetInstances().size(), -1);
    for (size_t i = 0; i < m_Trees->GetInstances().size(); ++i)
        CreateMeshTreeRenderer(int(i));
}

void TreeRenderer::DeleteInstanceRenderers()
{
    dynamic_array<int>(kMemTerrain).swap(m_InstanceMap);
    for (const SceneNode& node : m_MeshTreeNodes)
        static_cast<TreeMeshIntermediateRenderer*>(node.renderer)->~TreeMeshIntermediateRenderer();
    dynamic_array<SceneNode>(kMemTerrain).swap(m_MeshTreeNodes);
    dynamic_array<AABB>(kMemTerrain).swap(m_MeshTreeBounds);
    m_Arena.Reset();
}

namespace
{
Mesh* MeshOfTree(const TreeDatabase& trees, const TreeInstance& tree)
{
    const auto& prototypes = trees.GetPrototypes();
    if (size_t(tree.index) >= prototypes.size())
        return nullptr;
    const TreeDatabase::Prototype& p = prototypes[size_t(tree.index)];
    // A mesh destroyed since the prototypes were built leaves the tree out.
    return p.kind == TreeDatabase::kPrototypeMesh ? dynamic_cast<Mesh*>(Object::IDToPointer(p.mesh)) : nullptr;
}

bool TreeHidden(const TreeInstance& tree) { return tree.widthScale == 0 || tree.heightScale == 0; }
} // namespace

TreeMeshIntermediateRenderer* TreeRenderer::MakeMeshTreeRenderer(int instance, void* place)
{
    const TreeInstance& tree = m_Trees->GetInstances()[size_t(instance)];
    Mesh* mesh = MeshOfTree(*m_Trees, tree);
    if (mesh == nullptr)
        return nullptr;
    const TreeDatabase::Prototype& p = m_Trees->GetPrototypes()[size_t(tree.index)];
    const Vector3f w = TreeInstanceWorldPosition(tree, m_TerrainPosition, m_TerrainSize);
    const Vector3f s(tree.widthScale, tree.heightScale, tree.widthScale);
    const AABB local(Scale(p.bounds.GetCenter(), s), Scale(p.bounds.GetExtent(), s));
    Matrix4x4f matrix;
    matrix.SetTranslate(w);
    auto* renderer = new (place) TreeMeshIntermediateRenderer(instance, mesh, p.materials, matrix, local);
    renderer->SetRenderLayer(std::max(m_Layer, 0));
    const TreeLightProbeChoice probe = ChooseTreeLightProbe(renderer->GetLightProbeMode(), renderer->GetSpecifiedLightProbeIndex(),
                                                            m_FirstLightProbe, m_LightProbeCount, instance);
    renderer->SetLightProbe(probe.mode, probe.index);
    return renderer;
}

void TreeRenderer::CreateMeshTreeRenderer(int instance)
{
    if (MeshOfTree(*m_Trees, m_Trees->GetInstances()[size_t(instance)]) == nullptr)
        return;
    void* place = m_Arena.Allocate(sizeof(TreeMeshIntermediateRenderer), alignof(TreeMeshIntermediateRenderer));
    if (place == nullptr)
        return;
    TreeMeshIntermediateRenderer* renderer = MakeMeshTreeRenderer(instance, place);
    m_InstanceMap[size_t(instance)] = int(m_MeshTreeNodes.size());
    SceneNode node;
    node.renderer = renderer;
    node.layer = uint32_t(std::max(m_Layer, 0));
    // A tree scaled to nothing keeps its renderer, never drawn.
    node.pendingRemoval = TreeHidden(m_Trees->GetInstances()[size_t(instance)]);
    m_MeshTreeNodes.push_back(node);
    m_MeshTreeBounds.push_back(renderer->GetCachedWorldAABB());
}

void TreeRenderer::UpdateTreeInstance(int instance)
{
    if (m_Trees == nullptr || instance < 0 || size_t(instance) >= m_InstanceMap.size() ||
        size_t(instance) >= m_Trees->GetInstances().size())
        return;
    // The cells hold the instance's position, scale and colour in their
    // bounds and billboard meshes.
    RebuildCells();
    const int index = m_InstanceMap[size_t(instance)];
    if (index < 0)
        return;
    SceneNode& node = m_MeshTreeNodes[size_t(index)];
    auto* renderer = static_cast<TreeMeshIntermediateRenderer*>(node.renderer);
    void* place = renderer;
    renderer->~TreeMeshIntermediateRenderer();
    renderer = MakeMeshTreeRenderer(instance, place);
    if (renderer == nullptr)
    {
        // Now of another kind or without its mesh: the storage keeps an
        // empty renderer that culling skips.
        renderer = new (place) TreeMeshIntermediateRenderer(instance, nullptr, dynamic_array<Velka::Material*>(kMemTempAlloc),
                                                            Matrix4x4f::CreateIdentity(), AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
        node.pendingRemoval = true;
    }
    else
        node.pendingRemoval = TreeHidden(m_Trees->GetInstances()[size_t(instance)]);
    m_MeshTreeBounds[size_t(index)] = renderer->GetCachedWorldAABB();
}

void TreeRenderer::RebuildCells()
{
    m_NearMeshTrees.clear();
    m_BillboardCells.clear();
    delete m_Root;
    m_Root = BuildCellTree(*m_Trees, m_TerrainPosition, m_TerrainSize, kTreeCellLimit);
}

void TreeRenderer::SetLightProbeRange(int firstProbe, int probeCount)
{
    if (firstProbe == m_FirstLightProbe && probeCount == m_LightProbeCount)
        return;
    m_FirstLightProbe = firstProbe;
    m_LightProbeCount = probeCount;
    for (const SceneNode& node : m_MeshTreeNodes)
    {
        auto* renderer = static_cast<TreeMeshIntermediateRenderer*>(node.renderer);
        const TreeLightProbeChoice choice = ChooseTreeLightProbe(renderer->GetLightProbeMode(), renderer->GetSpecifiedLightProbeIndex(),
                                                                 firstProbe, probeCount, renderer->GetInstanceIndex());
        renderer->SetLightProbe(choice.mode, choice.index);
    }
}

TreeMeshIntermediateRenderer* TreeRenderer::GetMeshTreeRenderer(int instance) const
{
    if (instance < 0 || size_t(instance) >= m_InstanceMap.size() || m_InstanceMap[size_t(instance)] < 0)
        return nullptr;
    return static_cast<TreeMeshIntermediateRenderer*>(m_MeshTreeNodes[size_t(m_InstanceMap[size_t(instance)])].renderer);
}

void TreeRenderer::CollectSceneNodes(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds) const
{
    for (int i : m_NearMeshTrees)
    {
        const int node = m_InstanceMap[size_t(i)];
        nodes.push_back(m_MeshTreeNodes[size_t(node)]);
        bounds.push_back(m_MeshTreeBounds[size_t(node)]);
    }
}

void TreeRenderer::SetNearTreeProperties(const TreeCameraView& view, const TreeRenderSettings& settings, float squashFactor)
{
    const TimeManager* timeManager = GetTimeManagerPtr();
    const float time = timeManager != nullptr ? float(timeManager->GetCurTime()) : 0.0f;
    const float fullSqr = m_Distances.fullBillboardDistance * m_Distances.fullBillboardDistance;
    const auto& instances = m_Trees->GetInstances();
    const auto& prototypes = m_Trees->GetPrototypes();
    size_t kept = 0;
    for (int i : m_NearMeshTrees)
        if (m_InstanceMap[size_t(i)] >= 0 && instances[size_t(i)].temporaryDistance < fullSqr)
            m_NearMeshTrees[kept++] = i;
    m_NearMeshTrees.resize_uninitialized(kept);
    for (int i : m_NearMeshTrees)
    {
        const TreeInstance& tree = instances[size_t(i)];
        const TreeDatabase::Prototype& p = prototypes[size_t(tree.index)];
        SceneNode& node = m_MeshTreeNodes[size_t(m_InstanceMap[size_t(i)])];
        auto* renderer = static_cast<TreeMeshIntermediateRenderer*>(node.renderer);
        const float d = TreeMeshFade(m_Distances, tree.temporaryDistance);
        const Vector3f w = TreeInstanceWorldPosition(tree, m_TerrainPosition, m_TerrainSize);
        TreeInstanceProperties properties;
        properties.color = TreeInstanceColor(tree.color, tree.lightmapColor);
        properties.scale = Vector4f(p.scale.x * tree.widthScale, p.scale.y * tree.heightScale, p.scale.z * tree.widthScale, 1);
        properties.squashPlane =
            Vector4f(view.forward.x, view.forward.y, view.forward.z, p.treeWidth * tree.widthScale * 0.5f * squashFactor);
        properties.squashAmount = TreeSquashAmount(d);
        const AABB bounds(w, Scale(p.bounds.GetExtent(), Vector3f(tree.widthScale, tree.heightScale, tree.widthScale)));
        properties.wind = settings.windAt != nullptr ? settings.windAt(bounds) : Vector4f(0, 0, 0, 0);
        properties.bend = CalculateTreeBend(bounds, p.bendFactor * d, time, properties.wind);
        SetTreeInstanceBlock(renderer->GetTreeBlock(), properties);
        renderer->SetShadows(d >= 1.0f);
        renderer->SetRenderLayer(m_Layer);
        node.layer = uint32_t(m_Layer);
    }
}

bool TreeRenderer::ImposterActive() const
{
    return m_Imposter != nullptr && m_Imposter->GetTexture() != nullptr && RenderTexture::IsEnabled();
}

void TreeRenderer::SetImposterTexture()
{
    const Corvex::FastPropertyName mainTex("_MainTex");
    if (m_BillboardMaterial != nullptr && m_Imposter != nullptr && m_BillboardMaterial->HasProperty(mainTex))
        m_BillboardMaterial->SetTexture(mainTex, m_Imposter->GetTexture());
}

void TreeRenderer::RebuildCellTree(int limit)
{
    m_NearMeshTrees.clear();
    m_Rebuild = true;
    if (m_Trees == nullptr)
        return;
    // The old cells' meshes go with them.
    m_BillboardCells.clear();
    delete m_Root;
    m_Root = BuildCellTree(*m_Trees, m_TerrainPosition, m_TerrainSize, limit);
}

bool TreeRenderer::TakeRebuildFlag()
{
    const bool rebuild = m_Rebuild;
    m_Rebuild = false;
    return rebuild;
}

void TreeRenderer::AddTreeInstance()
{
    if (m_Trees == nullptr || m_Trees->GetInstances().empty())
        return;
    const TreeInstance& tree = m_Trees->GetInstances().back();
    const auto& prototypes = m_Trees->GetPrototypes();
    // The map keeps one entry per instance, with or without a renderer.
    m_InstanceMap.resize_initialized(m_Trees->GetInstances().size(), -1);
    if (size_t(tree.index) >= prototypes.size() || prototypes[size_t(tree.index)].kind != TreeDatabase::kPrototypeMesh)
        return;
    if (m_Root == nullptr || !InsertIntoCellTree(m_Root, m_TerrainPosition, m_TerrainSize, kTreeCellLimit))
        RebuildCells();
    CreateMeshTreeRenderer(int(m_Trees->GetInstances().size()) - 1);
}

void TreeRenderer::DrawBillboardMesh(Mesh& mesh, const TreeCameraView& view, int layer)
{
    auto* renderer = new MeshIntermediateRenderer;
    if (renderer == nullptr)
        return;
    renderer->Initialize(Matrix4x4f::CreateIdentity(), &mesh, mesh.GetLocalAABB(), PPtr<Velka::Material>(m_BillboardMaterial), layer,
                         kShadowCastingOn, true, 0);
    renderer->SetCustomPropertiesShared(&m_BillboardBlock);
    view.output->Add(renderer);
}

void TreeRenderer::Render(const TreeCameraView& view, const TreeRenderSettings& settings)
{
    if (m_Trees == nullptr)
        return;
    if (TakeRebuildFlag())
    {
        DeleteInstanceRenderers();
        CreateInstanceRenderers();
    }
    m_Layer = settings.layer;
    Plane planes[6];
    ExtractProjectionPlanes(view.worldToClip, planes);
    if (m_Root == nullptr)
    {
        m_NearMeshTrees.clear();
        return;
    }
    // Render textures that come or go need an imposter made for them.
    if (RenderTexture::IsEnabled() != m_ImposterRenderTextures)
    {
        m_ImposterRenderTextures = RenderTexture::IsEnabled();
        m_Imposter = std::make_unique<ImposterRenderTexture>(*m_Trees);
        SetImposterTexture();
    }
    const bool imposter = ImposterActive();
    m_Distances = ComputeTreeDistances(settings.treeDistance, settings.billboardDistance, settings.crossFadeLength, imposter);
    const float fullSqr = m_Distances.fullBillboardDistance * m_Distances.fullBillboardDistance;
    const float treeSqr = m_Distances.treeDistance * m_Distances.treeDistance;

    const int colorSpace = GetActiveColorSpace();
    if (colorSpace != m_ColorSpace)
    {
        m_ColorSpace = colorSpace;
        DeleteCellBillboardMeshes(m_BillboardCells);
    }
    TreeBillboardSource source;
    source.trees = m_Trees;
    source.terrainPosition = m_TerrainPosition;
    source.terrainSize = m_TerrainSize;
    source.areas = m_Imposter != nullptr ? &m_Imposter->GetAreas() : nullptr;
    source.linear = colorSpace == kLinearColorSpace;

    dynamic_array<TreeCell*> previous(kMemTempAlloc);
    dynamic_array<int> nearBillboards(kMemTempAlloc);
    BeginBillboardCellFrame(m_BillboardCells, previous);
    m_NearMeshTrees.clear();
    TreeCellCull cull;
    cull.planes = planes;
    cull.camera = view.position;
    cull.fullBillboardDistanceSqr = fullSqr;
    cull.treeDistanceSqr = treeSqr;
    cull.billboards = &source;
    cull.billboardCells = &m_BillboardCells;
    cull.nearBillboards = &nearBillboards;
    cull.nearMeshTrees = &m_NearMeshTrees;
    cull.Run(m_Root);
    EndBillboardCellFrame(previous);

    SetTreeLightGlobals(GetDefaultPassContext().properties, settings.lights, settings.lightCount);

    if (imposter && view.camera != nullptr && m_Imposter->UpdateImposters(*view.camera))
        SetImposterTexture();
    float squashFactor = 1.0f;
    if (imposter)
    {
        float heightFactor = 0;
        m_Imposter->GetBillboardAngleParams(heightFactor, squashFactor);
        SetTreeBillboardCameraBlock(m_BillboardBlock, m_Imposter->GetCameraToWorld(), view.position, squashFactor, heightFactor, treeSqr);
    }
    SetNearTreeProperties(view, settings, squashFactor);
    if (m_BillboardMaterial == nullptr || view.output == nullptr)
        return;
    for (TreeCell* cell : m_BillboardCells)
        if (cell->billboardMesh != nullptr)
            DrawBillboardMesh(*cell->billboardMesh, view, settings.layer);
    if (imposter && !nearBillboards.empty())
    {
        if (m_NearBillboardMesh == nullptr)
        {
            m_NearBillboardMesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
            m_NearBillboardMesh->Reset();
            m_NearBillboardMesh->SetHideFlags(kTreeBillboardHideFlags);
            m_NearBillboardMesh->SetVertexColorsSwizzled(gGraphicsCaps.needsToSwizzleVertexColors);
            m_NearBillboardMesh->MarkDynamic();
        }
        BuildNearBillboardMesh(*m_NearBillboardMesh, source, nearBillboards);
        DrawBillboardMesh(*m_NearBillboardMesh, view, settings.layer);
    }
}
