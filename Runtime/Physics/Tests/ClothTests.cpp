// Cloth on a skinned quad: a hanging quad's written-back vertices fall under
// gravity and keep their edge lengths, the setters' clamps and messages, the
// refusals of initialization, the collider spheres and capsules, and the
// cloth update beside the skinning jobs.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>

#include "External/PhysX/PxCloth.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Renderers/MeshRenderersHooks.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/Fixtures/PhysicsFixtures.h"
#include "Runtime/Physics/PhysicsMeshCooking.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Tests/ClothWorldTestSupport.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "TestSupport/LogCapture.h"

namespace clothtests
{
// The quads index vertices row by row, so vertex i sits at column i % kSide and row i / kSide.
// With 16 a side that makes 256 particles, with the corner farthest from the fixed row at index
// 255.
constexpr int kSide = 16;
// Sixteen vertices leave fifteen gaps, so the big quad is 1.5 units along each edge, not 1.6.
constexpr float kSpacing = 0.1f;

// Base fixture for the tests that need a running cloth world. Nothing advances the cloth by itself
// here: a test steps it by calling PhysicsManager::UpdateCloth and then the cloth's LateUpdate.
class ClothTest : public ClothWorldTest
{
protected:
    void SetUp() override
    {
        ResetObjectModel();
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // A fatal failure inside a helper returns from that helper alone. The wrapper makes it end
        // SetUp as well, so the time check below does not run on a world that failed to start.
        ASSERT_NO_FATAL_FAILURE(StartClothWorld());
        // The fall and fade tests count frames, so a zero time step would leave them running to
        // their deadlines with nothing moving.
        ASSERT_GT(GetTimeManager().GetDeltaTime(), 0.0f);
    }
    void TearDown() override { StopClothWorld(); }
    // Plain pointers to objects that belong to the object model. The struct frees nothing, and a
    // test that destroys the game object must stop using the other pointers too.
    struct Rig
    {
        Velka::GameObject* go = nullptr;
        SkinnedMeshRenderer* renderer = nullptr;
        Cloth* cloth = nullptr;
        Mesh* mesh = nullptr;
    };
    // The cloth is added to a renderer that already has its mesh.
    static Rig MakeRig(Mesh* mesh)
    {
        Rig rig;
        rig.go = CreateGameObject("ClothQuad", "Transform", nullptr);
        VelkaStr error;
        rig.renderer =
            static_cast<SkinnedMeshRenderer*>(AddComponentWithRequirements(*rig.go, CLASS_ID(SkinnedMeshRenderer), nullptr, &error));
        // The function returns a value, so the fatal ASSERT macros, which expand to a bare return,
        // cannot be used in it.
        EXPECT_NE(rig.renderer, nullptr) << error;
        rig.mesh = mesh;
        rig.renderer->SetMesh(mesh);
        rig.cloth = static_cast<Cloth*>(AddComponentWithRequirements(*rig.go, CLASS_ID(Cloth), nullptr, &error));
        EXPECT_NE(rig.cloth, nullptr) << error;
        return rig;
    }
    // The top row (z = 0) fixed, the rest free, then set up again.
    static void FixTopRow(Cloth& cloth)
    {
        // This is a copy, so the edits below reach the cloth through SetCoefficients and not
        // before. The count must stay equal to the particle count or the setter refuses the array.
        dynamic_array<ClothConstrainCoefficients> c = cloth.GetCoefficients();
        ASSERT_EQ(c.size(), size_t(kSide * kSide));
        // Coefficients follow the welded particles, found by their rest place.
        const dynamic_array<Vector3f>& particles = cloth.GetVertices();
        // The loop indexes both arrays with the same k, so their lengths have to agree before it
        // starts.
        ASSERT_EQ(particles.size(), c.size());
        int fixedCount = 0;
        for (size_t k = 0; k < c.size(); ++k)
            if (std::fabs(particles[k].z) < 1e-6f)
            {
                // A zero maxDistance pins the particle to its skinned place. The other particles
                // keep the coefficients they had.
                c[k].maxDistance = 0.0f;
                ++fixedCount;
            }
        // Exactly one row must have matched. A different vertex order or a moved quad would
        // otherwise pin the wrong particles, or none, and the fall would prove little.
        ASSERT_EQ(fixedCount, kSide);
        cloth.SetCoefficients(c.data(), c.size());
        // The callers check GetPxCloth again afterwards, because initialization can end without a
        // simulated cloth and a failed assertion in this helper does not stop them.
        cloth.Initialize();
    }
};

// Reads the position at the start of a vertex. Copying the bytes avoids alignment and aliasing
// trouble with a byte buffer. At a stride of 24, vertex 255 starts at byte 6120. The caller keeps
// i in range, as nothing is checked here.
Vector3f VertexAt(const std::vector<uint8_t>& buffer, int i, int stride)
{
    Vector3f v;
    std::memcpy(&v, buffer.data() + size_t(i) * size_t(stride), sizeof v);
    return v;
}

// The test plays the part of the skinning pass: each frame it hands over the undeformed quad,
// steps the cloth, and reads the simulated vertices from the same buffer.
TEST_F(ClothTest, HangingQuadFallsUnderGravityAndKeepsItsRestLengths)
{
    Rig rig = MakeRig(MakeClothQuadMesh(kSide, kSpacing));
    ASSERT_NE(rig.cloth->GetPxCloth(), nullptr);
    EXPECT_EQ(rig.renderer->GetCloth(), rig.cloth);
    EXPECT_EQ(rig.cloth->GetParticleCount(), kSide * kSide);
    FixTopRow(*rig.cloth);
    ASSERT_NE(rig.cloth->GetPxCloth(), nullptr);

    // What the skinning pass would hand over: the rest pose, positions then normals.
    const int stride = 24;
    std::vector<uint8_t> rest(size_t(kSide * kSide) * stride);
    for (int i = 0; i < kSide * kSide; ++i)
    {
        // Six floats fill the 24-byte stride. For i = 17 the column and row are both 1, giving
        // position (0.1, 0, 0.1) and the normal (0, 1, 0).
        const float p[6] = {float(i % kSide) * kSpacing, 0.0f, float(i / kSide) * kSpacing, 0, 1, 0};
        std::memcpy(rest.data() + size_t(i) * stride, p, sizeof p);
    }
    std::vector<uint8_t> buffer;
    const int last = kSide * kSide - 1;
    float previousLowest = 0.0f;
    int frames = 0;
    // Until the free corner has fallen a third of the quad, with a frame deadline.
    while (frames < 600)
    {
        // The cloth writes its result over this buffer, so it is refilled every frame. Otherwise
        // the last simulated shape would be handed back as the skinned pose. The refill comes
        // before the pointers are taken, since the first assignment allocates the storage.
        buffer = rest;
        // The normals share the buffer with the positions and start 12 bytes in, after three
        // floats, so both pointers use the same stride.
        SetClothSkinningInput(*rig.cloth, buffer.data(), buffer.data() + 12, nullptr, stride, false);
        PhysicsManager::UpdateCloth();
        rig.cloth->LateUpdate();
        ++frames;
        const float y = VertexAt(buffer, last, stride).y;
        // The first frame's height is kept as the reference for the check after the loop.
        if (frames == 1)
            previousLowest = y;
        // The limit is -0.1 * 16 / 3, about -0.53, which is far more than solver noise could
        // produce.
        if (y < -kSpacing * kSide / 3)
            break;
    }
    // The counter goes up before the break, so reaching the depth on frame 600 itself also counts
    // as too late.
    ASSERT_LT(frames, 600) << "the free corner never fell";
    // The comparison allows equality because the loop may end on its first frame, when both
    // heights are the same value.
    EXPECT_LE(VertexAt(buffer, last, stride).y, previousLowest);
    // The first kSide vertices are row 0, so the column number is also the vertex index.
    for (int column = 0; column < kSide; ++column)
    {
        const Vector3f fixed = VertexAt(buffer, column, stride);
        EXPECT_NEAR(fixed.y, 0.0f, 1e-5f);
        EXPECT_NEAR(fixed.x, column * kSpacing, 1e-5f);
    }
    // Structural edges stay near their rest length (stretch stiffness 1, tethers on).
    for (int row = 0; row < kSide; ++row)
        for (int column = 0; column < kSide; ++column)
        {
            const int i = row * kSide + column;
            const Vector3f p = VertexAt(buffer, i, stride);
            if (column + 1 < kSide)
            {
                // Only stretching is limited, to 0.11 for a rest length of 0.1. Cloth may fold and
                // bring neighbours closer together, so there is no lower limit.
                EXPECT_LE(Magnitude(VertexAt(buffer, i + 1, stride) - p), kSpacing * 1.1f) << "row " << row << " column " << column;
            }
            if (row + 1 < kSide)
            {
                // The neighbour in the next row is kSide vertices further on, so vertex 17 is
                // paired with vertex 33.
                EXPECT_LE(Magnitude(VertexAt(buffer, i + kSide, stride) - p), kSpacing * 1.1f) << "row " << row << " column " << column;
            }
        }
    // The written-back normals are unit length.
    Vector3f n;
    // The normal follows the three position floats, so the corner's normal starts at byte 255 * 24
    // + 12 = 6132.
    std::memcpy(&n, buffer.data() + size_t(last) * stride + 12, sizeof n);
    EXPECT_NEAR(Magnitude(n), 1.0f, 1e-4f);
}

// Each setter gets an out-of-range value, and the test checks both the value kept and the exact
// error logged. Later checks show that the clamped values also reached the live PhysX cloth.
TEST_F(ClothTest, SettersClampWithTheirMessages)
{
    Rig rig = MakeRig(MakeClothQuadMesh(4, kSpacing));
    Cloth& cloth = *rig.cloth;
    // The lambdas capture the cloth by reference, so the table must not outlive the rig's cloth.
    struct Case
    {
        const char* what;
        std::function<void()> set;
        std::function<float()> get;
        float expected;
        const char* message;
    };
    // Stretching is the odd one: 0 is reported as an error yet is still the value stored, and -1
    // ends there too. For the other settings with a lower limit of 0, only values below it are
    // tried.
    const Case cases[] = {
        {"stretch 0", [&] { cloth.SetStretchingStiffness(0.0f); }, [&] { return cloth.GetStretchingStiffness(); }, 0.0f,
         "value must be greater than 0"},
        {"stretch -1", [&] { cloth.SetStretchingStiffness(-1.0f); }, [&] { return cloth.GetStretchingStiffness(); }, 0.0f,
         "value must be greater than 0"},
        {"stretch 2", [&] { cloth.SetStretchingStiffness(2.0f); }, [&] { return cloth.GetStretchingStiffness(); }, 1.0f,
         "value must be smaller than or equal to 1"},
        {"bending -1", [&] { cloth.SetBendingStiffness(-1.0f); }, [&] { return cloth.GetBendingStiffness(); }, 0.0f,
         "value must be greater than or equal to 0"},
        {"damping 3", [&] { cloth.SetDamping(3.0f); }, [&] { return cloth.GetDamping(); }, 1.0f,
         "value must be smaller than or equal to 1"},
        {"friction -2", [&] { cloth.SetFriction(-2.0f); }, [&] { return cloth.GetFriction(); }, 0.0f,
         "value must be greater than or equal to 0"},
        {"mass scale -1", [&] { cloth.SetCollisionMassScale(-1.0f); }, [&] { return cloth.GetCollisionMassScale(); }, 0.0f,
         "value must be greater than or equal to 0"},
        {"sleep -1", [&] { cloth.SetSleepThreshold(-1.0f); }, [&] { return cloth.GetSleepThreshold(); }, 0.0f,
         "value must be greater than or equal to 0"},
        {"solver 0", [&] { cloth.SetSolverFrequency(0); }, [&] { return float(cloth.GetSolverFrequency()); }, 1.0f,
         "value must be greater than or equal to 1"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps earlier messages out. Comparing the whole list then
        // requires exactly one error, not merely the right one among several.
        LogCapture log;
        c.set();
        EXPECT_EQ(c.get(), c.expected) << c.what;
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{c.message}) << c.what;
    }
    ASSERT_NE(cloth.GetPxCloth(), nullptr);
    // These two values were left by the "solver 0" and "bending -1" rows, so adding a later row
    // for either setting changes what is expected here. No Initialize call comes between, so the
    // setters must update an existing cloth directly.
    EXPECT_EQ(cloth.GetPxCloth()->getSolverFrequency(), 1.0f);
    EXPECT_EQ(cloth.GetPxCloth()->getStretchConfig(physx::PxClothFabricPhaseType::eBENDING).stiffness, 0.0f);

    LogCapture log;
    // The request leaves self collision off and logs no error. The comparison below shows this, as
    // it allows a single error for both calls.
    cloth.SetSelfCollision(true);
    EXPECT_FALSE(cloth.GetSelfCollision());
    const ClothConstrainCoefficients three[3];
    // Three entries do not fit the 16 particles of a 4 by 4 quad. The whole array is refused and
    // the earlier coefficients stay, not just their count cut down.
    cloth.SetCoefficients(three, 3);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Number of coefficients must match number of vertices!"});
    EXPECT_EQ(cloth.GetCoefficients().size(), 16u);
}

// Covers one mesh that is too large and one with every particle pinned, each of which leaves
// GetPxCloth null. The second cloth is then given a usable mesh to show that a refusal is not
// permanent.
TEST_F(ClothTest, InitializationRefusesMeshesItCannotSimulate)
{
    {
        // More vertices than 16-bit particle indices can name.
        Mesh* big = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        // One vertex over the limit is the smallest mesh that has to be refused.
        big->ResizeVertices(physx::PX_CLOTH_MAX_16BIT_PARTICLES + 1, 1u << kShaderChannelVertex);
        big->SetSubMeshes({{0, 1, 2}}, {kPrimitiveTriangles});
        Rig rig = MakeRig(big);
        // The capture starts after MakeRig, so anything logged while the component was added is
        // left out and the explicit Initialize must report the failure itself.
        LogCapture log;
        rig.cloth->Initialize();
        EXPECT_EQ(rig.cloth->GetPxCloth(), nullptr);
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>(1, "Cannot initialize Cloth: Unable to extract collision mesh"));
    }
    {
        Rig rig = MakeRig(MakeClothQuadMesh(3, kSpacing));
        dynamic_array<ClothConstrainCoefficients> fixed = rig.cloth->GetCoefficients();
        for (ClothConstrainCoefficients& c : fixed)
            c.maxDistance = 0.0f;
        // Storing nothing but zero distances is accepted. The refusal comes later, from
        // Initialize.
        rig.cloth->SetCoefficients(fixed.data(), fixed.size());
        LogCapture log;
        rig.cloth->Initialize();
        EXPECT_EQ(rig.cloth->GetPxCloth(), nullptr);
        // This one is an ordinary log message and not an error, so it is looked up under another
        // log type than the oversized mesh's message.
        EXPECT_EQ(log.Messages(LogType_Log),
                  std::vector<std::string>{"All cloth particles are fixed so the Cloth component is not initialized"});
        // A new mesh starts from unconstrained coefficients again.
        rig.renderer->SetMesh(MakeClothQuadMesh(4, kSpacing));
        rig.cloth->Initialize();
        ASSERT_NE(rig.cloth->GetPxCloth(), nullptr);
        ASSERT_EQ(rig.cloth->GetCoefficients().size(), 16u);
        // Entry 0 was pinned at zero on the previous mesh. Finding FLT_MAX shows that the old
        // coefficients were dropped and not carried over to the first nine of the new 16.
        EXPECT_EQ(rig.cloth->GetCoefficients()[0].maxDistance, FLT_MAX);
    }
}

