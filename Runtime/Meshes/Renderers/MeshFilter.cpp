/*
 * Pushes a filter's mesh to the renderer and particle emitter on the same game object, in two
 * ways. Setting a mesh goes through NotifyRenderers, which tells both unconditionally; loading and
 * added components go through AssignMeshToRenderer, which tells only those holding a different
 * mesh. Receivers are looked up anew each time, so none is cached here.
 */
#include "Runtime/Meshes/Renderers/MeshFilter.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/MeshRenderersHooks.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(MeshFilter, &MeshFilter::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)

namespace
{
// The renderer is told only when it is exactly a mesh renderer: classes
// derived from it take their mesh their own way.
MeshRenderer* ExactMeshRenderer(const Velka::GameObject& go)
{
    return static_cast<MeshRenderer*>(go.QueryComponentExactTypeImplementation(CLASS_ID(MeshRenderer)));
}

// Returns null while the setMesh hook is empty, so callers can use that hook unchecked whenever
// they get an emitter.
Velka::Component* MeshEmitter(const Velka::GameObject& go)
{
    if (GetMeshRenderersHooks().meshEmitter.setMesh == nullptr)
        return nullptr;
    return go.QueryComponentImplementation(CLASS_ID(MeshParticleEmitter));
}
} // namespace

MeshFilter::MeshFilter(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

void MeshFilter::InitializeClass()
{
    // Lets data that stored the reference as m_LodMesh load into m_Mesh.
    RegisterAllowNameConversion("MeshFilter", "m_LodMesh", "m_Mesh");
    // Covers a renderer or emitter added after the filter, which would otherwise have missed the
    // mesh.
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kDidAddComponent, &DidAddComponentMessage, kDidAddComponent.m_DataType);
}

void MeshFilter::DidAddComponentMessage(Object* receiver, int, MessageData&) { static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer(); }

void MeshFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    AssignMeshToRenderer();
}

Mesh* MeshFilter::GetSharedMesh() const { return m_Mesh; }

void MeshFilter::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    NotifyRenderers();
}

void MeshFilter::SetInstantiatedMesh(Mesh* mesh) { SetSharedMesh(PPtr<Mesh>(mesh != nullptr ? mesh->GetInstanceID() : 0)); }

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* instance = Mesh::GetInstantiatedMesh(m_Mesh, this);
    const int instanceID = instance != nullptr ? instance->GetInstanceID() : 0;
    // Notifies only when the instance differs from the current reference, so repeated calls stay
    // quiet. The reference is stored first because NotifyRenderers reads m_Mesh.
    if (instanceID != m_Mesh.GetInstanceID())
    {
        m_Mesh = PPtr<Mesh>(instanceID);
        NotifyRenderers();
    }
    return instance;
}

void MeshFilter::NotifyRenderers()
{
    Velka::GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    if (MeshRenderer* renderer = ExactMeshRenderer(*go))
        renderer->OnMeshChanged(m_Mesh);
    if (Velka::Component* emitter = MeshEmitter(*go))
        GetMeshRenderersHooks().meshEmitter.setMesh(*emitter, m_Mesh);
}

void MeshFilter::AssignMeshToRenderer()
{
    Velka::GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    MeshRenderer* renderer = ExactMeshRenderer(*go);
    if (renderer != nullptr && renderer->GetSharedMeshReference() != m_Mesh)
        renderer->OnMeshChanged(m_Mesh);
    Velka::Component* emitter = MeshEmitter(*go);
    const MeshRenderersHooks::MeshEmitterEntries& hooks = GetMeshRenderersHooks().meshEmitter;
    // Without a getMesh hook there is nothing to compare with, so the mesh is set every time.
    if (emitter != nullptr && (hooks.getMesh == nullptr || hooks.getMesh(*emitter) != m_Mesh))
        hooks.setMesh(*emitter, m_Mesh);
}
