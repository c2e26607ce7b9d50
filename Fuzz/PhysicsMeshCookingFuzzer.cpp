// Cooks fuzzed meshes through the physics layer: convex hulls and triangle
// meshes from arbitrary points (degenerate, huge, NaN and infinite values
// included) and indices. Every cooking either fails with an error or gives
// bytes that read back into a mesh within the limits: at most the vertex
// limit and 255 polygons for hulls, finite vertices, indices inside the
// vertices; the mesh then takes a ray. Aborts on anything else.
// Input: one mode byte (bit 0: triangles instead of a hull; for a hull, bits
// 1 to 7 are n, its vertex limit being 4 + 2n up to 256; for triangles, bit
// 1 asks for 16-bit indices), a 32-bit point count, the points as float
// triples, then for triangles 32-bit index triples to the end.
// Built with VELKA_PHYSICS_MESH_COOKING_SEEDS it is instead the seed writer,
// which also runs each seed through the checks:
//   VelkaPhysicsMeshCookingSeeds <dir>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "External/PhysX/PxCooking.h"
#include "External/PhysX/PxExtensions.h"
#include "External/PhysX/PxFoundation.h"
#include "External/PhysX/PxGeometryQuery.h"
#include "External/PhysX/PxPhysics.h"
#include "Fuzz/SeedFiles.h"

namespace
{
// Turns one byte string into a cooking request, cooks it, reads the bytes back and checks the
// resulting mesh. RunOne decodes the input and hands it to CookHull or CookTriangles, which share
// one process-wide CookingFuzzLayer and end in RayAt. A refusal by the cooker is a normal outcome,
// while a broken expectation goes through Check and aborts. The seed build's main encodes its
// meshes with Seed in the layout RunOne decodes, so those two must change together.
class CookingFuzzAllocator : public physx::PxAllocatorCallback
{
public:
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up to
    // the next 16: 20 becomes 32, and 32 stays 32.
    void* allocate(size_t size, const char*, const char*, int) override { return std::aligned_alloc(16, (size + 15) & ~size_t(15)); }
    void deallocate(void* ptr) override { std::free(ptr); }
};

// Swallows the reports, since refused meshes are expected here in great number. Success or failure
// is judged from return values and output sizes instead.
class CookingFuzzErrors : public physx::PxErrorCallback
{
public:
    void reportError(physx::PxErrorCode::Enum, const char*, const char*, int) override {}
};

// Owns the callbacks together with the SDK objects that use them. The foundation keeps references
// to allocator and errors, so both must live as long as it does; nothing here releases the SDK
// objects.
struct CookingFuzzLayer
{
    CookingFuzzAllocator allocator;
    CookingFuzzErrors errors;
    physx::PxFoundation* foundation = nullptr;
    physx::PxPhysics* physics = nullptr;
    physx::PxCooking* cooking = nullptr;