// Swaps a 4 by 4 quad for a 5 by 5 one and expects the particles, the renderer's vertex copy and
// the bounds to follow without UpdateCloth or LateUpdate being called.
TEST_F(ClothTest, ANewMeshOnTheRendererReachesTheClothAtOnce)
{
    Rig rig = MakeRig(MakeClothQuadMesh(4, kSpacing));
    ASSERT_EQ(rig.cloth->GetParticleCount(), 16);
    // No cloth pass runs: the renderer skins the new mesh and hands it over itself.
    rig.renderer->SetMesh(MakeClothQuadMesh(5, kSpacing));
    EXPECT_EQ(rig.cloth->GetParticleCount(), 25);
    ASSERT_NE(rig.cloth->GetPxCloth(), nullptr);
    const dynamic_array<uint8_t>& copy = rig.renderer->GetClothVertexData();
    // 25 vertices of position and normal at 24 bytes each make 600 bytes.
    ASSERT_EQ(copy.size(), size_t(25 * 24));
    // The hand-off read the particles back into the renderer's copy at once.
    Vector3f corner;
    // The last of the 25 vertices has index 24, and each takes 24 bytes, so the two equal factors
    // mean different things. That vertex is the far corner at x = z = 0.4.
    std::memcpy(&corner, copy.data() + 24 * 24, sizeof corner);
    EXPECT_NEAR(corner.x, 4 * kSpacing, 1e-5f);
    EXPECT_NEAR(corner.z, 4 * kSpacing, 1e-5f);
    AABB bounds;
    ASSERT_TRUE(rig.cloth->GetWorldBounds(bounds));
    // The extent is half the size: four gaps of 0.1 make a width of 0.4 and an extent of 0.2.
    EXPECT_NEAR(bounds.GetExtent().x, 2 * kSpacing, 1e-5f);
}

