// Loads a fuzzed serialized file completely through the persistent manager
// (header, metadata, then every object of a few registered classes, preload
// data, the script-assembly manager, script assets, text assets, the
// texture classes and meshes on the null device, renderers and cameras
// among them),
// wakes the objects and destroys them again. Checks that a failed or partial
// load leaves no objects behind. Built with
// VELKA_SERIALIZED_FILE_SEEDS it is instead the seed writer:
//   VelkaSerializedFileSeeds <dir>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>

#include "Runtime/Animation/Fixtures/AnimationClipFixtures.h"
#include "Runtime/Animation/Fixtures/AnimationComponentFixtures.h"
#include "Runtime/Animation/Fixtures/AnimatorControllerFixtures.h"
#include "Runtime/Animation/Fixtures/AnimatorFixtures.h"
#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Fixtures/CameraFixtures.h"
#include "Runtime/Camera/Fixtures/CullingFixtures.h"
#include "Runtime/Camera/Fixtures/FlareFixtures.h"
#include "Runtime/Camera/Fixtures/GraphicsSettingsFixtures.h"
#include "Runtime/Camera/Fixtures/RendererFixtures.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Loading/PreloadData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Lighting/Fixtures/LightingFixtures.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Effectors/AreaEffector2D.h"
#include "Runtime/Physics2D/Effectors/PlatformEffector2D.h"
#include "Runtime/Physics2D/Effectors/PointEffector2D.h"
#include "Runtime/Physics2D/Effectors/SurfaceEffector2D.h"
#include "Runtime/Physics2D/Fixtures/Physics2DFixtures.h"
#include "Runtime/Physics2D/Joints/AnchoredJoints2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Renderers/Fixtures/RenderersFixtures.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/Fixtures/UIFixtures.h"
#include "Runtime/UI/GUIElements/GUITexture.h"
#ifdef VELKA_SERIALIZED_FILE_SEEDS
#include "Runtime/Meshes/Fixtures/MeshFixtures.h"
#include "Runtime/Text/Fixtures/FontFixtures.h"
#include "Runtime/Text/Fixtures/GUITextFixtures.h"
#include "Runtime/Text/Fixtures/OutlineFontWriter.h"
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"
#include "Runtime/UI/GUIElements/Fixtures/GUIElementsFixtures.h"
#endif
#include "Fuzz/FuzzedFileLoad.h"
#include "Fuzz/SeedFiles.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

namespace
{
// A simple object that takes its class ID from the template argument, so a class can be loaded
// from a file without its real implementation. Its fields cover a string, an integer, an array and
// an object reference. The ID must be in the class table, because the entry found there is used
// directly.
template<int kClassID>
class FuzzObject : public FixtureClass<FuzzObject<kClassID>>
{
public:
    FuzzObject(MemLabelId label, ObjectCreationMode mode) : FixtureClass<FuzzObject<kClassID>>(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kClassID); }
    static const char* GetTypeString() { return FindClassTableEntry(kClassID)->name; }
    // One method serves both writing the seeds and reading the fuzzed file. The order of the four
    // lines is the stored layout, so changing it also changes what existing files without a type
    // tree mean.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Name);
        TRANSFER(m_Value);
        TRANSFER(m_Numbers);
        TRANSFER(m_Reference);
    }

    VelkaStr m_Name;
    SInt32 m_Value = 0;
    std::vector<SInt32> m_Numbers;
    // May name an object in the same file, one in another file, or nothing at all, depending on
    // the stored reference.
    PPtr<Object> m_Reference;
};

// Takes the name and base class from the class table and the size and factory from the template,
// so the loader can create a FuzzObject wherever a file names this class ID.
template<int kClassID>
void RegisterFuzzClass()
{
    const ClassTableEntry* entry = FindClassTableEntry(kClassID);
    Object::RegisterClass(ClassIDType(kClassID), entry->baseClassID, entry->name, int(sizeof(FuzzObject<kClassID>)),
                          &FuzzObject<kClassID>::Produce, false, false);
}

