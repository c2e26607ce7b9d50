/*
 * Writes animated test characters into a scene file: a skinned strip that blends three clips, a
 * legacy animation swinger, a jumper with a state behaviour, and a many-boned arm. The parts find
 * each other through fixed local IDs and through hashes of bone paths, which the avatars, clips
 * and meshes must compute from the same strings. AddSkinnedAnimatorGame writes the strip's scene
 * first because the jumper borrows its first clip and the arm its material.
 * AddLocomotionStripCharacter is an alternative to that scene, not an addition: both write the
 * strip's assets, controller and character under the same IDs.
 */
#include "Platform/Windows/Fixtures/SkinnedAnimatorGame.h"

#include <algorithm>
#include <string>

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Animation/Fixtures/AnimationClipFixtures.h"
#include "Runtime/Animation/Fixtures/AnimationComponentFixtures.h"
#include "Runtime/Animation/Fixtures/AnimatorControllerFixtures.h"
#include "Runtime/Animation/Fixtures/AnimatorFixtures.h"
#include "Runtime/Animator/Fixtures/ControllerFixtures.h"
#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Animator/blobs/AvatarConstant.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptReferenceFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"

// A named namespace: the unity build joins this file with the other games' writers.
namespace skinnedanimatorgame
{
// Beside the demo's own local IDs and the other games'.
constexpr SInt64 kShowScript = 4961;
constexpr SInt64 kSwingScript = 4962;
constexpr SInt64 kHoldClip = 9930;
constexpr SInt64 kSwinger = 9940;
constexpr SInt64 kHand = 9950;
constexpr SInt64 kJumpLogScript = 4963;
constexpr SInt64 kJumperScript = 4964;
constexpr SInt64 kJumpLog = 9960;
constexpr SInt64 kJumpController = 9961;
constexpr SInt64 kJumper = 9970;
constexpr SInt64 kArmScript = 4965;
constexpr SInt64 kArmMesh = 9980;
constexpr SInt64 kArmAvatar = 9981;
constexpr SInt64 kArmController = 9982;
// Takes 9983 to 9985, one ID per clip, so the next free one is 9986.
constexpr SInt64 kArmClips = 9983; // three
constexpr SInt64 kArm = 9990;
constexpr SInt64 kShader = 9900;
constexpr SInt64 kMaterial = 9901;
constexpr SInt64 kMesh = 9902;
constexpr SInt64 kAvatar = 9903;
constexpr SInt64 kController = 9904;
// Takes 9905 to 9907; AddClips writes clip k at kClips + k and the controllers refer to them by
// the same sum.
constexpr SInt64 kClips = 9905; // three
constexpr SInt64 kCameraObject = 9910;
constexpr SInt64 kCharacter = 9920;
constexpr UInt16 kMainCameraTag = 5;
// These paths are hashed in three places: the avatar's node IDs, the clips' bindings and the
// mesh's bone name hashes. A changed path has to come from these constants everywhere, or a hash
// no longer finds its bone.
const char* const kBone0 = "Bone0";
const char* const kBone1 = "Bone0/Bone1";

// Bone0 at the root, Bone1 kHeight above it; the node IDs are the paths'
// hashes, the names the last segments'.
void AddAvatar(SerializedFileDescription& description)
{
    // The skeleton, pose and avatar constant are all allocated here, and the destroy calls at the
    // end need the same allocator.
    RuntimeAllocator blobs;
    // Three nodes for two bones: node 0 is the root with the ID 0, so Bone0 is node 1 and Bone1
    // node 2.
    Skeleton* skeleton = CreateSkeleton(3, 0, blobs);
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, blobs);
    const UInt32 ids[3] = {0, ComputeCRC32(kBone0), ComputeCRC32(kBone1)};
    UInt32 names[3] = {0, ComputeCRC32("Bone0"), ComputeCRC32("Bone1")};
    for (int i = 0; i < 3; ++i)
    {
        // Gives the parents -1, 0 and 1: the root has none, Bone0 hangs on the root and Bone1 on
        // Bone0.
        skeleton->m_Node.Get()[i].m_ParentId = i - 1;
        skeleton->m_ID.Get()[i] = ids[i];
    }
    // Index 2 is Bone1. The offset is relative to its parent Bone0, which stays at the root.
    pose->m_X.Get()[2].t = math::float4(0, SkinnedAnimatorGame::kHeight, 0, 0);
    AvatarConstant* constant = CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, -1, math::xform(), blobs);
    // The count must equal the length of names, the root's entry included.
    constant->m_SkeletonNameIDCount = 3;
    constant->m_SkeletonNameIDArray.Set(names);
    Avatar* avatar = ProduceObjectToWrite<Avatar>(CLASS_ID(Avatar));
    avatar->SetName("Strip");
    TOSVector tos;
    AddToTOS(tos, kBone0);
    AddToTOS(tos, kBone1);
    avatar->SetAsset(constant, tos);
    AddObjectToDescription(description, *avatar, kAvatar);
    // The avatar was given the constant, so it goes first; the constant was built from the
    // skeleton and the pose, so it goes before them.
    DeleteObjectUnlocked(avatar);
    DestroyAvatarConstant(constant, blobs);
    DestroySkeletonPose(pose, blobs);
    DestroySkeleton(skeleton, blobs);
}