// A pair of different spheres gives two collision spheres and a capsule joining them. A pair that
// names one sphere twice gives that sphere alone, and a capsule collider gives its two end spheres
// and the capsule between them.
TEST_F(ClothTest, SpherePairsAndCapsulesBecomeCollisionSpheresAndCapsules)
{
    Rig rig = MakeRig(MakeClothQuadMesh(4, kSpacing));
    ASSERT_NE(rig.cloth->GetPxCloth(), nullptr);
    auto makeSphere = [](const char* name) {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        VelkaStr error;
        return static_cast<SphereCollider*>(AddComponentWithRequirements(*go, CLASS_ID(SphereCollider), nullptr, &error));
    };
    SphereCollider* a = makeSphere("A");
    SphereCollider* b = makeSphere("B");
    Velka::GameObject* capsuleObject = CreateGameObject("C", "Transform", nullptr);
    VelkaStr error;
    auto* capsule = static_cast<CapsuleCollider*>(AddComponentWithRequirements(*capsuleObject, CLASS_ID(CapsuleCollider), nullptr, &error));
    ASSERT_TRUE(a && b && capsule);
    struct Case
    {
        const char* what;
        std::vector<Cloth::SpherePair> spheres;
        std::vector<PPtr<CapsuleCollider>> capsules;
        unsigned sphereCount, capsuleCount;
    };
    const Case cases[] = {
        {"same sphere twice", {{PPtr<SphereCollider>(a), PPtr<SphereCollider>(a)}}, {}, 1, 0},
        {"two spheres", {{PPtr<SphereCollider>(a), PPtr<SphereCollider>(b)}}, {}, 2, 1},
        {"a capsule", {}, {PPtr<CapsuleCollider>(capsule)}, 2, 1},
    };
    for (const Case& c : cases)
    {
        // Each setter sets the colliders up again, never adding to earlier capsules.
        rig.cloth->SetCapsuleColliders(c.capsules);
        // Both setters run in every case, with an empty list where a case has none, so the
        // colliders of the case before are cleared. If the pair of A and B stayed, the capsule
        // case would count 4 spheres and 2 capsules instead of 2 and 1.
        rig.cloth->SetSphereColliders(c.spheres);
        // Fetched again after the setters, so that the counts come from the PhysX cloth in use now
        // and not from a pointer kept across a new setup.
        const physx::PxCloth* px = rig.cloth->GetPxCloth();
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(px->getNbCollisionSpheres(), c.sphereCount) << c.what;
        EXPECT_EQ(px->getNbCollisionCapsules(), c.capsuleCount) << c.what;
    }
}

