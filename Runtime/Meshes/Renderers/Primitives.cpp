/*
 * Builds ready-made shape objects from a fixed table that pairs each type number with an object
 * name, a collider class and a built-in mesh name. Both creation functions look the type up first,
 * so an unknown number ends in null before anything is made. The object is created together with
 * its components, then its mesh, collider fit and material are filled in, in that order.
 */
#include "Runtime/Meshes/Renderers/Primitives.h"

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Indexed by PrimitiveType, so the rows must stay in the order of that enum: type 3 is
// kPrimitiveCube and reads the Cube row. The cylinder shares the capsule's collider class.
const PrimitiveDescription kPrimitives[kPrimitiveTypeCount] = {
    {"Sphere", "SphereCollider", "New-Sphere.fbx"},      {"Capsule", "CapsuleCollider", "New-Capsule.fbx"},
    {"Cylinder", "CapsuleCollider", "New-Cylinder.fbx"}, {"Cube", "BoxCollider", "Cube.fbx"},
    {"Plane", "MeshCollider", "New-Plane.fbx"},          {"Quad", "MeshCollider", "Quad.fbx"},
};
} // namespace

const PrimitiveDescription* GetPrimitiveDescription(int type)
{
    return type >= 0 && type < kPrimitiveTypeCount ? &kPrimitives[type] : nullptr;
}

Velka::GameObject* CreatePrimitive(int type)
{
    const PrimitiveDescription* primitive = GetPrimitiveDescription(type);
    return primitive != nullptr ? CreatePrimitiveGameObject(VelkaStr(primitive->name), type) : nullptr;
}

Velka::GameObject* CreatePrimitiveGameObject(const VelkaStr& name, int type)
{
    const PrimitiveDescription* primitive = GetPrimitiveDescription(type);
    if (primitive == nullptr)
        return nullptr;
    // The collider classes belong to the physics layer; a player built
    // without it makes the shape without one instead of logging a failure.
    const int colliderClass = Object::StringToClassID(primitive->colliderClass);
    const bool withCollider = colliderClass != -1 && Object::ClassIDToRTTI(colliderClass) != nullptr;
    Velka::GameObject* go = withCollider ? CreateGameObject(name, "MeshFilter", primitive->colliderClass, "MeshRenderer", nullptr)
                                         : CreateGameObject(name, "MeshFilter", "MeshRenderer", nullptr);
    if (go == nullptr)
        return nullptr;
    // The mesh must be on the filter before the collider is reset below, because the reset fits
    // the collider to it. Sphere, capsule and cylinder (0 to 2) keep the collider as created.
    Object* mesh = GetBuiltinResourceManager().GetResource(CLASS_ID(Mesh), VelkaStr(primitive->meshName));
    if (MeshFilter* filter = go->QueryComponent<MeshFilter>())
        filter->SetSharedMesh(PPtr<Mesh>(mesh != nullptr ? mesh->GetInstanceID() : 0));
    // Cube, plane and quad: the collider fits itself to the new mesh.
    if (type >= kPrimitiveCube)
        if (Velka::Component* collider = go->QueryComponentImplementation(CLASS_ID(Collider)))
            SmartResetObject(*collider);
    if (Renderer* renderer = go->QueryComponent<Renderer>())
    {
        Velka::Material* material = Velka::Material::GetDefaultDiffuseMaterial();
        renderer->SetMaterial(PPtr<Velka::Material>(material != nullptr ? material->GetInstanceID() : 0), 0);
    }
    return go;
}
