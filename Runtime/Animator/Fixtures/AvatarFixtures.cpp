/*
 * Builds whole avatar constants from the skeleton and humanoid fixtures and writes them as
 * current, old and damaged streams. A builder fills an AvatarFixture, the constant is written
 * through its own transfer or through a wrapper struct whose Transfer spells out another layout,
 * and DestroyFixtureAvatar releases the parts. The wrappers refer to a constant instead of copying
 * it, so its parts must live until the last stream is written. The damaged forms start from a
 * constant that was written and read back, because their wrapper dereferences parts for which the
 * generic fixture passes null.
 */
#include "Runtime/Animator/Fixtures/AvatarFixtures.h"

#include "Runtime/Animator/Fixtures/AnimatorBlobFixtures.h"

// Takes a negative number for no root motion or a node index from 0 to 6. With 7 nodes the
// skeleton gets (7 + 2) / 3 = 3 axes, on nodes 0, 3 and 6.
AvatarFixture MakeFixtureGenericAvatar(SInt32 rootMotionBone, RuntimeAllocator& allocator)
{
    AvatarFixture f;
    f.skeleton = MakeFixtureSkeleton(7, allocator);
    f.pose = MakeFixturePose(*f.skeleton, allocator);
    // Stays default constructed without a root bone. For bone 2 it becomes pose entry 2, whose
    // translation is (2, -1, 1).
    math::xform boneX;
    if (rootMotionBone >= 0)
        boneX = f.pose->m_X.Get()[rootMotionBone];
    // The one pose serves as both avatar pose and default pose, so a change to it would show in
    // both.
    f.constant = CreateAvatarConstant(f.skeleton, f.pose, f.pose, nullptr, rootMotionBone >= 0 ? f.skeleton : nullptr, rootMotionBone,
                                      boneX, allocator);
    return f;
}

// Copies the human's tree one index further down, which leaves index 0 for the top node and the
// last index for the extra leaf.
AvatarFixture MakeFixtureHumanAvatar(bool hands, RuntimeAllocator& allocator)
{
    AvatarFixture f;
    HumanoidFixtureOptions options;
    options.hands = hands;
    f.humanoid = MakeFixtureHumanoid(allocator, options);
    const Skeleton& human = *f.humanoid.skeleton;
    // A top node above the human's nodes and one leaf the human lacks.
    const UInt32 count = human.m_Count + 2;
    f.skeleton = CreateSkeleton(count, 0, allocator);
    Node* nodes = f.skeleton->m_Node.Get();
    UInt32* ids = f.skeleton->m_ID.Get();
    ids[0] = 7;
    for (UInt32 i = 0; i < human.m_Count; ++i)
    {
        // Human node i becomes avatar node i + 1, so parent indices move by one too: a parent of 4
        // becomes 5, and a root's -1 becomes 0, the top node.
        nodes[i + 1].m_ParentId = human.m_Node.Get()[i].m_ParentId + 1;
        ids[i + 1] = human.m_ID.Get()[i];
    }
    nodes[1].m_ParentId = 0;
    // The extra leaf hangs below node 1, the copy of the human's node 0. With 20 human nodes the
    // count is 22 and the leaf is node 21.
    nodes[count - 1].m_ParentId = 1;
    ids[count - 1] = 9;
    f.pose = MakeFixturePose(*f.skeleton, allocator);
    // Passes bone 1 with a null root-motion skeleton, so a human avatar names a root bone without
    // bringing a skeleton for it.
    f.constant = CreateAvatarConstant(f.skeleton, f.pose, f.pose, f.humanoid.human, nullptr, 1, f.pose->m_X.Get()[1], allocator);
    return f;
}

// Needs the allocator that built the fixture. The constant goes first because it points at the
// other parts, and the pose is released once although the constant was given it twice.
void DestroyFixtureAvatar(AvatarFixture& fixture, RuntimeAllocator& allocator)
{
    DestroyAvatarConstant(fixture.constant, allocator);
    DestroySkeletonPose(fixture.pose, allocator);
    DestroySkeleton(fixture.skeleton, allocator);
    // Only human fixtures fill this part; in a generic one the skeleton pointer is still null.
    if (fixture.humanoid.skeleton != nullptr)
        DestroyFixtureHumanoid(fixture.humanoid, allocator);
    // Clears the pointers, so the fixture keeps none to released memory.
    fixture = AvatarFixture();
}