// The cloth from C#: the clamped setters, block copies bounded by the
// cloth's vertex count, the flags as floats, the collider lists, and the
// null arrays reported before a destroyed wrapper.
TEST_F(ClothTest, ScriptsSetTheClothAndItsColliderLists)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("ClothTest.ScriptsSetTheClothAndItsColliderLists");
    // The native functions behind the C# cloth are registered before the runtime starts and any
    // script can call them.
    AddInternalCallRegistration(&RegisterPhysicsInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    // Makes a managed object of the named class and ties it to the native one. A class that cannot
    // be found records a failure and yields null, so no object is created from a null class.
    auto wrap = [](Object& object, const char* className) {
        MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className);
        EXPECT_NE(klass, nullptr) << className;
        return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object) : nullptr;
    };
    Rig rig = MakeRig(MakeClothQuadMesh(3, kSpacing));
    Cloth& cloth = *rig.cloth;
    // The expected text below is built from this count. A 3 by 3 quad has 9 vertices, so the last
    // index is 8 and half of it prints as 4.
    const size_t vertices = cloth.GetCoefficients().size();
    ASSERT_GT(vertices, 1u);
    // Both colliders sit on one game object, which is why the scripts' output shows the name
    // Colliders for the sphere as well as for the capsule.
    Velka::GameObject* colliders = CreateGameObject("Colliders", "Transform", nullptr);
    VelkaStr error;
    auto* sphere = static_cast<SphereCollider*>(AddComponentWithRequirements(*colliders, CLASS_ID(SphereCollider), nullptr, &error));
    auto* capsule = static_cast<CapsuleCollider*>(AddComponentWithRequirements(*colliders, CLASS_ID(CapsuleCollider), nullptr, &error));
    ASSERT_NE(sphere, nullptr);
    ASSERT_NE(capsule, nullptr);
    // The same three wrappers serve every probe call, including the one made after the cloth's
    // game object is destroyed.
    void* arguments[] = {wrap(cloth, "Cloth"), wrap(*sphere, "SphereCollider"), wrap(*capsule, "CapsuleCollider")};

    LogCapture log;
    const std::string last = std::to_string(vertices - 1);
    EXPECT_EQ(MonoTestRuntime::CallStaticString("PhysicsClothProbe", "Cloth", arguments),
              "1 1 0 0|" + std::to_string(vertices) + " " + std::to_string(cloth.GetVertices().size()) + " " +
                  std::to_string(cloth.GetNormals().size()) + " " + last + " " + Format("%g", 0.5 * double(vertices - 1)).c_str() +
                  "|1 0 1 False False|1 Colliders null 2 null Colliders");
    // The list is compared as a whole, so the order of the errors matters and an extra one fails
    // the test. The last entry is a refused array, after which the coefficients written earlier
    // must still be there.
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"value must be smaller than or equal to 1", "value must be greater than or equal to 1",
                                        "value must be greater than 0", "value must be greater than or equal to 0",
                                        "Number of coefficients must match number of vertices!"}));
    // The script's write to the last entry must arrive in the native array: with 9 vertices, entry
    // 8 holds 8.
    EXPECT_EQ(cloth.GetCoefficients()[vertices - 1].maxDistance, float(vertices - 1));
    EXPECT_FALSE(cloth.GetUseContinuousCollision());
    EXPECT_TRUE(cloth.GetUseVirtualParticles());
    EXPECT_FALSE(cloth.GetEnabled());
    ASSERT_EQ(cloth.GetSphereColliders().size(), 1u);
    // A null collider from C# stays in the list as a reference with instance ID 0. It is not
    // dropped, so the other entries keep their positions.
    EXPECT_EQ(cloth.GetSphereColliders()[0].second.GetInstanceID(), 0);
    ASSERT_EQ(cloth.GetCapsuleColliders().size(), 2u);
    EXPECT_EQ(cloth.GetCapsuleColliders()[0].GetInstanceID(), 0);

    // A million entries each way, read within the arrays' bounds.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("PhysicsClothProbe", "ManyColliders", arguments),
              "1000000 Colliders null 1000000 Colliders null");
    // The lists held one and two entries before this call. A size of exactly one million shows
    // that the new array replaces them and is not appended.
    EXPECT_EQ(cloth.GetSphereColliders().size(), 1000000u);
    EXPECT_EQ(cloth.GetCapsuleColliders().size(), 1000000u);
    EXPECT_EQ(cloth.GetCapsuleColliders().back().GetInstanceID(), capsule->GetInstanceID());

    // The native cloth goes away here while its managed wrapper lives on. The cloth reference must
    // not be used below this line.
    DestroyObjectHighLevel(rig.go);
    EXPECT_EQ(MonoTestRuntime::CallStaticString("PhysicsClothProbe", "Destroyed", arguments),
              "NullReferenceException:capsuleColliders array is null NullReferenceException:sphereColliders array is null "
              "NullReferenceException:" +
                  std::string(" False NullReferenceException:"));
    FinishNewTestProcess();
}

} // namespace clothtests