// Clip k holds Bone1 at (kShift[k], kHeight, 0) for its one second.
void AddClips(SerializedFileDescription& description)
{
    for (int k = 0; k < 3; ++k)
    {
        StoredAnimationClip stored;
        stored.name = (std::string("Shift") + std::to_string(k)).c_str();
        // Three frames at 2 per second lie at 0, 0.5 and 1 second, which just covers the stop time
        // of 1. The three curves are the x, y and z of one position, making 3 * 3 = 9 samples.
        stored.muscle.denseFrameCount = 3;
        stored.muscle.denseCurveCount = 3;
        stored.muscle.denseSampleRate = 2;
        for (int f = 0; f < 3; ++f)
            stored.muscle.denseSamples.insert(stored.muscle.denseSamples.end(),
                                              {SkinnedAnimatorGame::kShift[k], SkinnedAnimatorGame::kHeight, 0.0f});
        stored.muscle.stopTime = 1;
        stored.muscleClipSize = 1024;
        // One position binding accounts for all three curves, so denseCurveCount must be three
        // times the number of bindings.
        GenericBinding binding;
        binding.path = ComputeCRC32(kBone1);
        binding.attribute = 1; // local position
        binding.classID = 4;
        stored.bindings.genericBindings = {binding};
        AddAnimationClipToDescription(description, stored, kClips + k);
    }
}

// A controller whose one state "Move" blends three clips, from firstClip on,
// over "Speed".
void AddSpeedBlendController(SerializedFileDescription& description, const char* name, SInt64 firstClip, SInt64 id)
{
    // The controller constant is built inside storage, so storage has to live until the controller
    // has been added to the description.
    ChainedBlobAllocator storage;
    StoredAnimatorController stored;
    stored.name = name;
    // The numbers 0, 1 and 2 agree with the order in which the clips are appended below.
    stored.constant = MakeFixtureBlendController({0, 1, 2}, storage);
    stored.controllerSize = 4096;
    // The table leads from a hash back to its text. It holds the layer, the state by short and by
    // full name, and the parameter.
    for (const char* text : {"Base Layer", "Move", "Base Layer.Move", "Speed"})
        stored.tos.emplace_back(ComputeCRC32(text), text);
    // Pairs compare by their first member, so this orders the table by hash and not by text.
    std::sort(stored.tos.begin(), stored.tos.end());
    for (int k = 0; k < 3; ++k)
        stored.clips.emplace_back(FixtureReference(0, firstClip + k));
    AddAnimatorControllerToDescription(description, stored, id);
}

// Shares the ID kController with the controller that AddLocomotionStripCharacter writes, so a
// fixture can take just one of the two.
void AddController(SerializedFileDescription& description) { AddSpeedBlendController(description, "Shift", kClips, kController); }