    // The order matters: physics and cooking are both made from the foundation, and cooking takes
    // its tolerances from physics so that both work at the same scale.
    CookingFuzzLayer()
    {
        foundation = physx::PxCreateFoundation(physx::PX_PHYSICS_VERSION, allocator, errors);
        physics = physx::PxCreatePhysics(physx::PX_PHYSICS_VERSION, *foundation, physx::PxTolerancesScale());
        cooking = physx::PxCreateCooking(physx::PX_PHYSICS_VERSION, *foundation, physx::PxCookingParams(physics->getTolerancesScale()));
        if (foundation == nullptr || physics == nullptr || cooking == nullptr)
            abort();
    }
};

// Aborting rather than returning an error is what makes the fuzzer record the input as a crash;
// the message tells which expectation broke.
void Check(bool ok, const char* what)
{
    if (!ok)
    {
        fprintf(stderr, "PhysicsMeshCookingFuzzer: %s\n", what);
        abort();
    }
}

// Shoots straight down from y = 1000 at the mesh in its identity pose. For the cube seed, whose
// top lies at y = 1, the hit is at distance 999. A miss is fine too, as arbitrary points need not
// lie under the ray.
void RayAt(const physx::PxGeometry& geometry)
{
    physx::PxRaycastHit hit;
    const physx::PxU32 n =
        physx::PxGeometryQuery::raycast(physx::PxVec3(0.0f, 1e3f, 0.0f), physx::PxVec3(0.0f, -1.0f, 0.0f), geometry,
                                        physx::PxTransform(physx::PxIdentity), physx::PX_MAX_F32, physx::PxHitFlag::eDEFAULT, 1, &hit);
    Check(n <= 1, "more hits than asked for");
    // The hit is filled in only when one is reported, so its fields are not looked at after a
    // miss.
    if (n == 1)
        Check(std::isfinite(hit.distance) && hit.position.isFinite() && hit.normal.isFinite(), "a hit not finite");
}

// Cooks into memory, reads the result back as a mesh and checks it against the same limit that was
// given to the cooker. The points must outlive the cooking, because the descriptor only points at
// them.
void CookHull(CookingFuzzLayer& layer, const std::vector<physx::PxVec3>& points, physx::PxU16 limit)
{
    physx::PxConvexMeshDesc desc;
    desc.points.data = points.data();
    desc.points.count = static_cast<physx::PxU32>(points.size());
    desc.points.stride = sizeof(physx::PxVec3);
    desc.flags = physx::PxConvexFlag::eCOMPUTE_CONVEX;
    desc.vertexLimit = limit;
    physx::PxDefaultMemoryOutputStream out;
    if (!layer.cooking->cookConvexMesh(desc, out))
    {
        // A refusal must leave the stream empty, so that a caller cannot mistake a partly written
        // hull for a usable one.
        Check(out.getSize() == 0, "a failed hull wrote bytes");
        return;
    }
    // The input stream reads from the buffer of the output stream without copying it, so out has
    // to stay alive and unchanged while in is used.
    physx::PxDefaultMemoryInputData in(out.getData(), out.getSize());
    physx::PxConvexMesh* mesh = layer.physics->createConvexMesh(in);
    Check(mesh != nullptr, "cooked hull bytes not read back");
    // Four is the least for a solid: a tetrahedron has 4 vertices and 4 faces. This also holds at
    // the smallest limit RunOne passes, 4, where the vertex count must be exactly 4.
    Check(mesh->getNbVertices() >= 4 && mesh->getNbVertices() <= limit, "hull vertex count out of the limit");
    Check(mesh->getNbPolygons() >= 4 && mesh->getNbPolygons() <= physx::kPxMaxHullPolygons, "hull polygon count out of the limit");
    for (physx::PxU32 i = 0; i < mesh->getNbVertices(); ++i)
        Check(mesh->getVertices()[i].isFinite(), "hull vertex not finite");
    RayAt(physx::PxConvexMeshGeometry(mesh));
    // The layer lives across inputs, so a mesh not released here would add up over a long run.
    mesh->release();
}

// Follows the same course as CookHull, but the indices may point past the points. The cooker must
// then refuse them or leave only indices inside the cooked vertices.
void CookTriangles(CookingFuzzLayer& layer, const std::vector<physx::PxVec3>& points, const std::vector<uint32_t>& indices, bool narrow)
{
    // Narrowing keeps the low 16 bits, so 65537 becomes 1 and a wide index out of range can turn
    // into a valid one. The copy is declared at function scope because the descriptor points into
    // it during cooking.
    std::vector<uint16_t> small(indices.begin(), indices.end());
    physx::PxTriangleMeshDesc desc;
    desc.points.data = points.data();
    desc.points.count = static_cast<physx::PxU32>(points.size());
    desc.triangles.count = static_cast<physx::PxU32>(indices.size() / 3);
    desc.triangles.data = narrow ? static_cast<const void*>(small.data()) : indices.data();
    desc.flags = narrow ? physx::PxMeshFlag::e16_BIT_INDICES : 0u;
    physx::PxDefaultMemoryOutputStream out;
    if (!layer.cooking->cookTriangleMesh(desc, out))
    {
        Check(out.getSize() == 0, "failed triangles wrote bytes");
        return;
    }
    physx::PxDefaultMemoryInputData in(out.getData(), out.getSize());
    physx::PxTriangleMesh* mesh = layer.physics->createTriangleMesh(in);
    Check(mesh != nullptr, "cooked triangle bytes not read back");
    // Cooking may drop triangles but not add them. The quad seed has three, the middle one (0, 0,
    // 1) without area, so any count from 1 to 3 passes.
    Check(mesh->getNbTriangles() >= 1 && mesh->getNbTriangles() <= desc.triangles.count, "triangle count grew");
    const auto* tris = static_cast<const physx::PxU32*>(mesh->getTriangles());
    for (physx::PxU32 i = 0; i < mesh->getNbTriangles() * 3; ++i)
        Check(tris[i] < mesh->getNbVertices(), "triangle index past the vertices");
    // The remap gives the input triangle each cooked triangle came from, so its entries are held
    // against the input count, not the possibly smaller cooked one.
    for (physx::PxU32 i = 0; i < mesh->getNbTriangles(); ++i)
        Check(mesh->getTrianglesRemap()[i] < desc.triangles.count, "remap past the input triangles");
    RayAt(physx::PxTriangleMeshGeometry(mesh));
    mesh->release();
}

void RunOne(const uint8_t* data, size_t size)
{
    // Built on the first call and kept for the process, as PhysX allows a single foundation at a
    // time and setup is too slow to repeat per input.
    static CookingFuzzLayer layer;
    if (size < 5)
        return;
    const uint8_t mode = data[0];
    uint32_t count;
    // Copied rather than cast, because the count starts at an odd offset in the input. It is taken
    // in the machine's byte order, as Seed writes it.
    std::memcpy(&count, data + 1, 4);
    data += 5;
    size -= 5;
    // Counts beyond the bytes given are passed on for the hull, where the
    // layer must refuse them before reading; for everything else only what
    // the input holds.
    const size_t available = size / sizeof(physx::PxVec3);
    const bool hull = (mode & 1) == 0;
    // Taking the smaller number keeps a huge count from causing a huge allocation: a count of 4
    // billion with 30 bytes left gives 2 points.
    std::vector<physx::PxVec3> points(std::min<size_t>(count, available));
    if (!points.empty())
        std::memcpy(points.data(), data, points.size() * sizeof(physx::PxVec3));
    data += points.size() * sizeof(physx::PxVec3);
    size -= points.size() * sizeof(physx::PxVec3);
    if (hull)
    {
        // Mode 0 gives 4, mode 12 gives 4 + 2 * 6 = 16, and mode 0xfe gives 258, cut to 256.
        const auto limit = static_cast<physx::PxU16>(std::min(256, 4 + 2 * (mode >> 1)));
        // Both conditions are needed. A count over the maximum with its points present goes
        // through CookHull, and a short input with a count within the maximum is cooked from the
        // points it holds.
        if (count > physx::kPxMaxCookingVertices && count > points.size())
        {
            physx::PxConvexMeshDesc desc;
            desc.points.data = points.empty() ? nullptr : points.data();
            desc.points.count = count;
            physx::PxDefaultMemoryOutputStream out;
            Check(!layer.cooking->cookConvexMesh(desc, out), "an oversized hull was cooked");
            return;
        }
        CookHull(layer, points, limit);
        return;
    }
    // Whole triangles only: 30 bytes give 6 indices and the last 6 bytes are ignored. When the
    // count asked for more points than the input held, fewer than 12 bytes remain and there are no
    // indices.
    std::vector<uint32_t> indices(size / 12 * 3);
    if (!indices.empty())
        std::memcpy(indices.data(), data, indices.size() * 4);
    CookTriangles(layer, points, indices, (mode & 2) != 0);
}
} // namespace