// Both builds call this: the seed writer directly, and the fuzz target through FuzzedFileLoad. The
// seeds are therefore written with the same set of classes that later reads them. It has to run
// before the first object is produced.
void RegisterClasses()
{
    // Without a scripting runtime: the manager's wake-up reports that it
    // cannot load, script assets resolve to no class.
    StartObjectModel({&RegisterObjectClass,
                      [] {
                          RegisterInitializeClassCallback(
                              18, [] { RegisterAbstractFixtureClass(18); }, nullptr, nullptr, nullptr);
                      },
                      &RegisterClass_NamedObject,
                      &RegisterClass_Mesh,
                      &Velka::RegisterClass_GameObject,
                      &Velka::RegisterClass_Component,
                      &RegisterClass_Transform,
                      &RegisterFixtureRendererClasses,
                      &RegisterClass_Behaviour,
                      &RegisterClass_Camera,
                      &RegisterClass_LensFlare,
                      &RegisterClass_FlareLayer,
                      &RegisterClass_Halo,
                      &RegisterClass_HaloLayer,
                      &RegisterClass_Projector,
                      &RegisterClass_Flare,
                      &RegisterClass_GraphicsSettings,
                      &RegisterClass_TextAsset,
                      &RegisterClass_MonoScript,
                      &RegisterClass_MonoManager,
                      [] { RegisterInitializeClassCallback(240, &RegisterFuzzClass<240>, nullptr, nullptr, nullptr); },
                      &RegisterClass_PreloadData,
                      &RegisterClass_Texture,
                      &RegisterClass_Texture2D,
                      &RegisterClass_Cubemap,
                      &RegisterClass_Texture3D,
                      &RegisterClass_RenderTexture,
                      &RegisterClass_Font,
                      &RegisterClass_GameManager,
                      &RegisterClass_LevelGameManager,
                      &RegisterClass_Light,
                      &RegisterClass_RenderSettings,
                      &RegisterClass_Physics2DSettings,
                      &RegisterClass_PhysicsMaterial2D,
                      &RegisterClass_Rigidbody2D,
                      &RegisterClass_Collider2D,
                      &RegisterClass_BoxCollider2D,
                      &RegisterClass_CircleCollider2D,
                      &RegisterClass_EdgeCollider2D,
                      &RegisterClass_PolygonCollider2D,
                      &RegisterClass_PhysicsUpdateBehaviour2D,
                      &RegisterClass_ConstantForce2D,
                      &RegisterClass_Effector2D,
                      &RegisterClass_AreaEffector2D,
                      &RegisterClass_PointEffector2D,
                      &RegisterClass_PlatformEffector2D,
                      &RegisterClass_SurfaceEffector2D,
                      &RegisterClass_Joint2D,
                      &RegisterClass_AnchoredJoint2D,
                      &RegisterClass_DistanceJoint2D,
                      &RegisterClass_SpringJoint2D,
                      &RegisterClass_HingeJoint2D,
                      &RegisterClass_SliderJoint2D,
                      &RegisterClass_WheelJoint2D,
                      &RegisterCullingFixtureClasses,
                      &RegisterClass_AnimationClip,
                      &RegisterClass_Animation,
                      &RegisterClass_RuntimeAnimatorController,
                      &RegisterClass_AnimatorController,
                      &RegisterClass_AnimatorOverrideController,
                      &RegisterClass_Animator,
                      &RegisterClass_RectTransform,
                      &RegisterClass_Canvas,
                      &RegisterClass_CanvasRenderer,
                      &RegisterClass_CanvasGroup,
                      &RegisterClass_GUILayer,
                      &RegisterClass_GUITexture,
                      &RegisterClass_GUIText,
                      &RegisterClass_LineRenderer,
                      &RegisterClass_TrailRenderer,
                      &RegisterClass_BillboardAsset,
                      &RegisterClass_BillboardRenderer});
    // Class-wide setup, called by hand once the classes are registered and before any object is
    // made or read.
    Texture::InitializeClass();
    AnimationClip::InitializeClass();
    Animation::InitializeClass();
    // The light manager and the stored field renames of the render settings.
    RenderSettings::InitializeClass();
    // The 2D settings' old field name.
    Physics2DSettings::RegisterNameConversions();
    // The line renderer's older flag name.
    LineRenderer::InitializeClass();
    PolygonCollider2D::InitializeClass();
    AreaEffector2D::InitializeClass();
    PlatformEffector2D::InitializeClass();
    Joint2D::InitializeClass();
    // Textures take device IDs when made and upload when woken.
    SetGfxDevice(CreateGfxDeviceNull());
}