// Two quads stacked: rows at 0, kHeight / 2 and kHeight, the first on
// Bone0, the middle half on each, the top on Bone1.
void AddStripMesh(SerializedFileDescription& description)
{
    // w is half the width, so the strip is centred on x = 0, while h is the full height.
    const float w = SkinnedAnimatorGame::kWidth / 2, h = SkinnedAnimatorGame::kHeight;
    Vector3f positions[6], normals[6];
    BoneInfluence skin[6];
    for (int row = 0; row < 3; ++row)
        for (int side = 0; side < 2; ++side)
        {
            // Vertices run left then right, row by row: 0 and 1 at the bottom, 2 and 3 in the
            // middle, 4 and 5 at the top.
            const int v = row * 2 + side;
            positions[v] = Vector3f(side == 0 ? -w : w, h * float(row) / 2, 0);
            normals[v] = Vector3f(0, 0, -1);
            // The weight of Bone1 is 0, 0.5 and 1 for the three rows. When a clip moves Bone1
            // sideways by s, the bottom stays, the middle moves by s / 2 and the top by s.
            const float top = float(row) / 2;
            // The bone numbers index the mesh's own bind poses and name hashes, where Bone0 is 0,
            // and not the avatar's nodes, where it is 1.
            skin[v] = BoneInfluence{{1 - top, top, 0, 0}, {0, 1, 0, 0}};
        }
    // The lower quad is 0, 2, 3 and 0, 3, 1, the upper one the same with 2 added. Seen along +z
    // the corners run clockwise, in keeping with the normals towards -z.
    const uint16_t indices[12] = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3};
    Mesh* mesh = ProduceObjectToWrite<Mesh>(CLASS_ID(Mesh));
    mesh->SetName("Strip");
    // Gives the mesh its size and channels before the setters below fill them with six entries
    // each.
    mesh->ResizeVertices(6, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal));
    mesh->SetBoneWeights(skin, 6);
    mesh->SetVertices(positions, 6);
    mesh->SetNormals(normals, 6);
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices, 12, 0, kPrimitiveTriangles);
    Matrix4x4f bind[2];
    bind[0].SetIdentity();
    // The inverse of Bone1's rest position: a top vertex at height h becomes 0 in the bone's
    // space, and the bone's own offset of h puts it back. In the rest pose the strip therefore
    // keeps its shape.
    bind[1].SetTranslate(Vector3f(0, -h, 0));
    mesh->SetBindposes(bind, 2);
    // Same order as the bind poses; the hashes are those the avatar stores as node IDs.
    const uint32_t bones[2] = {ComputeCRC32(kBone0), ComputeCRC32(kBone1)};
    mesh->SetBoneNameHashes(bones, 2);
    mesh->RecalculateBounds();
    AddObjectToDescription(description, *mesh, kMesh);
    DeleteObjectUnlocked(mesh);
}

// "Swinger" with its legacy Animation, its child "Hand" and the script
// that plays "Hold" on it.
void AddSwinger(SceneFileFixture& fixture)
{
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kSwingScript, GameAssemblyScript("Demo", "SkinnedAnimatorSwing"));
    StoredAnimationClip hold;
    hold.name = "Hold";
    hold.legacy = true;
    hold.wrapMode = 8; // clamp forever: the same pose whatever the frame's length
    Vector3Curve position;
    // The path is relative to the object with the Animation, so it must equal the name of the
    // child written below.
    position.path = "Hand";
    position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, SkinnedAnimatorGame::kHoldPosition));
    // Both keys hold the same value, so the hand does not move during the half second between
    // them.
    position.curve.AddKey(KeyframeTpl<Vector3f>(0.5f, SkinnedAnimatorGame::kHoldPosition));
    hold.positionCurves.push_back(position);
    AddAnimationClipToDescription(description, hold, kHoldClip);

    StoredGameObject swinger;
    swinger.localID = kSwinger;
    swinger.name = "Swinger";
    swinger.components = {{CLASS_ID(Transform), kSwinger + 1}, {111, kSwinger + 2}, {114, kSwinger + 3}};
    fixture.Add(swinger);
    StoredTransform swingerTransform;
    swingerTransform.localID = kSwinger + 1;
    swingerTransform.gameObject = kSwinger;
    swingerTransform.position = SkinnedAnimatorGame::kSwingerPosition;
    // The link is stored at both ends: the parent lists the child's transform and the child names
    // its father. Both use the IDs of the transforms (+ 1), not those of the game objects.
    swingerTransform.children = {kHand + 1};
    fixture.Add(swingerTransform);
    StoredAnimationComponent animation;
    animation.gameObject = kSwinger;
    animation.clips = {kHoldClip};
    // Nothing plays until the script on the swinger starts the clip.
    animation.playAutomatically = false;
    AddAnimationComponentToDescription(description, animation, kSwinger + 2);
    StoredGameObject hand;
    hand.localID = kHand;
    hand.name = "Hand";
    hand.components = {{CLASS_ID(Transform), kHand + 1}};
    fixture.Add(hand);
    StoredTransform handTransform;
    handTransform.localID = kHand + 1;
    handTransform.gameObject = kHand;
    handTransform.father = kSwinger + 1;
    fixture.Add(handTransform);

    StoredMonoBehaviour behaviour;
    behaviour.localID = kSwinger + 3;
    behaviour.gameObject = kSwinger;
    behaviour.script = kSwingScript;
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "SkinnedAnimatorSwing", {}),
                                 SInt32(4900 - kSwingScript - 1));
}