namespace clothtests
{
// Fades the cloth out and in again, following the simulation weight, the enabled flag and the
// renderer's link to the cloth. LateUpdate is what moves the weight, one time step for each call.
TEST_F(ClothTest, FadingOutAtTimeZeroDisablesAndEnablingFadesInFromTheSkinnedPose)
{
    Rig rig = MakeRig(MakeClothQuadMesh(4, kSpacing));
    Cloth& cloth = *rig.cloth;
    ASSERT_TRUE(cloth.GetEnabled());
    cloth.LateUpdate();
    ASSERT_EQ(cloth.GetSimulationWeight(), 1.0f);
    // A fade time of zero leaves nothing to spread over frames, so a single LateUpdate must take
    // the weight from 1 to 0, disable the cloth and detach it from the renderer.
    cloth.SetEnabledFading(false, 0.0f);
    cloth.LateUpdate();
    EXPECT_EQ(cloth.GetSimulationWeight(), 0.0f);
    EXPECT_FALSE(cloth.GetEnabled());
    EXPECT_EQ(rig.renderer->GetCloth(), nullptr);

    // Enabling takes effect at once, with the renderer linked again before any LateUpdate. Only
    // the weight lags behind, starting from 0 so that the cloth does not jump away from the
    // skinned pose.
    cloth.SetEnabledFading(true, 0.1f);
    EXPECT_TRUE(cloth.GetEnabled());
    EXPECT_EQ(rig.renderer->GetCloth(), &cloth);
    EXPECT_EQ(cloth.GetSimulationWeight(), 0.0f);
    // 0.02 s frames over a 0.1 s fade: a fifth per frame, full after five
    // (a sixth when the float steps fall just short).
    cloth.LateUpdate();
    EXPECT_NEAR(cloth.GetSimulationWeight(), 0.2f, 1e-5f);
    int frames = 1;
    // The frame limit keeps a weight that never reaches 1 from hanging the test. The count checks
    // below would then report it.
    while (cloth.GetSimulationWeight() < 1.0f && frames < 100)
    {
        cloth.LateUpdate();
        ++frames;
    }
    EXPECT_GE(frames, 5);
    EXPECT_LE(frames, 6);
    EXPECT_EQ(cloth.GetSimulationWeight(), 1.0f);
    EXPECT_TRUE(cloth.GetEnabled());
}
// Fixture for loading stored cloth descriptions. It adds the Cloth class to the object model that
// the base fixture has set up, so the base SetUp has to run first.
class StoredClothTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        AddObjectModelClasses({&RegisterClass_Cloth});
    }
};