// Makes a temporary object, fills it, adds it to the description and deletes it. The values come
// from the local ID: ID 1 gives m_Value 3 and m_Numbers {1, 2, 1}.
template<int kClassID>
void AddSeedObject(SerializedFileDescription& d, SInt64 localID, const char* name, int reference)
{
    // The object is made with deferred registration and is not registered here, so its cached
    // class ID is filled in by an explicit call before it is used.
    auto* object = static_cast<FuzzObject<kClassID>*>(FuzzObject<kClassID>::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(object);
    object->m_Name = name;
    object->m_Value = int(localID) * 3;
    object->m_Numbers = {1, 2, int(localID)};
    object->m_Reference = PPtr<Object>(reference);
    // The object has to stay alive up to this call, which adds it to the description; it is
    // deleted straight afterwards.
    AddObjectToDescription(d, *object, localID);
    DeleteObjectUnlocked(object);
}

#ifdef VELKA_SERIALIZED_FILE_SEEDS
void AddSeedMesh(SerializedFileDescription& d, SInt64 localID)
{
    MeshFixtureOptions options;
    options.name = "mesh";
    options.vertexCount = 8;
    // The compression setting follows the local ID and stays within 0 to 3. The mesh with ID 2
    // gets setting 2.
    options.compression = uint8_t(localID % 4);
    Mesh* mesh = MakeFixtureMesh(options);
    AddMeshFixture(d, *mesh, localID);
    DestroySingleObject(mesh);
}

// Fills a clip with one position curve, one float curve, one event and a small muscle clip. The
// same content is used for each version, so version 5 and version 6 files differ in their layout
// and type setting and not in what they animate.
void AddSeedClip(SerializedFileDescription& d, SInt64 localID, int version)
{
    StoredAnimationClip clip;
    clip.version = version;
    // Clips up to version 5 get type 2 and later ones -1. Here that means 2 for the version 5 clip
    // and -1 for the version 6 clip.
    clip.animationType = version <= 5 ? 2 : -1;
    clip.positionCurves.push_back({"Hips", {}});
    clip.positionCurves[0].curve.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 0, 0)));
    clip.positionCurves[0].curve.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(0, 1, 0)));
    clip.floatCurves.push_back(MakeFloatCurve("", "MotionT.x", 95, {{0, 0}, {1, 1}}));
    clip.events = {MakeEvent(0.5f, "Step")};
    // The streamed data has a frame at time 0 with one key and a frame at 1e9 with none. Only one
    // curve is used, so streamedCurveCount on the next line must stay 1.
    clip.muscle.streamedWords = MakeStreamedWords({{0.0f, {{0, 0, 0, 1, 0}}}, {1e9f, {}}});
    clip.muscle.streamedCurveCount = 1;
    clip.muscle.constants = {2};
    clip.muscleClipSize = 1024;
    AddAnimationClipToDescription(d, clip, localID);
}