// "Jumper" with an animator playing the locomotion controller, whose Jump
// state runs the stand-alone "SkinnedAnimatorJumpLog" behaviour; its
// "SkinnedAnimatorJumper" script walks it and fires "Jump".
void AddJumper(SceneFileFixture& fixture)
{
    // Needs the strip's clips in the same description, as the controller below refers to the first
    // of them.
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kJumpLogScript, GameAssemblyScript("Demo", "SkinnedAnimatorJumpLog"));
    AddMonoScriptToDescription(description, kJumperScript, GameAssemblyScript("Demo", "SkinnedAnimatorJumper"));
    // Has no game object, unlike the other behaviours here; it is reached through the controller's
    // behaviour list.
    StoredMonoBehaviour log;
    log.localID = kJumpLog;
    log.script = kJumpLogScript;
    log.name = "JumpLog";
    AddBehaviourWithScriptFields(description, log, MakeScriptValueFile(description.bigEndian, true, "SkinnedAnimatorJumpLog", {}),
                                 SInt32(4900 - kJumpLogScript - 1));

    // Must outlive the AddAnimatorControllerToDescription call below, because the controller
    // constant lives in it.
    ChainedBlobAllocator storage;
    StoredAnimatorController stored;
    stored.name = "Locomotion";
    stored.constant = MakeFixtureController(1, storage);
    stored.controllerSize = 4096;
    for (const char* name : {"Base Layer", "Idle", "Walk", "Jump", "Base Layer.Idle", "Base Layer.Walk", "Base Layer.Jump", "Speed",
                             "Direction", "Grounded", "Mode"})
        stored.tos.emplace_back(ComputeCRC32(name), name);
    std::sort(stored.tos.begin(), stored.tos.end());
    // The trees' twelve clips: the strip's first, which binds nothing here.
    for (int i = 0; i < 12; ++i)
        stored.clips.emplace_back(FixtureReference(0, kClips));
    // A state finds its behaviours in steps: the key of Base Layer.Jump in layer 0 gives a range
    // starting at 0 with one entry, entry 0 of indices is 0, and behaviours[0] is the jump log. A
    // second behaviour would need a new index and a longer range.
    stored.behaviours.emplace_back(FixtureReference(0, kJumpLog));
    stored.indices = {0};
    stored.ranges.push_back({StateKey{ComputeCRC32("Base Layer.Jump"), 0}, StateRange{0, 1}});
    AddAnimatorControllerToDescription(description, stored, kJumpController);

    // Stands 20 units along x from the character at the origin. It has an animator and a script
    // but no renderer, so it draws nothing.
    AddGameObjectWithTransform(fixture, kJumper, "Jumper", {{95, kJumper + 2}, {114, kJumper + 3}}, 0, Vector3f(20, 0, 0));
    StoredAnimator animator;
    animator.gameObject = kJumper;
    animator.controller = kJumpController;
    AddAnimatorToDescription(description, animator, kJumper + 2);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kJumper + 3;
    behaviour.gameObject = kJumper;
    behaviour.script = kJumperScript;
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "SkinnedAnimatorJumper", {}),
                                 SInt32(4900 - kJumperScript - 1));
}

// Builds the full path of bone b from the root: 0 gives A0, 2 gives A0/A1/A2. The avatar, the
// clips and the mesh all hash this result, so its form can be changed here alone.
std::string ArmBonePath(int b)
{
    std::string path = "A0";
    for (int i = 1; i <= b; ++i)
        path += "/A" + std::to_string(i);
    return path;
}

