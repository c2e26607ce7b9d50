#pragma once
// MeshFilter (class 33): names the mesh a game object shows and pushes it to
// the mesh renderer (exactly class 23) and a mesh particle emitter (class 87
// or derived) on the same object, on every set, after loading and whenever a
// component is added.
// Threading: main thread only. Ownership: holds a reference, owns nothing;
// the instantiated copy belongs to the object model like any mesh.
// Errors: none of its own; a missing mesh is a null reference.
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Mesh;

// The mesh particle emitter belongs to the particle subsystem; it reads and
// sets its mesh through the mesh renderers' table (MeshRenderersHooks::
// meshEmitter), which the player fills; empty, emitters are not told.

class MeshFilter : public Velka::Component
{
    REGISTER_DERIVED_CLASS(MeshFilter, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshFilter(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Both notifications happen even when the reference stays the same.
    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMeshReference() const { return m_Mesh; }
    Mesh* GetSharedMesh() const;
    void SetInstantiatedMesh(Mesh* mesh);
    // The per-object copy, made on first use.
    Mesh* GetInstantiatedMesh();

    void OnDidAddMesh() { AssignMeshToRenderer(); }

protected:
    ~MeshFilter() override = default;

private:
    void NotifyRenderers();
    void AssignMeshToRenderer();
    static void DidAddComponentMessage(Object* receiver, int messageID, MessageData& data);

    PPtr<Mesh> m_Mesh;
};

void RegisterClass_MeshFilter();

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh", TransferMetaFlags(2048));
}
