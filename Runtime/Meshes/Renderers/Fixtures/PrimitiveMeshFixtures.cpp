/*
 * Builds one small single-sub-mesh fixture per primitive type, collects them in a file description
 * and writes that out once at the end. Each mesh takes its name from the primitive table, and that
 * same name finds its local ID among the built-in resource rows.
 */
#include "Runtime/Meshes/Renderers/Fixtures/PrimitiveMeshFixtures.h"

#include <cstring>

#include "Runtime/Meshes/Fixtures/MeshFixtures.h"
#include "Runtime/Meshes/Renderers/Primitives.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
// Both class and name must match, so a row of another class with the same name is passed over; 0
// means no row matched.
SInt64 LocalIDOf(const char* name)
{
    for (const BuiltinResourceRow& row : kBuiltinResourceRows)
        if (row.classID == CLASS_ID(Mesh) && std::strcmp(row.name, name) == 0)
            return row.localFileID;
    return 0;
}
} // namespace

void WriteBuiltinPrimitiveMeshFile(SerializeByteArray& out, bool bigEndian, bool typeTrees)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    for (int type = 0; type < kPrimitiveTypeCount; ++type)
    {
        MeshFixtureOptions options;
        options.name = GetPrimitiveDescription(type)->meshName;
        options.vertexCount = PrimitiveFixtureVertexCount(type);
        options.subMeshCount = 1;
        options.skin = false;
        options.blendShapes = false;
        Mesh* mesh = MakeFixtureMesh(options);
        AddMeshFixture(description, *mesh, LocalIDOf(options.name));
        DeleteObjectUnlocked(mesh);
    }
    WriteSerializedFile(description, out);
}