// The strip's avatar for a chain of kArmBones bones; one extra node at index 0 serves as the root.
void AddArmAvatar(SerializedFileDescription& description)
{
    using namespace SkinnedAnimatorGame;
    RuntimeAllocator blobs;
    Skeleton* skeleton = CreateSkeleton(kArmBones + 1, 0, blobs);
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, blobs);
    std::vector<UInt32> names(kArmBones + 1, 0);
    TOSVector tos;
    skeleton->m_Node.Get()[0].m_ParentId = -1;
    skeleton->m_ID.Get()[0] = 0;
    for (int b = 0; b < kArmBones; ++b)
    {
        const std::string path = ArmBonePath(b);
        // Bone b is node b + 1, so its parent is node b: A0 hangs on the root, and A3, node 4, on
        // A2, node 3.
        skeleton->m_Node.Get()[b + 1].m_ParentId = b;
        skeleton->m_ID.Get()[b + 1] = ComputeCRC32(path.c_str());
        // Here just the last segment is hashed, A2 for instance, while the node ID above takes the
        // whole path.
        names[size_t(b + 1)] = ComputeCRC32(("A" + std::to_string(b)).c_str());
        // A0 sits at the root itself; the later bones stand one bone length above their parent.
        if (b > 0)
            pose->m_X.Get()[b + 1].t = math::float4(0, kArmBoneLength, 0, 0);
        AddToTOS(tos, path.c_str());
    }
    AvatarConstant* constant = CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, -1, math::xform(), blobs);
    constant->m_SkeletonNameIDCount = UInt32(names.size());
    constant->m_SkeletonNameIDArray.Set(names.data());
    Avatar* avatar = ProduceObjectToWrite<Avatar>(CLASS_ID(Avatar));
    avatar->SetName("Arm");
    avatar->SetAsset(constant, tos);
    AddObjectToDescription(description, *avatar, kArmAvatar);
    DeleteObjectUnlocked(avatar);
    DestroyAvatarConstant(constant, blobs);
    DestroySkeletonPose(pose, blobs);
    DestroySkeleton(skeleton, blobs);
}

// Clip k holds A0 at the root and each next bone at (kArmBend[k], kArmBoneLength, 0).
void AddArmClipsAndController(SerializedFileDescription& description)
{
    using namespace SkinnedAnimatorGame;
    // The positions are relative to the parent, so the bend adds up along the chain: in clip k,
    // bone A3 is shifted by 3 * kArmBend[k].
    for (int k = 0; k < 3; ++k)
    {
        StoredAnimationClip stored;
        stored.name = (std::string("Bend") + std::to_string(k)).c_str();
        stored.muscle.denseFrameCount = 3;
        stored.muscle.denseCurveCount = 3 * kArmBones;
        stored.muscle.denseSampleRate = 2;
        // Samples lie frame by frame, and within a frame bone by bone as x, y, z. Bone b of frame
        // f starts at (f * kArmBones + b) * 3.
        for (int f = 0; f < 3; ++f)
            for (int b = 0; b < kArmBones; ++b)
                stored.muscle.denseSamples.insert(stored.muscle.denseSamples.end(),
                                                  {b == 0 ? 0.0f : kArmBend[k], b == 0 ? 0.0f : kArmBoneLength, 0.0f});
        stored.muscle.stopTime = 1;
        stored.muscleClipSize = 4096;
        // The bindings must follow the same bone order as the samples above, since the curves are
        // matched to them by position.
        for (int b = 0; b < kArmBones; ++b)
        {
            GenericBinding binding;
            binding.path = ComputeCRC32(ArmBonePath(b).c_str());
            binding.attribute = 1; // local position
            binding.classID = 4;
            stored.bindings.genericBindings.push_back(binding);
        }
        AddAnimationClipToDescription(description, stored, kArmClips + k);
    }
    // Works because the three clips were just written at consecutive IDs from kArmClips on.
    AddSpeedBlendController(description, "Arm", kArmClips, kArmController);
}