TEST_F(StoredClothTest, LoadsInEveryFileForm)
{
    // Every combination in the table of file forms loads the same values, so a fault in byte order
    // or in the type tree path shows up under its own trace line.
    for (const PhysicsFileForm& form : kPhysicsFileForms)
    {
        SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees);
        // Neighbouring fields get different values, so two fields read in the wrong order do not
        // compare equal by chance. The floats are compared exactly because loading should return
        // the very bits that were stored.
        StoredCloth stored;
        stored.enabled = false;
        stored.stretchingStiffness = 0.75f;
        stored.bendingStiffness = 0.25f;
        stored.useTethers = false;
        stored.useGravity = false;
        stored.damping = 0.125f;
        stored.externalAcceleration = Vector3f(1, 2, 3);
        stored.randomAcceleration = Vector3f(-4, 5, -6);
        stored.worldVelocityScale = 0.3f;
        stored.worldAccelerationScale = 0.6f;
        stored.friction = 0.9f;
        stored.collisionMassScale = 2.5f;
        stored.useContinuousCollision = false;
        stored.useVirtualParticles = false;
        // Read as a single byte, 300 would come out as 44.
        stored.solverFrequency = 300; // beyond one byte
        stored.sleepThreshold = 0.2f;
        stored.coefficients = {{0.0f, 0.5f}, {FLT_MAX, FLT_MAX}, {0.25f, 0.125f}};
        // Zero stands for an empty reference. The other numbers identify objects within the file,
        // and the checks below do not expect the loaded instance IDs to equal them.
        stored.capsuleColliders = {0, 70};
        stored.sphereColliders = {{80, 80}, {81, 0}};
        Cloth* cloth = LoadDescription<Cloth>(MakeClothFile(stored, form.bigEndian, form.typeTrees));
        ASSERT_NE(cloth, nullptr);
        EXPECT_FALSE(cloth->GetEnabled());
        EXPECT_EQ(cloth->GetStretchingStiffness(), 0.75f);
        EXPECT_EQ(cloth->GetBendingStiffness(), 0.25f);
        EXPECT_FALSE(cloth->GetUseTethers());
        EXPECT_FALSE(cloth->GetUseGravity());
        EXPECT_EQ(cloth->GetDamping(), 0.125f);
        EXPECT_EQ(cloth->GetExternalAcceleration(), Vector3f(1, 2, 3));
        EXPECT_EQ(cloth->GetRandomAcceleration(), Vector3f(-4, 5, -6));
        EXPECT_EQ(cloth->GetWorldVelocityScale(), 0.3f);
        EXPECT_EQ(cloth->GetWorldAccelerationScale(), 0.6f);
        EXPECT_EQ(cloth->GetFriction(), 0.9f);
        EXPECT_EQ(cloth->GetCollisionMassScale(), 2.5f);
        EXPECT_FALSE(cloth->GetUseContinuousCollision());
        EXPECT_FALSE(cloth->GetUseVirtualParticles());
        EXPECT_EQ(cloth->GetSolverFrequency(), 300u);
        EXPECT_EQ(cloth->GetSleepThreshold(), 0.2f);
        const std::vector<ClothConstrainCoefficients> expected{{0.0f, 0.5f}, {FLT_MAX, FLT_MAX}, {0.25f, 0.125f}};
        EXPECT_EQ(std::vector<ClothConstrainCoefficients>(cloth->GetCoefficients().begin(), cloth->GetCoefficients().end()), expected);
        const auto& capsules = cloth->GetCapsuleColliders();
        ASSERT_EQ(capsules.size(), 2u);
        EXPECT_EQ(capsules[0].GetInstanceID(), 0);
        EXPECT_NE(capsules[1].GetInstanceID(), 0);
        const auto& spheres = cloth->GetSphereColliders();
        ASSERT_EQ(spheres.size(), 2u);
        EXPECT_NE(spheres[0].first.GetInstanceID(), 0);
        // Only relations between references are tested: 80 stored twice must give one ID twice,
        // while 81 and 70 must each differ from it.
        EXPECT_EQ(spheres[0].first.GetInstanceID(), spheres[0].second.GetInstanceID());
        EXPECT_NE(spheres[1].first.GetInstanceID(), 0);
        EXPECT_NE(spheres[1].first.GetInstanceID(), spheres[0].first.GetInstanceID());
        EXPECT_EQ(spheres[1].second.GetInstanceID(), 0);
        EXPECT_NE(capsules[1].GetInstanceID(), spheres[0].first.GetInstanceID());
    }
}

// Values from a file go through the same limits as the setters and log the same messages, so bad
// stored data cannot bring in a solver frequency of 0, for example.
TEST_F(StoredClothTest, OutOfRangeStoredValuesAreClampedOnLoad)
{
    StoredCloth stored;
    stored.stretchingStiffness = -0.5f;
    stored.solverFrequency = 0;
    stored.sleepThreshold = -1.0f;
    // The capture has to be in place before the load, because the messages are logged while the
    // file is read.
    LogCapture log;
    Cloth* cloth = LoadDescription<Cloth>(MakeClothFile(stored, false, true));
    ASSERT_NE(cloth, nullptr);
    EXPECT_EQ(cloth->GetStretchingStiffness(), 0.0f);
    EXPECT_EQ(cloth->GetSolverFrequency(), 1u);
    EXPECT_EQ(cloth->GetSleepThreshold(), 0.0f);
    // Searches for a part of any message, whatever its type, so other output from loading does no
    // harm. "greater than 0" is not contained in "greater than or equal to 0", so each of the
    // three checks needs a message of its own.
    auto logged = [&](const std::string& text) {
        for (const std::string& m : log.Messages())
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(logged("value must be greater than 0"));
    EXPECT_TRUE(logged("value must be greater than or equal to 1"));
    EXPECT_TRUE(logged("value must be greater than or equal to 0"));
}
} // namespace clothtests

namespace clothtests
{
// The cloth update beside the frame's skinning jobs: plain skinned quads
// are deformed on the job workers while the main thread skins, steps and
// uploads the cloth, and their meshes change under the running jobs.
class ClothThreadsTest : public ClothTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        // GetGfxDevice returns a reference and cannot say that there is no device, so this is
        // asked first and a missing device is remembered as null.
        m_SavedDevice = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        // The recording device goes in before the cloth world starts, so vertex buffers created
        // during the test are recording ones and can be read back.
        SetGfxDevice(&m_Device);
        ClothTest::SetUp();
        CreateJobQueue(GetParam());
    }
    void TearDown() override
    {
        // The world stops while the device and the job queue are still there. The saved device is
        // put back before the fixture ends, because m_Device is a member and the global device
        // would otherwise point at a destroyed object.
        ClothTest::TearDown();
        SetGfxDevice(m_SavedDevice);
        DestroyJobQueue();
    }
    RecordingGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
};

// Rewrites the quad's positions with x moved by shift, so the x values tell which round a skinned
// shape came from. With side 4 and shift 2, vertex 5 lands at (2.1, 0, 0.1).
void ShiftQuad(Mesh& mesh, int side, float shift)
{
    std::vector<Vector3f> positions;
    for (int i = 0; i < side * side; ++i)
        positions.push_back(Vector3f(float(i % side) * kSpacing + shift, 0.0f, float(i / side) * kSpacing));
    mesh.SetVertices(positions.data(), positions.size());
}

