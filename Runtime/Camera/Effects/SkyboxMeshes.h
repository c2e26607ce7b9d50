#pragma once
// The two fixed meshes the sky is drawn with: a cube of six separately
// drawn faces (one pass per face of a six-sided sky) and a finely
// tessellated unit sphere (every other sky). Both live on the graphics
// device until CleanupSkyboxMeshes and are built again by their getters
// after a device loss or a cleanup; the formats belong to the vertex format
// cache and are never released here.
// Threading: main thread, while rendering.
// Errors: none; a device without buffers answers null.
#include <cstddef>
#include <cstdint>
#include <vector>

class VertexBuffer;
class VertexFormat;

// Position, opaque white, u and v: channels vertex, colour, first texture
// coordinate in their default formats.
struct SkyboxCubeVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(SkyboxCubeVertex) == 24);

// A unit direction, opaque white, and the direction again as a
// three-component texture coordinate.
struct SkyboxSphereVertex
{
    float x, y, z;
    uint32_t color;
    float tx, ty, tz;
};
static_assert(sizeof(SkyboxSphereVertex) == 28);
static_assert(offsetof(SkyboxSphereVertex, tx) == 16);

// Vertex, colour and first texture coordinate.
inline constexpr uint32_t kSkyboxVertexChannels = 13;
inline constexpr int kSkyboxCubeVertexCount = 36;

// Face i of the cube is vertices 6i to 6i + 5: +Z, -Z, +X, -X, +Y, -Y.
const SkyboxCubeVertex* GetSkyboxCubeVertices();

VertexBuffer* GetSkyboxCubeVertexBuffer();
VertexFormat* GetSkyboxCubeVertexFormat();
VertexBuffer* GetSkyboxSphereVertexBuffer();
VertexFormat* GetSkyboxSphereVertexFormat();
// Valid once the sphere buffer was built.
int GetSkyboxSphereVertexCount();
// With a device, deletes both buffers (cube first); without one, nothing.
void CleanupSkyboxMeshes();

// The sphere's triangles, three vertices each, in drawing order.
void BuildSkyboxSphereVertices(std::vector<SkyboxSphereVertex>& out);