// Two columns of kArmVertexCount / 2 rows from 0 to five bone lengths up.
void AddArmMesh(SerializedFileDescription& description)
{
    using namespace SkinnedAnimatorGame;
    // kArmVertexCount must be even, as the arrays get rows * 2 entries but are passed on with the
    // full count. It must be at least 4, because the height below divides by rows - 1, and small
    // enough for 16-bit indices.
    const int rows = kArmVertexCount / 2;
    // The last bone's rest height: a chain of n bones spans n - 1 lengths.
    const float top = kArmBoneLength * float(kArmBones - 1);
    std::vector<Vector3f> positions, normals;
    std::vector<BoneInfluence> skin;
    for (int row = 0; row < rows; ++row)
        for (int side = 0; side < 2; ++side)
        {
            const float y = top * float(row) / float(rows - 1);
            positions.emplace_back(side == 0 ? -kArmWidth / 2 : kArmWidth / 2, y, 0.0f);
            normals.emplace_back(0.0f, 0.0f, -1.0f);
            // The height in bone lengths. At 2.25 the lower bone is 2 and f is 0.25, so A2 gets
            // the weight 0.75 and A3 0.25.
            const float s = y / kArmBoneLength;
            // The top row has s equal to kArmBones - 1. Without the limit, lower + 1 would name a
            // bone past the last one; with it f becomes 1 and the whole weight goes to the last
            // bone.
            const int lower = std::min(int(s), kArmBones - 2);
            const float f = s - float(lower);
            skin.push_back(BoneInfluence{{1 - f, f, 0, 0}, {lower, lower + 1, 0, 0}});
        }
    std::vector<uint16_t> indices;
    // The last row starts no quad, as there is no row above it.
    for (int row = 0; row + 1 < rows; ++row)
    {
        const auto v = uint16_t(row * 2);
        indices.insert(indices.end(), {v, uint16_t(v + 2), uint16_t(v + 3), v, uint16_t(v + 3), uint16_t(v + 1)});
    }
    Mesh* mesh = ProduceObjectToWrite<Mesh>(CLASS_ID(Mesh));
    mesh->SetName("Arm");
    mesh->ResizeVertices(uint32_t(kArmVertexCount), (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal));
    mesh->SetBoneWeights(skin.data(), kArmVertexCount);
    mesh->SetVertices(positions.data(), kArmVertexCount);
    mesh->SetNormals(normals.data(), kArmVertexCount);
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
    std::vector<Matrix4x4f> bind(kArmBones);
    std::vector<uint32_t> bones;
    for (int b = 0; b < kArmBones; ++b)
    {
        // Undoes the bone's rest height, b lengths above the root. For A0 the translation is zero.
        bind[size_t(b)].SetTranslate(Vector3f(0, -kArmBoneLength * float(b), 0));
        bones.push_back(ComputeCRC32(ArmBonePath(b).c_str()));
    }
    mesh->SetBindposes(bind.data(), kArmBones);
    mesh->SetBoneNameHashes(bones.data(), kArmBones);
    mesh->RecalculateBounds();
    AddObjectToDescription(description, *mesh, kArmMesh);
    DeleteObjectUnlocked(mesh);
}

// Needs AddStripAssets to have run on the same fixture, because the renderer uses the strip's
// material. The arm brings its own avatar, clips, controller and mesh.
void AddArm(SceneFileFixture& fixture)
{
    SerializedFileDescription& description = fixture.Description();
    AddArmAvatar(description);
    AddArmClipsAndController(description);
    AddArmMesh(description);
    AddMonoScriptToDescription(description, kArmScript, GameAssemblyScript("Demo", "SkinnedAnimatorArm"));
    AddGameObjectWithTransform(fixture, kArm, "Arm", {{95, kArm + 2}, {CLASS_ID(SkinnedMeshRenderer), kArm + 3}, {114, kArm + 4}}, 0,
                               SkinnedAnimatorGame::kArmPosition);
    StoredAnimator animator;
    animator.gameObject = kArm;
    animator.avatar = kArmAvatar;
    animator.controller = kArmController;
    // No game objects are written for the bones; they exist just in the avatar's skeleton, and the
    // mesh names them by hash.
    animator.hasTransformHierarchy = false;
    AddAnimatorToDescription(description, animator, kArm + 2);
    SkinnedMeshRenderer& renderer = ProduceResetObjectToWrite<SkinnedMeshRenderer>();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Velka::Material>(FixtureReference(0, kMaterial)), 0);
    renderer.SetShadowCastingMode(kShadowCastingOff);
    renderer.SetMeshReference(PPtr<Mesh>(FixtureReference(0, kArmMesh)));
    // Set by hand because the mesh's bounds come from the straight arm and leave out the bend.
    // Larger bends or a longer arm need a larger box.
    renderer.SetLocalAABB(AABB(Vector3f(0, 1.5f, 0), Vector3f(2, 2, 1)));
    AddOwnedComponentAndDelete(fixture, kArm + 3, renderer, kArm);
    StoredMonoBehaviour behaviour;
    behaviour.localID = kArm + 4;
    behaviour.gameObject = kArm;
    behaviour.script = kArmScript;
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, "SkinnedAnimatorArm", {}),
                                 SInt32(4900 - kArmScript - 1));
}