namespace
{
// The stored forms before version 3: version 1 had no root-motion
// skeleton, version 2 no reverse human index; oldNames stores the avatar
// skeleton and pose under their first names.
struct OldAvatarConstant
{
    int version;
    bool oldNames;
    AvatarConstant& c;
    static const char* GetTypeString() { return "AvatarConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        // Only the stored name changes, not the data. Names are kept in the type tree alone, which
        // is why these forms are written with a tree and never plain.
        transfer.Transfer(c.m_AvatarSkeleton, oldNames ? "m_Skeleton" : "m_AvatarSkeleton");
        transfer.Transfer(c.m_AvatarSkeletonPose, oldNames ? "m_SkeletonPose" : "m_AvatarSkeletonPose");
        transfer.Transfer(c.m_DefaultPose, "m_DefaultPose");
        SeparateCountArray<UInt32> names{c.m_SkeletonNameIDArray, c.m_SkeletonNameIDCount};
        transfer.Transfer(names, "m_SkeletonNameIDArray");
        transfer.Transfer(c.m_Human, "m_Human");
        SeparateCountArray<SInt32> forward{c.m_HumanSkeletonIndexArray, c.m_HumanSkeletonIndexCount};
        transfer.Transfer(forward, "m_HumanSkeletonIndexArray");
        // The version passed to SetVersion and the fields written must agree. Version 1 skips this
        // block and the next, version 2 skips only this one.
        if (version >= 3)
        {
            SeparateCountArray<SInt32> reverse{c.m_HumanSkeletonReverseIndexArray, c.m_HumanSkeletonReverseIndexCount};
            transfer.Transfer(reverse, "m_HumanSkeletonReverseIndexArray");
        }
        transfer.Transfer(c.m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
        transfer.Transfer(c.m_RootMotionBoneX, "m_RootMotionBoneX");
        if (version >= 2)
        {
            transfer.Transfer(c.m_RootMotionSkeleton, "m_RootMotionSkeleton");
            transfer.Transfer(c.m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
            SeparateCountArray<SInt32> root{c.m_RootMotionSkeletonIndexArray, c.m_RootMotionSkeletonIndexCount};
            transfer.Transfer(root, "m_RootMotionSkeletonIndexArray");
        }
        transfer.Align();
    }
};

} // namespace

// An array stored as its size alone, with none of its elements after it.
template<class T>
struct SizeOnlyArray
{
    using value_type = T;
    UInt32 stored;
    size_t size() const { return stored; }
    // Null begin and end form an empty range, so a loop over the elements writes nothing although
    // size() reports the stored number. There is no storage to read into, so the type serves
    // writing only.
    T* begin() const { return nullptr; }
    T* end() const { return nullptr; }
};

// A specialization must stand in a namespace that encloses the primary template, so the anonymous
// namespace is closed before it and opened again after.
template<class T>
struct SerializeTraits<SizeOnlyArray<T>>
{
    static const char* GetTypeString(const void* = nullptr) { return "vector"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return true; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(SizeOnlyArray<T>& array, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(array);
    }
};

namespace
{

// The first two kinds keep every later field, so the stream is complete but a pose is short. The
// last two end right after a size, with no elements behind it.
enum class AvatarDamage
{
    kPoseCut,          // the skeleton pose holds 3 transforms
    kDefaultPoseEmpty, // the default pose holds none
    kPoseSize,         // the stream ends after the skeleton pose's array size
    kAxesSize,         // the stream ends after the skeleton axes' array size
};

// The constant's fields in their stored order up to the damage.
struct DamagedAvatarConstant
{
    AvatarDamage damage;
    // Read only for the two kinds that end early; the other forms pass 0.
    UInt32 size;
    AvatarConstant& c;
    static const char* GetTypeString() { return "AvatarConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        Skeleton& skeleton = *c.m_AvatarSkeleton;
        // The skeleton's fields are spelled out for this kind, since transferring it whole would
        // write its real axes. Nodes and IDs share the one count and keep their proper contents,
        // so the axes size is the first wrong value.
        if (damage == AvatarDamage::kAxesSize)
        {
            SeparateCountArray<Node> nodes{skeleton.m_Node, skeleton.m_Count};
            transfer.Transfer(nodes, "m_Node");
            SeparateCountArray<UInt32> ids{skeleton.m_ID, skeleton.m_Count};
            transfer.Transfer(ids, "m_ID");
            SizeOnlyArray<Axes> axes{size};
            transfer.Transfer(axes, "m_AxesArray");
            return;
        }
        transfer.Transfer(skeleton, "m_AvatarSkeleton");
        if (damage == AvatarDamage::kPoseSize)
        {
            SizeOnlyArray<math::xform> x{size};
            transfer.Transfer(x, "m_X");
            return;
        }
        // Every part is dereferenced from here on, so the constant must have them all, including
        // the human and the root-motion skeleton and pose.
        SkeletonPose& pose = *c.m_AvatarSkeletonPose;
        // A local count, so the pose's own m_Count stays at 7 for the forms written later.
        UInt32 poseCount = damage == AvatarDamage::kPoseCut ? 3 : pose.m_Count;
        SeparateCountArray<math::xform> x{pose.m_X, poseCount};
        transfer.Transfer(x, "m_X");
        UInt32 defaultCount = damage == AvatarDamage::kDefaultPoseEmpty ? 0 : c.m_DefaultPose->m_Count;
        SeparateCountArray<math::xform> defaults{c.m_DefaultPose->m_X, defaultCount};
        transfer.Transfer(defaults, "m_X");
        SeparateCountArray<UInt32> names{c.m_SkeletonNameIDArray, c.m_SkeletonNameIDCount};
        transfer.Transfer(names, "m_SkeletonNameIDArray");
        transfer.Transfer(*c.m_Human, "m_Human");
        SeparateCountArray<SInt32> forward{c.m_HumanSkeletonIndexArray, c.m_HumanSkeletonIndexCount};
        transfer.Transfer(forward, "m_HumanSkeletonIndexArray");
        SeparateCountArray<SInt32> reverse{c.m_HumanSkeletonReverseIndexArray, c.m_HumanSkeletonReverseIndexCount};
        transfer.Transfer(reverse, "m_HumanSkeletonReverseIndexArray");
        transfer.Transfer(c.m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
        transfer.Transfer(c.m_RootMotionBoneX, "m_RootMotionBoneX");
        transfer.Transfer(*c.m_RootMotionSkeleton, "m_RootMotionSkeleton");
        transfer.Transfer(*c.m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
        SeparateCountArray<SInt32> root{c.m_RootMotionSkeletonIndexArray, c.m_RootMotionSkeletonIndexCount};
        transfer.Transfer(root, "m_RootMotionSkeletonIndexArray");
        transfer.Align();
    }
};

// Writes value, while c only supplies the human and root-motion flags; the two differ when value
// is a wrapper around c. Gives four streams, or two when plainToo is false.
template<class T>
void AddStreams(std::vector<AvatarBlobStream>& streams, const char* name, int version, const AvatarConstant& c, bool plainToo, T& value)
{
    for (bool swap : {false, true})
        for (bool withTree : {true, false})
        {
            if (!withTree && !plainToo)
                continue;
            AvatarBlobStream stream;
            stream.name = FixtureFormName(name, swap, withTree);
            stream.version = version;
            stream.human = c.IsHuman();
            stream.rootMotion = c.m_RootMotionBoneIndex != -1;
            stream.withTypeTree = withTree;
            MakeFixtureInForm(value, stream.fixture, swap, withTree);
            streams.push_back(std::move(stream));
        }
}
} // namespace

std::vector<AvatarBlobStream> MakeAvatarBlobStreams()
{
    std::vector<AvatarBlobStream> streams;
    RuntimeAllocator allocator;
    AvatarConstant empty;
    // The empty constant is both the described and the written object. Five current forms of four
    // streams and four old forms of two make 28.
    AddStreams(streams, "AvatarEmpty", 3, empty, true, empty);
    AvatarFixture generic = MakeFixtureGenericAvatar(-1, allocator);
    AddStreams(streams, "AvatarGeneric", 3, *generic.constant, true, *generic.constant);
    AvatarFixture rooted = MakeFixtureGenericAvatar(2, allocator);
    AddStreams(streams, "AvatarRootMotion", 3, *rooted.constant, true, *rooted.constant);
    AvatarFixture human = MakeFixtureHumanAvatar(true, allocator);
    AddStreams(streams, "AvatarHumanHands", 3, *human.constant, true, *human.constant);
    AvatarFixture noHands = MakeFixtureHumanAvatar(false, allocator);
    AddStreams(streams, "AvatarHumanNoHands", 3, *noHands.constant, true, *noHands.constant);

    // The old forms reuse the constants built above, so the fixtures are destroyed only after the
    // last of them is written.
    OldAvatarConstant v1Rooted{1, false, *rooted.constant};
    AddStreams(streams, "AvatarV1RootMotion", 1, *rooted.constant, false, v1Rooted);
    OldAvatarConstant v1Generic{1, false, *generic.constant};
    AddStreams(streams, "AvatarV1Generic", 1, *generic.constant, false, v1Generic);
    OldAvatarConstant v2Human{2, false, *human.constant};
    AddStreams(streams, "AvatarV2Human", 2, *human.constant, false, v2Human);
    // Keeps version 3 with all its fields, so the two skeleton field names are the only difference
    // from the current form.
    OldAvatarConstant oldNames{3, true, *generic.constant};
    AddStreams(streams, "AvatarOldNames", 3, *generic.constant, false, oldNames);

    DestroyFixtureAvatar(noHands, allocator);
    DestroyFixtureAvatar(human, allocator);
    DestroyFixtureAvatar(rooted, allocator);
    DestroyFixtureAvatar(generic, allocator);
    return streams;
}

std::vector<AvatarBlobStream> MakeDamagedAvatarBlobStreams()
{
    std::vector<AvatarBlobStream> streams;
    RuntimeAllocator allocator;
    AvatarFixture generic = MakeFixtureGenericAvatar(-1, allocator);
    // Every part present, as a read leaves it: the stand-ins that the
    // writers write for the missing human and root-motion parts.
    SerializeByteArray bytes;
    WriteToBytes(*generic.constant, bytes);
    // Supplies the memory for what the read builds. It is declared before whole and so is
    // destroyed after it.
    ChainedBlobAllocator store;
    AvatarConstant whole;
    ReadFromBytes(whole, bytes, false, 0, 0, size_t(-1), &store);
    // One tree, taken from the undamaged constant, serves all six forms. The bytes of a damaged
    // stream therefore disagree with a correct tree, not with a tree of their own.
    TypeTree tree;
    GenerateTypeTree(whole, tree);
    struct Form
    {
        const char* name;
        AvatarDamage damage;
        UInt32 size;
    };
    // As a signed 32-bit number 0xffffffff is -1 and 0x7fffffff is the largest value, hence the
    // two names. Six forms in four variants give 24 streams.
    const Form forms[] = {
        {"AvatarDamagedPoseCut", AvatarDamage::kPoseCut, 0},
        {"AvatarDamagedDefaultPoseEmpty", AvatarDamage::kDefaultPoseEmpty, 0},
        {"AvatarDamagedPoseSizeMinus1", AvatarDamage::kPoseSize, 0xffffffffu},
        {"AvatarDamagedPoseSizeMax", AvatarDamage::kPoseSize, 0x7fffffffu},
        {"AvatarDamagedAxesSizeMinus1", AvatarDamage::kAxesSize, 0xffffffffu},
        {"AvatarDamagedAxesSizeMax", AvatarDamage::kAxesSize, 0x7fffffffu},
    };
    for (const Form& form : forms)
    {
        // Refers to whole without changing it, so each form starts from the same intact data.
        DamagedAvatarConstant damaged{form.damage, form.size, whole};
        for (bool swap : {false, true})
            for (bool withTree : {true, false})
            {
                AvatarBlobStream stream;
                stream.name = FixtureFormName(form.name, swap, withTree);
                stream.version = 3;
                stream.human = false;
                stream.rootMotion = false;
                stream.withTypeTree = withTree;
                stream.fixture.swapped = swap;
                // Written directly instead of through MakeFixtureInForm, so that the tree can come
                // from whole and not from the wrapper.
                WriteToBytes(damaged, stream.fixture.data, swap);
                if (withTree)
                    stream.fixture.tree = tree;
                streams.push_back(std::move(stream));
            }
    }
    DestroyFixtureAvatar(generic, allocator);
    return streams;
}