// The skinned result of a round must come from the shape the meshes had when the update was
// called, even though they are rewritten straight afterwards. The cloth is stepped in between and
// must keep falling.
TEST_P(ClothThreadsTest, TheClothStepsWhileSkinningJobsRun)
{
    constexpr int kPlain = 64;
    constexpr int kPlainSide = 4;
    constexpr int kRounds = 40;
    Rig rig = MakeRig(MakeClothQuadMesh(kSide, kSpacing));
    FixTopRow(*rig.cloth);
    ASSERT_NE(rig.cloth->GetPxCloth(), nullptr);
    // No camera culls anything in this test, so visibility is reported by hand for the cloth's
    // renderer and for the plain ones below.
    rig.renderer->RendererBecameVisible();
    std::vector<SkinnedMeshRenderer*> plain;
    for (int i = 0; i < kPlain; ++i)
    {
        Velka::GameObject* go = CreateGameObject("Plain", "Transform", nullptr);
        VelkaStr error;
        auto* renderer =
            static_cast<SkinnedMeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(SkinnedMeshRenderer), nullptr, &error));
        ASSERT_NE(renderer, nullptr) << error;
        renderer->SetMesh(MakeClothQuadMesh(kPlainSide, kSpacing));
        renderer->RendererBecameVisible();
        plain.push_back(renderer);
    }
    ChannelAssigns positionsOnly;
    positionsOnly.Bind(kShaderChannelVertex, 0);
    const int last = kSide * kSide - 1;
    int mismatches = 0;
    float lowest = 0.0f;
    for (int round = 0; round < kRounds; ++round)
    {
        for (SkinnedMeshRenderer* renderer : plain)
            ShiftQuad(*renderer->GetMesh(), kPlainSide, float(round));
        // From this call on, skinning jobs may be reading the meshes. The shapes for this round
        // must therefore be complete before it.
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNormal);
        // The next shape while the jobs read this one.
        for (SkinnedMeshRenderer* renderer : plain)
            ShiftQuad(*renderer->GetMesh(), kPlainSide, float(round + 1));
        PhysicsManager::UpdateCloth();
        rig.cloth->LateUpdate();
        for (SkinnedMeshRenderer* renderer : plain)
        {
            renderer->Render(0, positionsOnly);
            // The cast holds because the recording device is installed for the whole test. The
            // buffer is looked at after Render, when this round's skinned vertices have to be in
            // it.
            const auto* buffer = static_cast<const RecordingVertexBuffer*>(renderer->GetSkinnedVertexBuffer());
            Vector3f corner;
            const int stride = int(renderer->GetMesh()->GetVertexData().GetStream(0).stride);
            // A missing or short buffer is counted and skipped, so one bad renderer does not end
            // the run or lead to a read past the data. The null test has to come first.
            if (buffer == nullptr || buffer->m_Data.size() < size_t(kPlainSide * kPlainSide * stride))
            {
                ++mismatches;
                continue;
            }
            std::memcpy(&corner, buffer->m_Data.data() + size_t(kPlainSide * kPlainSide - 1) * size_t(stride), sizeof corner);
            // An exact comparison works because ShiftQuad adds the same two floats. In round 7 the
            // corner's x must be 7.3; a value of 8.3 would mean the jobs saw the shape written for
            // the next round.
            if (corner != Vector3f(float(round) + (kPlainSide - 1) * kSpacing, 0.0f, (kPlainSide - 1) * kSpacing))
                ++mismatches;
        }
        const dynamic_array<uint8_t>& copy = rig.renderer->GetClothVertexData();
        ASSERT_EQ(copy.size(), size_t(kSide * kSide * 24));
        Vector3f corner;
        std::memcpy(&corner, copy.data() + size_t(last) * 24, sizeof corner);
        // Starting from 0 and taking the minimum, this holds the corner's deepest point over all
        // rounds, so a swing back up does not spoil the check.
        lowest = std::min(lowest, corner.y);
    }
    EXPECT_EQ(mismatches, 0);
    // The cloth fell while the jobs ran, and its upload reached its buffer.
    EXPECT_LT(lowest, -kSpacing);
    const auto* drawn = static_cast<const RecordingVertexBuffer*>(rig.renderer->GetSkinnedVertexBuffer());
    ASSERT_NE(drawn, nullptr);
    // The buffer may be larger than the cloth's data, so only the cloth's own bytes are compared.
    ASSERT_GE(drawn->m_Data.size(), rig.renderer->GetClothVertexData().size());
    EXPECT_EQ(std::memcmp(drawn->m_Data.data(), rig.renderer->GetClothVertexData().data(), rig.renderer->GetClothVertexData().size()), 0);
}

// Runs the whole test twice, with 0 and with 4 passed to CreateJobQueue, so the result must not
// depend on how the jobs are spread over threads.
INSTANTIATE_TEST_SUITE_P(Workers, ClothThreadsTest, ::testing::Values(0, 4));

// Cloth on a quad skinned to one bone that is not the renderer's root: as
// the bone moves, the top row (fixed) sits where the skin puts it, the rest
// hangs below the skin under gravity, and the renderer's bounds are the
// cloth's world bounds.
class ClothOnSkinTest : public ClothTest
{
protected:
    void SetUp() override
    {
        m_SavedDevice = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
        ClothTest::SetUp();
    }
    void TearDown() override
    {
        // The world is stopped before the device changes, since its renderers were made with the
        // recording device, which is destroyed along with this fixture.
        ClothTest::TearDown();
        SetGfxDevice(m_SavedDevice);
    }
    RecordingGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
};