#ifdef VELKA_PHYSICS_MESH_COOKING_SEEDS
namespace
{
// Writes the mode, the count, the points and the indices without padding, so the cube gives 1 + 4
// + 8 * 12 = 101 bytes. Hull seeds leave the indices out.
std::string Seed(uint8_t mode, const std::vector<physx::PxVec3>& points, const std::vector<uint32_t>& indices = {})
{
    std::string bytes(1, static_cast<char>(mode));
    const auto count = static_cast<uint32_t>(points.size());
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    bytes.append(reinterpret_cast<const char*>(points.data()), points.size() * sizeof(physx::PxVec3));
    bytes.append(reinterpret_cast<const char*>(indices.data()), indices.size() * 4);
    return bytes;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    std::vector<physx::PxVec3> cube, ball;
    // The three low bits of i pick the signs of x, y and z, giving each corner once: i = 5 is (1,
    // -1, 1).
    for (int i = 0; i < 8; ++i)
        cube.emplace_back(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
    // Spreads 600 points over the unit sphere, with y falling evenly from just under 1 to just
    // above -1 and r keeping each point on the surface. That is far more than 256 vertices, so the
    // vertex limit has to take effect.
    for (int i = 0; i < 600; ++i)
    {
        const double y = 1.0 - 2.0 * (i + 0.5) / 600.0, r = std::sqrt(1.0 - y * y), phi = 2.399963229728653 * i;
        ball.emplace_back(static_cast<float>(r * std::cos(phi)), static_cast<float>(y), static_cast<float>(r * std::sin(phi)));
    }
    // The points share y = 0, so they span no volume.
    const std::vector<physx::PxVec3> flat = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0.5f, 0, 0.5f}};
    const std::vector<physx::PxVec3> wild = {{0, 0, 0}, {1e30f, 0, 0}, {0, NAN, 0}, {0, 0, INFINITY}, {1, 1, 1}};
    const std::vector<physx::PxVec3> quad = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    struct
    {
        const char* name;
        std::string bytes;
    } seeds[] = {
        {"hull-cube", Seed(0xfe, cube)},
        {"hull-ball-limit-16", Seed(6 << 1, ball)},
        {"hull-ball", Seed(0xfe, ball)},
        {"hull-flat", Seed(0xfe, flat)},
        {"hull-wild", Seed(0xfe, wild)},
        {"triangles-quad", Seed(1, quad, {0, 2, 1, 0, 0, 1, 0, 3, 2})},
        {"triangles-quad-16", Seed(3, quad, {0, 2, 1, 0, 3, 2})},
        {"triangles-past-vertices", Seed(1, quad, {0, 1, 9})},
    };
    // Counts the files that could not be written and becomes the exit status; a seed that fails a
    // check aborts in RunOne instead.
    int failed = 0;
    for (const auto& s : seeds)
    {
        failed += WriteSeedFile(argv[1], s.name, s.bytes) ? 0 : 1;
        // Each seed passes the target's own checks.
        RunOne(reinterpret_cast<const uint8_t*>(s.bytes.data()), s.bytes.size());
    }
    return failed;
}
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunOne(data, size);
    return 0;
}
#endif