// The strip's shader, material, mesh, avatar and clips.
void AddStripAssets(SerializedFileDescription& description)
{
    // With culling off the strip shows from both sides.
    AddShaderAssets(description, {{kShader, GlcoreShaderText("Fixtures/Strip", "Cull Off"), {}, false, false}}, 0);
    MaterialAssetFixture material;
    material.localID = kMaterial;
    material.name = "Strip";
    material.shaderLocalID = kShader;
    // Turns colour bytes into the 0 to 1 range: 51 becomes 0.2 and 255 becomes 1.
    const uint8_t* c = SkinnedAnimatorGame::kStripColor;
    material.colors = {{"_Color", ColorRGBAf(float(c[0]) / 255, float(c[1]) / 255, float(c[2]) / 255, 1)}};
    AddMaterialAssets(description, {material});
    AddStripMesh(description);
    AddAvatar(description);
    AddClips(description);
}

// The character's animator (on the avatar and the controller, at
// kCharacter + 2) and its skinned renderer of the strip (kCharacter + 3).
void AddStripAnimatorAndRenderer(SceneFileFixture& fixture)
{
    // The game object kCharacter must list components at + 2 and + 3; both callers do so before
    // they get here.
    SerializedFileDescription& description = fixture.Description();
    StoredAnimator animator;
    animator.gameObject = kCharacter;
    animator.avatar = kAvatar;
    animator.controller = kController;
    animator.hasTransformHierarchy = false;
    AddAnimatorToDescription(description, animator, kCharacter + 2);
    SkinnedMeshRenderer& renderer = ProduceResetObjectToWrite<SkinnedMeshRenderer>();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Velka::Material>(FixtureReference(0, kMaterial)), 0);
    renderer.SetShadowCastingMode(kShadowCastingOff);
    renderer.SetMeshReference(PPtr<Mesh>(FixtureReference(0, kMesh)));
    // Wide enough for every shift the clips give.
    renderer.SetLocalAABB(AABB(Vector3f(0, SkinnedAnimatorGame::kHeight / 2, 0), Vector3f(3, SkinnedAnimatorGame::kHeight, 1)));
    AddOwnedComponentAndDelete(fixture, kCharacter + 3, renderer, kCharacter);
}
} // namespace skinnedanimatorgame

std::vector<int64_t> SkinnedAnimatorGameScriptIDs()
{
    using namespace skinnedanimatorgame;
    // Must hold the ID of each script that AddSkinnedAnimatorGame writes, so a new script belongs
    // in both places. A caller that passes its own script to AddSkinnedAnimatorScene has to
    // account for that ID itself.
    return {kShowScript, kSwingScript, kJumpLogScript, kJumperScript, kArmScript};
}

void AddSkinnedAnimatorGame(SceneFileFixture& fixture)
{
    // Has to come first: it writes the clip that the jumper refers to and the material that the
    // arm refers to.
    AddSkinnedAnimatorScene(fixture, skinnedanimatorgame::kShowScript, "SkinnedAnimatorShow");
    skinnedanimatorgame::AddSwinger(fixture);
    skinnedanimatorgame::AddJumper(fixture);
    skinnedanimatorgame::AddArm(fixture);
}