// Stores two asset references and two dependency names. The first reference is to local ID 2 in
// the same file, which is the mesh in the files of main. The second goes through file index 1, the
// single external that main adds.
void AddSeedPreloadData(SerializedFileDescription& d, SInt64 localID)
{
    // Made through the registered class, unlike AddSeedObject, so RegisterClasses must have run
    // before.
    auto* object =
        static_cast<PreloadData*>(Object::Produce(CLASS_ID(PreloadData), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    object->SetName("preload");
    object->m_Assets.emplace_back(FixtureReference(0, 2));
    object->m_Assets.emplace_back(FixtureReference(1, 4));
    object->m_Dependencies = {"bundle-a", "bundle-b"};
    AddObjectToDescription(d, *object, localID);
    DeleteObjectUnlocked(object);
}
#endif
} // namespace

#ifdef VELKA_SERIALIZED_FILE_SEEDS
// Writes 140 files in six groups: 24 mixed files, 2 with old layouts, 68 for 2D physics, 24 for
// canvases, 12 for GUI elements and 10 for fonts. One counter runs through all groups, so a file
// added to an early group renumbers all later ones.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    RegisterClasses();
    // Collects the result of every write. The &= still makes the call after a failure, so one file
    // that cannot be written does not stop the rest.
    bool ok = true;
    int n = 0;
    // Six file versions, two byte orders, and with or without type trees give 24 files that hold
    // the same objects.
    for (UInt32 version : {8u, 9u, 10u, 13u, 14u, 15u})
        for (bool bigEndian : {false, true})
            for (bool trees : {false, true})
            {
                ScriptFileFixture scripts(bigEndian, trees);
                // A reference into scripts, so both the helper calls on scripts and the direct
                // calls on d fill the same description. The fixture must live until the file has
                // been written.
                SerializedFileDescription& d = scripts.Description();
                // Set before any object is added, so the objects and the header are written for
                // the same file version.
                d.version = version;
                d.bigEndian = bigEndian;
                d.typeTrees = trees;
                // The objects are not added in ID order: 2 comes before 1, and 4 after 6.
                // References go by local ID, so the order of these calls does not affect what they
                // point to.
                AddSeedMesh(d, 2);
                // This reference goes through file index 1, so it points into the external file
                // and not at the preload data that has ID 4 in this one.
                AddSeedObject<240>(d, 1, "mixer", FixtureReference(1, 4));
                StoredMonoScript script;
                script.name = script.className = "Player";
                script.nameSpace = "Game";
                script.assemblyName = "Assembly-CSharp.dll";
                scripts.AddMonoScript(3, script);
                StoredMonoManager monoManager;
                // ID 3 is the script added just above, while 7 is not an ID given to any object in
                // this loop. The list therefore mixes a reference to a script with one that has no
                // such object behind it.
                monoManager.scripts = {3, 7};
                // Beside two ordinary names the list has an empty one and one that steps up out of
                // its folder.
                monoManager.assemblyNames = {"VelkaEngine.dll", "", "Assembly-CSharp.dll", "../Outside.dll"};
                scripts.AddMonoManager(5, monoManager);
                // The text is six bytes that are not valid UTF-8: 0xE9 is followed by a space and
                // 0xFF cannot occur at all. The length is passed explicitly.
                scripts.AddTextAsset(6, {"notes", VelkaStr("caf\xe9 \xff", 6), "Assets/notes.txt"});
                AddSeedPreloadData(d, 4);
                AddTexture2DFixture(d, 8, "bricks", 8, 4, kTexFormatRGB565, true);
                AddCubemapFixture(d, 9, "sky", 4, kTexFormatRGBA32, true);
                AddTexture3DFixture(d, 10, "volume", 4, 2, 2, kTexFormatAlpha8);
                AddRenderTextureFixture(d, 15, "target", 320, 200, 2, 2, 1);
                // Two renderers that differ in their last argument, 1 and 4. Several fixtures
                // below are added twice in the same way, to put different settings of one class
                // into each file.
                AddFixtureRenderer(d, 11, 1);
                AddFixtureRenderer(d, 12, 4);
                AddFixtureCamera(d, 13, 3);
                AddFixtureCamera(d, 14, 4);
                AddFixtureLensFlare(d, 18, 3);
                AddFixtureFlare(d, 19, 5);
                AddFixtureFlareLayer(d, 20);
                AddFixtureHalo(d, 180, 1);
                AddFixtureHaloLayer(d, 181);
                AddFixtureProjector(d, 182, 5);
                // One collection listed twice, and settings without any.
                AddFixtureGraphicsSettings(d, 21, 2, {FixtureReference(0, 22), FixtureReference(0, 22), 0});
                AddFixtureGraphicsSettings(d, 23, 0, {});
                AddFixtureLight(d, 24, 2);
                AddFixtureLight(d, 25, 5);
                AddFixtureRenderSettings(d, 26, 3);
                AddFixtureLODGroup(d, 27, 2);
                AddFixtureSceneSettings(d, 28, 24);
                AddFixtureOcclusionPortal(d, 29, 1);
                AddFixtureOcclusionArea(d, 30, 3);
                AddFixtureShadowLight(d, 31, kLightDirectional, 2, 3);
                AddFixtureShadowLight(d, 32, kLightPoint, 1, -1);
                AddFixtureLineRenderer(d, 35, 3);
                AddFixtureTrailRenderer(d, 36, 1);
                AddFixtureBillboardAsset(d, 37, 3);
                AddFixtureBillboardRenderer(d, 38, 37);
                AddSeedClip(d, 33, 6);
                // A legacy Animation naming the clip, stored with culling type 3.
                StoredAnimationComponent animation;
                animation.defaultClip = 33;
                // ID 33 is the clip, but 2 is the mesh, so the second entry refers to an object of
                // another class. Loading has to cope with a reference whose target is not a clip.
                animation.clips = {33, 2};
                animation.cullingType = 3;
                AddAnimationComponentToDescription(d, animation, 34);
                // A controller playing the clip in its first slot, with one behaviour slot.
                ChainedBlobAllocator controllerStorage;
                StoredAnimatorController controller = MakeFixtureStoredController(controllerStorage, {}, {0});
                // The first clip slot is filled after the controller has been made, with a
                // reference to the version 6 clip in this same file.
                controller.clips[0] = PPtr<AnimationClip>(FixtureReference(0, 33));
                AddAnimatorControllerToDescription(d, controller, 35);
                // An override controller of it, replacing that clip with itself.
                StoredAnimatorOverrideController overrideController;
                overrideController.controller = PPtr<RuntimeAnimatorController>(FixtureReference(0, 35));
                overrideController.clips = {{PPtr<AnimationClip>(FixtureReference(0, 33)), PPtr<AnimationClip>(FixtureReference(0, 33))}};
                AddAnimatorOverrideControllerToDescription(d, overrideController, 47);
                // An Animator playing that controller, culled completely.
                StoredAnimator animator;
                animator.controller = 35;
                animator.cullingMode = 2;
                animator.updateMode = 1;
                AddAnimatorToDescription(d, animator, 36);
                // Makes file index 1 exist. The references made with FixtureReference(1, 4) rely
                // on this entry, and this program writes no file under the path it names.
                d.externals.emplace_back();
                d.externals.back().pathName = "library/missing.assets";
                SerializeByteArray bytes;
                // Runs after the last object and external have been added, since only what the
                // description holds at this point gets into the file.
                WriteSerializedFile(d, bytes);
                ok &= WriteSeedFile(argv[1], "file-" + std::to_string(n++), bytes);
            }
    // Texture2D's version 1 layout, which only a type tree tells apart.
    for (bool bigEndian : {false, true})
    {
        SerializedFileDescription d;
        d.bigEndian = bigEndian;
        // Type trees are on for both files, so this group varies only the byte order. The
        // description keeps its default file version.
        d.typeTrees = true;
        AddTexture2DVersion1Fixture(d, 1, "old", 8, 8, kTexFormatRGBA32, true);
        // The version 1 LOD group layout too, which also only a type tree tells apart.
        AddFixtureLODGroupVersion1(d, 2, 1);
        // A version 5 clip, which converts.
        AddSeedClip(d, 3, 5);
        // A version 2 Animation with the old visibility bool.
        StoredAnimationComponent animation;
        animation.version = 2;
        animation.writeCullingType = false;
        animation.animateOnlyIfVisible = true;
        // Refers to the version 5 clip added above, so one file exercises the old Animation and
        // the clip conversion together.
        animation.clips = {3};
        AddAnimationComponentToDescription(d, animation, 4);
        // A version 2 Animator with the old physics bool.
        StoredAnimator animator;
        animator.version = 2;
        animator.animatePhysics = true;
        AddAnimatorToDescription(d, animator, 5);
        SerializeByteArray bytes;
        WriteSerializedFile(d, bytes);
        ok &= WriteSeedFile(argv[1], "file-" + std::to_string(n++), bytes);
    }
    // 2D physics: settings with values no step can run (NaN, infinities,
    // a million iterations, a matrix of the wrong length), a material out of
    // range, rigidbodies of both versions, colliders with sizes, radii,
    // offsets and points that are not finite, polygons with empty, welded
    // and crossing paths.
    for (bool bigEndian : {false, true})
        for (bool trees : {false, true})
        {
            // Each of the four passes fills one stored object per class and writes each into a
            // file of its own, so a class that rejects its values does not keep the others from
            // being read.
            StoredPhysics2DSettings settings;
            settings.gravity = Vector2f(std::numeric_limits<float>::quiet_NaN(), -9.81f);
            settings.velocityIterations = 1000000;
            settings.timeToSleep = std::numeric_limits<float>::infinity();
            // Seven entries, each with the two lowest bits set. The length is what matters here,
            // not the bits.
            settings.layerCollisionMatrix.assign(7, 0x3u);
            StoredPhysicsMaterial2D material;
            material.friction = -5.0f;
            material.bounciness = 1e9f;
            StoredRigidbody2D body;
            // Version 1 is written only with a type tree and version 2 only without one. The box
            // collider below follows the same rule.
            body.version = trees ? 1 : 2;
            body.mass = std::numeric_limits<float>::quiet_NaN();
            body.fixedAngle = true;
            StoredBoxCollider2D box;
            box.version = trees ? 1 : 2;
            box.size = Vector2f(std::numeric_limits<float>::quiet_NaN(), -1.0f);
            box.collider.offset = Vector2f(std::numeric_limits<float>::infinity(), 0.0f);
            StoredCircleCollider2D circle;
            circle.radius = std::numeric_limits<float>::infinity();
            StoredEdgeCollider2D edge;
            // 1e30 is finite, so a test for finite values lets it pass, yet its square is beyond
            // the range of a float and becomes infinity. A length computed from this edge can
            // overflow even though the point itself looks valid.
            edge.points = {Vector2f(std::numeric_limits<float>::quiet_NaN(), 0.0f), Vector2f(1e30f, 0.0f)};
            StoredConstantForce2D push;
            push.force = Vector2f(std::numeric_limits<float>::quiet_NaN(), 3.0f);
            push.relativeForce = Vector2f(1e30f, -std::numeric_limits<float>::infinity());
            push.torque = std::numeric_limits<float>::infinity();
            constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
            StoredAreaEffector2D area;
            // The version follows the byte order here and not the type trees, so version 1 also
            // appears in a file without a tree. The slider and wheel joints choose theirs in the
            // same way.
            area.version = bigEndian ? 1 : 2;
            area.forceAngle = kNaN;
            area.forceMagnitude = std::numeric_limits<float>::infinity();
            area.drag = -5.0f;
            // Plain integers go into the stored selector fields, here and in the point effector,
            // so reading must handle whatever number the file has.
            area.forceTarget = 9;
            StoredPointEffector2D point;
            point.distanceScale = kNaN;
            point.forceSource = 3;
            point.forceMode = 7;
            StoredPlatformEffector2D platform;
            platform.oldFieldNames = bigEndian;
            platform.surfaceArc = 1e30f;
            platform.sideArc = kNaN;
            StoredSurfaceEffector2D surface;
            surface.forceScale = kNaN;
            surface.speed = -std::numeric_limits<float>::infinity();
            // Joints at each stored version with NaN anchors, limits and frequencies.
            StoredHingeJoint2D hinge;
            // n still has its value from before this pass's files, which is 26, 43, 60 and 77 in
            // the four passes. That gives versions 3, 2, 1 and 3, so all three occur. Each pass
            // adds 17 files; with a number divisible by 3, every pass would store the same
            // version.
            hinge.joint.version = 1 + (n % 3);
            hinge.joint.anchor = Vector2f(kNaN, 1e30f);
            hinge.lowerAngle = kNaN;
            hinge.maximumMotorForce = -std::numeric_limits<float>::infinity();
            StoredSliderJoint2D slider;
            slider.joint.version = bigEndian ? 1 : 2;
            slider.angle = std::numeric_limits<float>::infinity();
            // Every ordered comparison with NaN is false, so a check such as lower > upper does
            // not notice this pair of limits.
            slider.lowerTranslation = 5;
            slider.upperTranslation = kNaN;
            StoredWheelJoint2D wheel;
            // Names the version of the suspension part; the joint part keeps its default version,
            // unlike in the hinge and slider above.
            wheel.suspensionVersion = bigEndian ? 1 : 2;
            wheel.localAxis = Vector2f(kNaN, 0);
            wheel.frequency = kNaN;
            StoredSpringJoint2D spring;
            // A rest length of exactly zero, next to a damping ratio that is not a number.
            spring.distance = 0;
            spring.dampingRatio = kNaN;
            StoredDistanceJoint2D distance;
            distance.distance = -std::numeric_limits<float>::infinity();
            StoredPolygonCollider2D polygon;
            // The older field name is used in the big-endian files, with and without type trees.
            polygon.oldFieldName = bigEndian;
            // Four paths, each bad in its own way: a triangle with a corner at infinity, a path
            // without points, three points in one place, and a four-point path whose first and
            // third edges cross at (0.5, 0.5).
            polygon.paths = {{Vector2f(0, 0), Vector2f(std::numeric_limits<float>::infinity(), 0), Vector2f(0, 1)},
                             {},
                             {Vector2f(1, 1), Vector2f(1, 1), Vector2f(1, 1)},
                             {Vector2f(0, 0), Vector2f(1, 1), Vector2f(1, 0), Vector2f(0, 1)}};
            // All 17 descriptions are built before the first one is written, and the list keeps
            // them alive until the loop ends. A new class needs its stored object above and an
            // entry in this list.
            for (const SerializedFileDescription& d :
                 {MakePhysics2DSettingsFile(settings, bigEndian, trees), MakePhysicsMaterial2DFile(material, bigEndian, trees),
                  MakeRigidbody2DFile(body, bigEndian, trees), MakeBoxCollider2DFile(box, bigEndian, trees),
                  MakeCircleCollider2DFile(circle, bigEndian, trees), MakeEdgeCollider2DFile(edge, bigEndian, trees),
                  MakePolygonCollider2DFile(polygon, bigEndian, trees), MakeConstantForce2DFile(push, bigEndian, trees),
                  MakeAreaEffector2DFile(area, bigEndian, trees), MakePointEffector2DFile(point, bigEndian, trees),
                  MakePlatformEffector2DFile(platform, bigEndian, trees), MakeSurfaceEffector2DFile(surface, bigEndian, trees),
                  MakeHingeJoint2DFile(hinge, bigEndian, trees), MakeSliderJoint2DFile(slider, bigEndian, trees),
                  MakeWheelJoint2DFile(wheel, bigEndian, trees), MakeSpringJoint2DFile(spring, bigEndian, trees),
                  MakeDistanceJoint2DFile(distance, bigEndian, trees)})
            {
                SerializeByteArray bytes;
                WriteSerializedFile(d, bytes);
                // n goes up for each description, so the hinge version in the next pass depends on
                // how many files were written here.
                ok &= WriteSeedFile(argv[1], "file-" + std::to_string(n++), bytes);
            }
        }
    // Canvases with plane distances that are not finite, unknown render
    // modes and sorting orders at the 16-bit limits; groups with alphas that
    // are not finite.
    for (bool bigEndian : {false, true})
        for (bool trees : {false, true})
            for (const float distance : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
            {
                // Each pass writes three files: a canvas, a canvas group and a canvas renderer.
                // With two byte orders, two tree settings and two distances this makes 24.
                StoredCanvas canvas;
                canvas.planeDistance = distance;
                // One value above the modes and one below zero, so a test of only the upper bound,
                // or of only the lower one, does not catch both.
                canvas.renderMode = trees ? 7 : -1;
                // The two ends of the signed 16-bit range: adding one to the first, or taking one
                // from the second, no longer fits the type.
                canvas.sortingOrder = bigEndian ? int16_t(32767) : int16_t(-32768);
                canvas.sortingLayerID = 0x7FFFFFFF;
                // The field is left out only when the file is big-endian and has a type tree. A
                // file without a tree always has it, since fields there are found by position and
                // the ones after it would be read from the wrong place.
                canvas.writeSortingOrder = !trees || !bigEndian;
                SerializeByteArray bytes;
                WriteSerializedFile(MakeCanvasFile(canvas, bigEndian, trees), bytes);
                ok &= WriteSeedFile(argv[1], "file-" + std::to_string(n++), bytes);
                StoredCanvasGroup group;
                // The value used as the plane distance above also serves as the alpha, so the
                // groups get NaN and infinity in turn.
                group.alpha = distance;
                SerializeByteArray groupBytes;
                WriteSerializedFile(MakeCanvasGroupFile(group, bigEndian, trees), groupBytes);
                ok &= WriteSeedFile(argv[1], "file-" + std::to_string(n++), groupBytes);
                SerializeByteArray rendererBytes;
                // The first argument is 99 with type trees and 0 without, so an ordinary and an
                // unusual value are both stored.
                WriteSerializedFile(MakeCanvasRendererFile(trees ? 99 : 0, bigEndian, trees), rendererBytes);
                ok &= WriteSeedFile(argv[1], "file-" + std::to_string(n++), rendererBytes);
            }
    // GUI textures with insets that are not finite, negative sizes and
    // borders past the texture; GUI texts with offsets that are not finite.
    for (bool bigEndian : {false, true})
        for (bool trees : {false, true})
            for (const float bad : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), -50.0f})
            {
                // A texture, a layer and a text share one file here. Three bad values, two byte
                // orders and two tree settings give 12 files.
                SerializedFileDescription d;
                d.bigEndian = bigEndian;
                d.typeTrees = trees;
                StoredGUITexture texture;
                // The bad value is used for both the x position and the width. With -50 everything
                // is finite but width and height are both negative, a case that checks for NaN or
                // infinity do not cover.
                texture.pixelInset = Rectf(bad, 0.0f, bad, -10.0f);
                texture.borders[0] = 1 << 20;
                texture.borders[1] = -7;
                // The largest 32-bit signed integer, so adding any positive border or size to it
                // overflows. The two borders above are a size far past a normal texture and a
                // negative one; the fourth keeps its default.
                texture.borders[2] = 0x7FFFFFFF;
                // Apart from the bad red value, green lies above 1 and blue below 0, outside the
                // usual colour range.
                texture.color = ColorRGBAf(bad, 2.0f, -1.0f, 1.0f);
                AddStoredGUITexture(d, 1, texture);
                AddStoredGUILayer(d, 2, 0, trees);
                StoredGUIText text;
                // Has a line break and a markup tag, so laying out this text deals with more than
                // one line and with rich text.
                text.text = "Hello\n<b>rich</b>";
                text.pixelOffset = Vector2f(bad, bad);
                // 9 with type trees and -1 without them, so the anchor is tried above zero and
                // below it.
                text.anchor = int16_t(trees ? 9 : -1);
                text.alignment = 7;
                text.lineSpacing = bad;
                AddGUITextToDescription(d, text, 3);
                SerializeByteArray bytes;
                WriteSerializedFile(d, bytes);
                ok &= WriteSeedFile(argv[1], "file-" + std::to_string(n++), bytes);
            }
    // Fonts of every stored version: bitmap, grid and dynamic with font bytes.
    OutlineFont outline;
    outline.family = "Squares";
    // The generated font has a single glyph, the letter A as a square. The stored character below
    // uses the same letter.
    outline.glyphs = {OutlineSquareGlyph('A', 0, 0, 512, 512, 600)};
    // Versions 1 to 3 give two files each, one per byte order, and version 4 gives four because it
    // is also written without a type tree: 10 files in all.
    for (int version = 1; version <= 4; ++version)
        for (bool bigEndian : {false, true})
            for (bool typeTrees : {false, true})
            {
                if (version < 4 && !typeTrees)
                    continue; // older layouts are read by name only
                StoredFont font;
                font.version = version;
                // The character record has a version of its own: 1 goes with font version 1, and 2
                // with all later ones.
                font.characterInfoVersion = version == 1 ? 1 : 2;
                StoredCharacterInfo glyph;
                glyph.index = 'A';
                // The height is negative, so this rectangle runs from 0 to -8. Code that reads it
                // must not take the height for a positive size.
                glyph.vert = Rectf(0, 0, 8, -8);
                glyph.width = 9;
                font.characterRects = {glyph};
                // The kerning pair names V, which has no character record in this font, so looking
                // up a pair must not assume that both characters exist.
                font.kerningValues = {{{'A', 'V'}, -1.0f}};
                // Only version 3 is written as a grid font, with four columns, four rows and one
                // kerning entry for a single character.
                if (version == 3)
                {
                    font.gridFont = true;
                    font.fontCountX = font.fontCountY = 4;
                    font.perCharacterKerning = {{2, 0.5f}};
                }
                if (version == 4)
                {
                    // The dynamic font is marked through the convertCase field, not by a flag of
                    // its own. The font bytes and the name belong with it, and the name equals the
                    // family of the generated outline.
                    font.convertCase = kDynamicFont;
                    font.fontData = WriteOutlineFont(outline);
                    font.fontNames = {"Squares"};
                }
                SerializedFileDescription d = MakeFontFile(font, bigEndian, typeTrees);
                SerializeByteArray bytes;
                WriteSerializedFile(d, bytes);
                ok &= WriteSeedFile(argv[1], "file-" + std::to_string(n++), bytes);
            }
    // A non-zero result tells the caller that at least one file could not be written, although all
    // the others were still tried.
    return ok ? 0 : 1;
}
#else
// Loads the input as a file, uses what came out of it, and tears everything down again. All inputs
// run in one process on the same object model, so an object that survives one input would disturb
// the count taken for the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input only, so the classes are registered once for the whole run.
    static FuzzedFileLoad load("serialized-file", RegisterClasses);
    if (!load.SetInput(data, size))
        return 0;
    PersistentManager& manager = load.Manager();
    const char* path = load.Path();
    // Taken before loading starts. The final check compares against this number and not against
    // zero, so objects that exist for the whole run are not counted as left behind.
    const int before = Object::GetLoadedObjectCount();

    // The result is not looked at, because a refused or half-read file is a normal outcome. Every
    // path goes on to the same clean-up, and that is where a partial load shows what it left.
    manager.LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, nullptr);
    // Loading and integrating are two steps, and the loaded objects are looked up only after the
    // second.
    manager.IntegrateAllThreadedObjects();

    // A separate copy of the IDs that the loops below share. It does not change while objects are
    // made or destroyed, so iterating over it stays valid. Each loop looks the object up again and
    // passes over those of another class.
    std::set<int> loaded;
    manager.GetLoadedInstanceIDsAtPath(path, loaded);
    // Whatever a stored camera holds, its conversions must stay finite work.
    for (int instanceID : loaded)
        if (Camera* camera = dynamic_cast<Camera*>(Object::IDToPointer(instanceID)))
        {
            // Neither ok nor the returned points are read. The calls only have to return, whatever
            // projection, rectangle or transform the file gave the camera.
            bool ok;
            camera->WorldToScreenPoint(Vector3f(1, 2, 3), &ok);
            camera->ScreenToWorldPoint(Vector3f(1, 2, 3), &ok);
            camera->ScreenToViewportPoint(Vector3f(1, 2, 3));
            camera->ViewportPointToRay(Vector2f(0.5f, 0.5f));
            camera->ViewportToCameraPoint(Vector3f(0.5f, 0.5f, 3));
            camera->CalculateNearPlaneWorldSpaceLength();
        }
    // Stored shader and collection references must resolve or be passed over.
    for (int instanceID : loaded)
        if (GraphicsSettings* settings = dynamic_cast<GraphicsSettings*>(Object::IDToPointer(instanceID)))
        {
            // Follows the shader references that came from the file, which can name an object of
            // another class or one that does not exist. The seeds list one collection twice and
            // add an empty reference.
            settings->WarmUpPreloadedShaders();
            // One slot is passed to both calls, so the second may find it already filled by the
            // first. It starts as null, and the test below relies on that to tell whether a
            // material was made.
            Velka::Material* slot = nullptr;
            settings->GetDeferred().CreateMaterialIfNeeded(&slot, 2);
            settings->GetDeferredReflections().CreateMaterialIfNeeded(&slot, 1);
            // The material is not in loaded, because that set was taken before it existed. It must
            // be destroyed here, or it would still be around when the loop over loaded has
            // finished.
            if (slot != nullptr)
                DestroyObjectByInstanceID(slot->GetInstanceID());
        }
    // A stored light's derived values and vertex record come from clamped fields.
    for (int instanceID : loaded)
        if (Light* light = dynamic_cast<Light*>(Object::IDToPointer(instanceID)))
        {
            // Runs the light's calculations on the stored values. The matrix is thrown away; what
            // counts is that the calls come to an end for any range, angle or type in the file.
            light->Precalc();
            light->UpdateVertexLightData();
            Matrix4x4f m;
            light->ComputeLightMatrix(light->GetWorldToLocalMatrix(), m);
        }
    // Works by ID and holds no pointers, since destroying one object can take others with it and a
    // kept pointer to those would dangle.
    for (int instanceID : loaded)
        DestroyObjectByInstanceID(instanceID);
    // Comes last and gets the count from before the load, so it also covers objects that the set
    // of loaded IDs did not list.
    load.DestroyEverythingAndCheck(before);
    return 0;
}
#endif