TEST_F(ClothOnSkinTest, TheClothFollowsAMovedBoneAndGivesTheRendererItsBounds)
{
    // Converts degrees to radians, so the 90 degree turn in the table becomes about 1.5708.
    constexpr float kRadians = 0.017453292f;
    // Root and bone are placed differently on purpose. With the root at the origin, local and
    // world space are the same and a missing conversion would go unnoticed, so three of the cases
    // move the root away.
    const struct
    {
        const char* name;
        Vector3f root;
        Vector3f bonePosition;
        Vector3f boneEuler; // degrees
    } cases[] = {
        {"bone raised", Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 0)},
        {"root and bone apart", Vector3f(2, 3, -1), Vector3f(-1.5f, 0.5f, 2), Vector3f(0, 0, 0)},
        {"bone turned about the vertical", Vector3f(1, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 90, 0)},
        {"bone tilted and moved", Vector3f(0, -2, 4), Vector3f(3, 1, -2), Vector3f(0, 30, 20)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = MakeClothQuadMesh(kSide, kSpacing);
        // Every vertex gives its full weight to bone 0, and the three unused influences have
        // weight zero.
        std::vector<BoneInfluence> skin(size_t(kSide * kSide), BoneInfluence{{1, 0, 0, 0}, {0, 0, 0, 0}});
        ASSERT_TRUE(mesh->SetBoneWeights(skin.data(), skin.size()));
        // Bound where the bone starts: the origin.
        Matrix4x4f bind;
        // With an identity bind pose, a vertex's skinned world position is simply the bone's
        // transform applied to its place in the quad. The expected values below rely on that.
        bind.SetIdentity();
        mesh->SetBindposes(&bind, 1);
        Velka::GameObject* go = CreateGameObject("ClothOnSkin", "Transform", nullptr);
        Transform& root = *go->QueryComponentTransform();
        root.SetPosition(c.root);
        Velka::GameObject* boneObject = CreateGameObject("Bone", "Transform", nullptr);
        Transform& bone = *boneObject->QueryComponentTransform();
        VelkaStr error;
        auto* renderer =
            static_cast<SkinnedMeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(SkinnedMeshRenderer), nullptr, &error));
        ASSERT_NE(renderer, nullptr) << error;
        dynamic_array<PPtr<Transform>> bones;
        bones.push_back(PPtr<Transform>(bone.GetInstanceID()));
        renderer->SetBones(bones);
        renderer->SetQuality(1);
        renderer->SetMesh(mesh);
        auto* cloth = static_cast<Cloth*>(AddComponentWithRequirements(*go, CLASS_ID(Cloth), nullptr, &error));
        ASSERT_NE(cloth, nullptr) << error;
        // The row is pinned while the bone is still at the origin, because FixTopRow picks its
        // particles by z near 0.
        FixTopRow(*cloth);
        ASSERT_NE(cloth->GetPxCloth(), nullptr);
        renderer->RendererBecameVisible();

        // The bone moves after the cloth has been set up, so the pinned particles have to follow
        // it over a jump of up to several units.
        bone.SetPosition(c.bonePosition);
        bone.SetRotation(EulerToQuaternion(c.boneEuler * kRadians));
        // Where the skin puts vertex i, in the world.
        auto skinned = [&](int i) { return bone.TransformPoint(Vector3f(float(i % kSide) * kSpacing, 0, float(i / kSide) * kSpacing)); };
        // A reference, so each read below sees the latest frame. The size is checked again in
        // every frame before any vertex is read.
        const dynamic_array<uint8_t>& copy = renderer->GetClothVertexData();
        // The drawn vertices are in the root's space, so the root's transform takes them to the
        // world. In the second case vertex 0 belongs at (-1.5, 0.5, 2) in the world, which is
        // (-3.5, -2.5, 3) relative to the root at (2, 3, -1).
        auto drawnWorld = [&](int i) {
            Vector3f v;
            std::memcpy(&v, copy.data() + size_t(i) * 24, sizeof v);
            return root.TransformPoint(v);
        };
        const int last = kSide * kSide - 1;
        int frames = 0;
        // Until the free corner hangs a spacing below its skinned place, with a frame deadline.
        bool sagged = false;
        while (frames < 600 && !sagged)
        {
            PhysicsManager::UpdateCloth();
            cloth->LateUpdate();
            ++frames;
            ASSERT_EQ(copy.size(), size_t(kSide * kSide * 24));
            // Measured against the skinned place and not against a fixed height, so the same test
            // works for a raised or tilted bone.
            sagged = drawnWorld(last).y < skinned(last).y - kSpacing;
        }
        EXPECT_TRUE(sagged) << "the free corner never left the skin";

        // The fixed row is where the moved bone puts it.
        for (int column = 0; column < kSide; ++column)
        {
            // Row 0 holds the first kSide indices, so the column serves as the vertex index for
            // both positions.
            const Vector3f expected = skinned(column), actual = drawnWorld(column);
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(actual[a], expected[a], 1e-4f) << "column " << column << " axis " << a;
        }
        // The renderer's world box is the cloth's, which holds every drawn vertex tightly.
        AABB clothBounds;
        ASSERT_TRUE(cloth->GetWorldBounds(clothBounds));
        // The renderer must not still be marking its local box as out of date when its world box
        // is compared with the cloth's.
        EXPECT_FALSE(renderer->IsLocalAABBDirty());
        AABB rendererBounds;
        renderer->GetWorldAABB(rendererBounds);
        // Builds the tight world box of the drawn vertices, starting from vertex 0 so that no
        // artificial starting value can widen it.
        Vector3f low = drawnWorld(0), high = low;
        for (int i = 1; i < kSide * kSide; ++i)
        {
            low = min(low, drawnWorld(i));
            high = max(high, drawnWorld(i));
        }
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_NEAR(rendererBounds.GetCenter()[a], clothBounds.GetCenter()[a], 1e-4f) << "axis " << a;
            EXPECT_NEAR(rendererBounds.GetExtent()[a], clothBounds.GetExtent()[a], 1e-4f) << "axis " << a;
            // Center minus extent is the low side of the box and center plus extent the high side.
            // Testing both for near equality rejects a box that is too loose as well as one that
            // cuts vertices off.
            EXPECT_NEAR(clothBounds.GetCenter()[a] - clothBounds.GetExtent()[a], low[a], 1e-3f) << "axis " << a;
            EXPECT_NEAR(clothBounds.GetCenter()[a] + clothBounds.GetExtent()[a], high[a], 1e-3f) << "axis " << a;
        }
        // Each case builds its own objects, so they are removed before the next one starts. The
        // mesh does not go with the game object and is destroyed separately, after the renderer
        // that uses it.
        DestroyObjectHighLevel(go);
        DestroyObjectHighLevel(boneObject);
        DestroySingleObject(mesh);
    }
}
} // namespace clothtests