// Returns the local ID of the character's animator, 9922, so a caller can point script fields at
// it. The extra components are pairs of class ID and local ID that are merely listed on the game
// object; the caller writes the components themselves.
int64_t AddLocomotionStripCharacter(SceneFileFixture& fixture, const Vector3f& position,
                                    const std::vector<std::pair<int32_t, int64_t>>& extraComponents)
{
    using namespace skinnedanimatorgame;
    SerializedFileDescription& description = fixture.Description();
    AddStripAssets(description);

    ChainedBlobAllocator storage;
    StoredAnimatorController stored;
    stored.name = "Locomotion";
    stored.constant = MakeFixtureController(1, storage);
    stored.controllerSize = 4096;
    for (const char* name : {"Base Layer", "Idle", "Walk", "Jump", "Base Layer.Idle", "Base Layer.Walk", "Base Layer.Jump", "Speed",
                             "Direction", "Grounded", "Mode"})
        stored.tos.emplace_back(ComputeCRC32(name), name);
    std::sort(stored.tos.begin(), stored.tos.end());
    // The trees' twelve clips: Idle's three, Walk's eight, Jump's one.
    for (int i = 0; i < 12; ++i)
        stored.clips.emplace_back(FixtureReference(0, kClips + (i < 3 ? 0 : i < 11 ? 1 : 2)));
    // Clips 0 to 2 are the strip's first, 3 to 10 its second and 11 its third, so Idle, Walk and
    // Jump hold Bone1 at kShift[0], kShift[1] and kShift[2]. The state can thus be read from how
    // far the strip leans.
    AddAnimatorControllerToDescription(description, stored, kController);

    StoredGameObject go;
    go.localID = kCharacter;
    go.name = "Character";
    go.components = {{CLASS_ID(Transform), kCharacter + 1}, {95, kCharacter + 2}, {CLASS_ID(SkinnedMeshRenderer), kCharacter + 3}};
    // Appended after the character's own three, whose IDs end at kCharacter + 3; extra ones must
    // use other IDs.
    for (const auto& component : extraComponents)
        go.components.push_back({component.first, component.second});
    fixture.Add(go);
    StoredTransform transform;
    transform.localID = kCharacter + 1;
    transform.gameObject = kCharacter;
    transform.position = position;
    fixture.Add(transform);
    AddStripAnimatorAndRenderer(fixture);
    return kCharacter + 2;
}

// Writes the strip, its blend controller and a camera that carries the caller's script. The script
// class needs an Animator field named "animator", which is filled with the character's animator.
void AddSkinnedAnimatorScene(SceneFileFixture& fixture, int64_t scriptLocalID, const char* scriptClass)
{
    using namespace skinnedanimatorgame;
    // For the script 4961 this gives -62. IDs from 4900 up give negative numbers; a lower one
    // would not.
    const SInt32 showType = SInt32(4900 - scriptLocalID - 1);
    SerializedFileDescription& description = fixture.Description();
    AddStripAssets(description);
    AddController(description);
    AddMonoScriptToDescription(description, scriptLocalID, GameAssemblyScript("Demo", scriptClass));

    AddGameObjectWithTransform(fixture, kCameraObject, "Main Camera", {{CLASS_ID(Camera), kCameraObject + 2}, {114, kCameraObject + 3}},
                               kMainCameraTag, SkinnedAnimatorGame::kCameraPosition);
    Camera& camera = ProduceResetObjectToWrite<Camera>();
    camera.SetClearFlags(2);
    // Black, so that the coloured strip stands out from the cleared screen.
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera.SetRenderingPath(1); // forward
    camera.SetFov(SkinnedAnimatorGame::kFieldOfView);
    AddOwnedComponentAndDelete(fixture, kCameraObject + 2, camera, kCameraObject);

    AddGameObjectWithTransform(fixture, kCharacter, "Character", {{95, kCharacter + 2}, {CLASS_ID(SkinnedMeshRenderer), kCharacter + 3}}, 0,
                               Vector3f(0, 0, 0));
    AddStripAnimatorAndRenderer(fixture);

    StoredMonoBehaviour behaviour;
    behaviour.localID = kCameraObject + 3;
    behaviour.gameObject = kCameraObject;
    behaviour.script = scriptLocalID;
    // Names the animator component at kCharacter + 2, not the character's game object.
    const StoredValueField field = StoredReferenceField("animator", kCharacter + 2, "Animator");
    AddBehaviourWithScriptFields(description, behaviour, MakeScriptValueFile(description.bigEndian, true, scriptClass, {field}), showType);
}
