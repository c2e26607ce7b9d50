/*
 * Keeps a tree of transforms in which each one holds a father link, a child list and a local
 * position, rotation and scale, and works out world values by climbing the father links. World
 * matrices are also cached, and a child's is built from its father's, so a change has to clear the
 * caches of the whole subtree. The notifying setters store a value and then call
 * SendTransformChanged, which clears caches and messages game objects from the changed transform
 * downwards; the others store it and leave the sending to their caller. The change flags are
 * reached through m_State, which points at the transform's own state or at a node of a shared
 * hierarchy, where the descendants of a node directly follow it. Edits of a child list therefore
 * call LeaveHierarchy first, since they would make that order wrong.
 */
#include "Runtime/Scene/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Simd/MatrixSimd.h"
#include "Runtime/Scene/LoadedObjectsRepair.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/WalkStack.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Transform, nullptr, nullptr, &Transform::CleanupClass)

namespace
{
// Appends, then rotates the new last element down to index, so the later ones move up by one. With
// [A, B, C], index 1 and X, the list becomes [A, B, C, X] and then [A, X, B, C]. The index may be
// at most the old size, where the rotation changes nothing.
void InsertAt(dynamic_array<Transform*>& list, size_t index, Transform* value)
{
    list.push_back(value);
    std::rotate(list.begin() + index, list.end() - 1, list.end());
}

bool IsRect(const Transform& transform) { return transform.GetClassID() == CLASS_ID(RectTransform); }

// Sends the message with empty data; a transform without a game object is passed over.
void SendToGameObject(Transform& transform, const MessageIdentifier& message)
{
    if (Velka::GameObject* go = transform.GetGameObjectPtr())
    {
        MessageData data;
        go->SendMessageAny(message, data);
    }
}

// Divides each axis by its scale, but an axis whose scale is almost zero gives 0 instead of
// infinity. With v (6, 5, 8) and scale (2, 0, 4) the result is (3, 0, 2).
Vector3f ScaleInverse(const Vector3f& v, const Vector3f& scale)
{
    Vector3f out;
    for (int i = 0; i < 3; ++i)
        out[i] = std::fabs(scale[i]) > Vector3f::epsilon ? v[i] * (1.0f / scale[i]) : 0.0f;
    return out;
}

// Leaves the position out, so multiplying these up the father chain gives the 3x3 part of the
// world matrix.
Matrix3x3f RotationAndScale(const Quaternionf& rotation, const Vector3f& scale)
{
    Matrix3x3f m;
    QuaternionToMatrix(rotation, m);
    m.Scale(scale);
    return m;
}

// The axis must have length one, or the result is not a unit quaternion. A half turn about (0, 1,
// 0) gives sin 1 and cos 0, so (0, 1, 0, 0) up to rounding.
Quaternionf AxisAngleDelta(const Vector3f& axis, float radians)
{
    const float s = std::sin(radians * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(radians * 0.5f));
}

// Saves the square root, so limits compared with it are squared too: 1e-10 stands for a distance
// of 1e-5.
float SquaredDistance(const Vector3f& a, const Vector3f& b) { return SqrMagnitude(a - b); }

// A father whose children are partly told, waiting in SendTransformChangedFrom while the walk is
// below one of them. It keeps the mask its children are told, the index of the next child, and
// whether an activation pass already covers them.
struct ChangeFrame
{
    Transform* father;
    uint32_t childMask;
    uint32_t next;
    bool activationDone;
};

// The same kind of waiting father for WalkSubtree, which carries no mask.
struct ChildFrame
{
    Transform* father;
    uint32_t next;
};

// Depth first from root, each transform before its children, each child
// list read by index as the walk reaches it (a receiver may change a list
// while it is told). visit answers whether to go below the transform.
template<class Visit>
void WalkSubtree(Transform& root, Visit visit)
{
    // The root is visited before its child count is read, since visit may change the list. A false
    // answer here ends the whole walk.
    if (!visit(root) || root.GetChildrenCount() == 0)
        return;
    // The frame being walked stays in locals; the stack holds only the
    // fathers waiting above it, so going down a chain reads no frame back.
    WalkStack<ChildFrame> stack;
    Transform* father = &root;
    uint32_t next = 0;
    for (;;)
    {
        // Read through the const view: the editing accessor would give up
        // the tree's hierarchy, which the notifications below just built.
        const Transform& links = *father;
        // The count is read again on each turn, so a list that shrank or grew during visit is
        // followed without reading past its end.
        if (next < uint32_t(links.GetChildrenCount()))
        {
            // The index moves on before visit runs, so the frame pushed below already points at
            // the next sibling.
            Transform* child = links.begin()[next++];
            // The order of these tests matters. The child is visited before its count is read, and
            // the push comes last, so a father is saved only when the walk really goes below the
            // child. If the push fails, that child's subtree is skipped and its siblings still get
            // their turn.
            if (child != nullptr && visit(*child) && child->GetChildrenCount() != 0 && stack.Push({father, next}))
            {
                father = child;
                next = 0;
            }
            continue;
        }
        if (stack.Empty())
            return;
        // Back to the nearest waiting father, at the child after the one just finished.
        father = stack.Top().father;
        next = stack.Top().next;
        stack.Pop();
    }
}
} // namespace

// Scales q to length one: (0, 0, 0, 2) becomes (0, 0, 0, 1). A quaternion of almost no length has
// no usable direction and gives the identity instead of a division by nearly zero.
Quaternionf NormalizeSafeIdentity(const Quaternionf& q)
{
    const float length = Magnitude(q);
    if (length < Vector3f::epsilon)
        return Quaternionf::identity();
    return q / length;
}

void Transform::CleanupClass() { ClearStoredComponentIDs(); }

// The state starts in m_OwnState with position, rotation and scale pending, so the first
// notification reports all three whatever mask its caller passes. No matrix is cached yet.
Transform::Transform(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode)
    , m_Father(nullptr)
    , m_LocalPosition(Vector3f::zero)
    , m_LocalScale(Vector3f::one)
    , m_LocalRotation(Quaternionf::identity())
    , m_InternalTransformType(0)
    , m_CachedTransformType(0)
    , m_WalksWithoutHierarchy(0)
    , m_OwnState{kPositionChanged | kRotationChanged | kScaleChanged, false, true, false}
    , m_State(&m_OwnState)
    , m_CachedTransformMatrix(Matrix4x4f::identity)
    , m_Children(label)
{
    // Not standard layout (virtual functions), but GCC and Clang place a
    // non-virtual base's members at fixed offsets.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(Transform, m_Father) == kFatherOffsetForScripts && sizeof(m_Father) == 8,
                  "the managed position getter reads the father link at this offset");
    static_assert(offsetof(Transform, m_LocalPosition) == kLocalPositionOffsetForScripts && sizeof(m_LocalPosition) == 12,
                  "the managed position getter reads the local position at this offset");
    static_assert(offsetof(Transform, m_State) == kStateOffsetForScripts && sizeof(m_State) == 8,
                  "the managed position setter reads the state pointer at this offset");
    // The count is dynamic_array's third word, after its data and its label
    // (a wrong offset fails the script position tests).
    static_assert(offsetof(Transform, m_Children) + 16 == kChildCountOffsetForScripts && sizeof(m_Children) == 32,
                  "the managed position setter reads the child count at this offset");
    // Moving a byte in TransformNodeState or renumbering kParentingChanged has to be matched in
    // the managed setter, which relies on these places and values.
    static_assert(offsetof(TransformNodeState, pendingChangeMask) == 0 && offsetof(TransformNodeState, hasCachedTransformMatrix) == 1 &&
                      offsetof(TransformNodeState, hasChanged) == 2 && offsetof(TransformNodeState, supportsTransformChanged) == 3 &&
                      kParentingChanged == 0x20,
                  "the managed position setter writes the change state's bytes");
    static_assert(offsetof(RectTransform, m_Father) == kFatherOffsetForScripts &&
                      offsetof(RectTransform, m_LocalPosition) == kLocalPositionOffsetForScripts,
                  "a RectTransform keeps both where a Transform does");
#pragma GCC diagnostic pop
}

// Children are not destroyed here, they only lose their father link. The link is checked first,
// because a listed child may already name another father and must keep it.
Transform::~Transform()
{
    LeaveHierarchy();
    if (m_Father)
        m_Father->EraseChild(this);
    for (Transform* child : m_Children)
        if (child && child->m_Father == this)
            child->m_Father = nullptr;
}

// ---------------------------------------------------------------------------
// Hierarchy

Transform::iterator Transform::Find(const Transform* child) const { return std::find(m_Children.begin(), m_Children.end(), child); }

// Changes only the list: the child's own m_Father is left for the caller to set. A child that is
// not listed is ignored, though the hierarchy has been left by then.
void Transform::EraseChild(Transform* child)
{
    LeaveHierarchy();
    Transform** it = std::find(m_Children.begin(), m_Children.end(), child);
    if (it != m_Children.end())
        m_Children.erase(it);
}

// A transform without a father is its own root.
Transform& Transform::GetRoot()
{
    Transform* walk = this;
    while (walk->m_Father)
        walk = walk->m_Father;
    return *walk;
}

// Counts the fathers above: 0 for a root, 2 for a grandchild of one.
int GetTransformDepth(const Transform& transform)
{
    int depth = 0;
    for (const Transform* walk = transform.GetParent(); walk; walk = walk->GetParent())
        ++depth;
    return depth;
}

// Climbs from transform and answers whether candidate is that transform or one of its ancestors.
// The reparenting code asks it with the new father first and the moving transform second, to
// refuse a link that would close a loop.
bool IsChildOrSameTransform(const Transform& transform, const Transform& candidate)
{
    for (const Transform* walk = &transform; walk; walk = walk->GetParent())
        if (walk == &candidate)
            return true;
    return false;
}

// The index in the father's list. 0 is also the answer for a root and for a transform its father
// does not list, so it does not prove that this is a listed first child.
int Transform::GetOrder() const
{
    if (m_Father == nullptr)
        return 0;
    iterator it = m_Father->Find(this);
    return it == m_Father->end() ? 0 : int(it - m_Father->begin());
}

// Null for a root, for a first child and for a transform missing from its father's list.
Transform* Transform::FindPreviousSibling() const
{
    if (m_Father == nullptr)
        return nullptr;
    iterator it = m_Father->Find(this);
    if (it == m_Father->end() || it == m_Father->begin())
        return nullptr;
    return *(it - 1);
}

void Transform::ClearChild(Transform* child) { EraseChild(child); }

// Cuts the links from the children upwards; m_Children itself keeps its entries.
void Transform::ClearChildrenParentPointer()
{
    LeaveHierarchy();
    for (Transform* child : m_Children)
        if (child && child->m_Father == this)
            child->m_Father = nullptr;
}

// Relinks without any message and without adjusting the local values, so the world placement
// follows the new father. A parent inside this transform's own subtree is refused silently.
// Passing the current parent is not a no-op: the transform is erased and appended, and so becomes
// the last child.
void Transform::SetParentInternal(Transform* parent)
{
    if (parent && IsChildOrSameTransform(*parent, *this))
        return;
    // This transform and the new parent may belong to different hierarchies, so both are left
    // before any list changes.
    LeaveHierarchy();
    if (parent)
        parent->LeaveHierarchy();
    if (m_Father)
        m_Father->EraseChild(this);
    m_Father = parent;
    if (parent)
        parent->m_Children.push_back(this);
    // Comes after the new link is in place, as cached matrices in the subtree were built from the
    // old father chain.
    SetCacheDirty();
}

// Answers true when the father is now, or already was, newFather, and false when the move was
// refused; the refusals come before any message or change. With kWorldPositionStays the local
// values are worked out anew below the new father, otherwise they are kept and the world placement
// changes.
bool Transform::SetParent(Transform* newFather, SetParentOption option)
{
    if (newFather == m_Father)
        return true;
    Velka::GameObject* go = GetGameObjectPtr();
    Velka::GameObject* newGO = newFather ? newFather->GetGameObjectPtr() : nullptr;
    // An object being destroyed, whether this one or the new father's, refuses without an error,
    // unlike the activation case below.
    if ((go && go->IsDestroying()) || (newGO && newGO->IsDestroying()))
        return false;
    // Both ends count: the child lists of the old and the new father change, and neither may do so
    // while its game object is activating or deactivating.
    Velka::GameObject* oldGO = m_Father ? m_Father->GetGameObjectPtr() : nullptr;
    if ((oldGO && oldGO->IsActivating()) || (newGO && newGO->IsActivating()))
    {
        VELKA_ERROR_OBJECT_RETURN("Cannot change GameObject hierarchy while activating or deactivating the parent.", GetInstanceID(),
                                  false);
    }
    // newFather lying in this subtree would close a loop, and the climbs over father links would
    // never end.
    if (newFather && IsChildOrSameTransform(*newFather, *this))
        return false;

    // Goes to the whole subtree while the old links still stand. It runs before the placement is
    // recorded, so a move made by a receiver is part of what is kept.
    SendBeforeParentingChanged();

    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldRotationAndScale;
    if (option == kWorldPositionStays)
    {
        // Has to be read now, while m_Father still leads through the old chain.
        GetPositionAndRotation(worldPosition, worldRotation);
        worldRotationAndScale = GetWorldRotationAndScale();
    }
    RectTransform::KeptPlacement rectPlacement;
    if (IsRect(*this))
        static_cast<RectTransform*>(this)->RecordPlacement(rectPlacement);

    // Read after the messages above, so it is the father the transform has at this moment.
    Transform* oldFather = m_Father;
    LeaveHierarchy();
    if (newFather)
        newFather->LeaveHierarchy();
    if (oldFather)
        oldFather->EraseChild(this);
    if (newFather)
        newFather->m_Children.push_back(this);
    // The world setters below convert through m_Father, so the new link must be in place before
    // they run.
    m_Father = newFather;

    if (option == kWorldPositionStays)
    {
        // Position and rotation go first: the scale is measured against the world rotation that
        // results from them.
        SetPositionAndRotationSafeWithoutNotification(worldPosition, worldRotation);
        SetWorldRotationAndScaleWithoutNotification(worldRotationAndScale);
        if (IsRect(*this))
            static_cast<RectTransform*>(this)->RestorePlacement(rectPlacement);
        // The world placement was kept, so only the parenting is reported here; the other branch
        // reports position, rotation and scale too.
        SendTransformChanged(kParentingChanged);
    }
    else
        SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged | kParentingChanged);

    // The fathers are told after the moved subtree, the old one before the new one, when both
    // child lists are final.
    if (oldFather)
        SendToGameObject(*oldFather, kTransformChildrenChanged);
    if (newFather)
        SendToGameObject(*newFather, kTransformChildrenChanged);
    SetCacheDirty();
    return true;
}

// Takes the transform out of its father's list; its own m_Father link and local values stay as
// they are. Messages go out only when asked for and when there is a game object.
void Transform::RemoveFromParent(bool sendMessages)
{
    Transform* father = m_Father;
    if (father == nullptr)
        return;
    const bool messages = sendMessages && GetGameObjectPtr() != nullptr;
    if (messages)
        SendBeforeParentingChanged();
    LeaveHierarchy();
    father->LeaveHierarchy();
    dynamic_array<Transform*>& siblings = father->m_Children;
    // The last child is cut off without a search, so taking children away from the back costs the
    // same for each, however many there are.
    if (!siblings.empty() && siblings.back() == this)
        siblings.resize_uninitialized(siblings.size() - 1);
    else
        father->EraseChild(this);
    if (messages)
    {
        SendTransformChanged(kParentingChanged);
        SendToGameObject(*father, kTransformChildrenChanged);
    }
}

// Moves this transform within its father's list. In [A, B, C, D], moving D to 1 erases it and
// inserts it again, giving [A, D, B, C].
void Transform::SetSiblingIndexInternal(int index, bool notify)
{
    if (m_Father == nullptr)
        return;
    dynamic_array<Transform*>& siblings = m_Father->m_Children;
    const uint32_t n = uint32_t(siblings.size());
    // A negative index turns into a huge unsigned one and is limited to the last place below: -1
    // among four children becomes 3.
    const uint32_t wanted = uint32_t(index);
    // Already in place: no hierarchy is given up and nobody is told.
    if (wanted < n && siblings[wanted] == this)
        return;
    Transform** it = std::find(siblings.begin(), siblings.end(), this);
    if (it == siblings.end())
        return;
    m_Father->LeaveHierarchy();
    siblings.erase(it);
    uint32_t target = n == 0 ? 0 : std::min(wanted, n - 1);
    // The list is one shorter after the erase, and the insert position must not lie beyond its
    // end.
    target = std::min(target, uint32_t(siblings.size()));
    InsertAt(siblings, target, this);
    if (notify)
        SendTransformChanged(kSiblingOrderChanged);
}

// Puts this transform directly behind sibling, or first when sibling is null. Unlike
// SetSiblingIndexInternal it tells the change even if the order ends up the same.
void Transform::MoveAfter(Transform* sibling)
{
    if (sibling == nullptr)
    {
        SetSiblingIndexInternal(0, true);
        return;
    }
    // Covers sibling being this transform itself as well as one below it.
    if (IsChildOrSameTransform(*sibling, *this))
        return;
    if (m_Father == nullptr || m_Father->m_Children.size() < 2)
        return;
    dynamic_array<Transform*>& siblings = m_Father->m_Children;
    Transform** self = std::find(siblings.begin(), siblings.end(), this);
    if (self == siblings.end())
        return;
    m_Father->LeaveHierarchy();
    siblings.erase(self);
    // Searched only after the erase, which shifts later entries. For A behind B in [A, B, C] the
    // list is [B, C] by now, B is found at 0 and A goes in at 1: [B, A, C].
    Transform** found = std::find(siblings.begin(), siblings.end(), sibling);
    // A sibling that is last, or not in this list at all, leads to the end of the list.
    if (found != siblings.end() && found + 1 != siblings.end())
        InsertAt(siblings, size_t(found + 1 - siblings.begin()), this);
    else
        siblings.push_back(this);
    SendTransformChanged(kSiblingOrderChanged);
}

// ---------------------------------------------------------------------------
// Path lookup

namespace
{
// Counts the lookup calls now running in both path functions together, as they call each other.
int s_PathNesting = 0;
// Bounds the recursion, which goes one call deeper for each path segment.
constexpr int kMaxPathNesting = 2000;

// Counts one call for as long as it lives, so each early return gives its level back.
struct PathNesting
{
    PathNesting() { ++s_PathNesting; }
    ~PathNesting() { --s_PathNesting; }
    // The count already includes the asking call: 2000 calls within each other pass and the next
    // one is refused.
    bool TooDeep() const { return s_PathNesting > kMaxPathNesting; }
};

// The segment is a piece of a longer path without an end mark of its own, so the lengths are
// compared first; otherwise Arm would match the start of Armor. A transform without a game object
// has the empty name.
bool NameIs(const Transform& transform, const char* segment, size_t length)
{
    const Velka::GameObject* go = transform.GetGameObjectPtr();
    const char* name = go ? go->GetName() : "";
    return strlen(name) == length && memcmp(name, segment, length) == 0;
}

// Tries each listed object whose name is the first segment. With more path left (rest not null) it
// looks below the object, and goes on to the next one of the same name if that fails. rootsOnly
// passes over objects that have a father.
Transform* FindInActiveList(const ListHead& head, const char* segment, size_t length, const char* rest, bool rootsOnly)
{
    // Oldest member first: members join at the head's "next" end.
    for (const ListElement* it = head.GetPrev(); it != &head; it = it->GetPrev())
    {
        Velka::GameObject& go = *static_cast<const Velka::GameObjectListNode*>(it)->GetData();
        const char* name = go.GetName();
        if (strlen(name) != length || memcmp(name, segment, length) != 0)
            continue;
        Transform* transform = go.QueryComponentTransform();
        if (transform == nullptr || (rootsOnly && transform->GetParent() != nullptr))
            continue;
        if (rest == nullptr)
            return transform;
        if (Transform* found = FindRelativeTransformWithPath(*transform, rest, true))
            return found;
    }
    return nullptr;
}
} // namespace

// Resolves one segment per call and recurses for the rest. Children of the same name are tried in
// order until the whole remaining path fits below one of them.
Transform* FindRelativeTransformWithPath(Transform& transform, const char* path, bool activeOnly)
{
    PathNesting nesting;
    if (nesting.TooDeep())
        return nullptr;
    // Also the end of a path with a closing slash: "Arm/" finds Arm, then asks it for the empty
    // rest and gets Arm back.
    if (path[0] == '\0')
        return &transform;
    // Starts over at the active roots, whichever transform was asked.
    if (path[0] == '/')
        return FindActiveTransformWithPath(path);
    const char* slash = strchr(path, '/');
    const size_t length = slash ? size_t(slash - path) : strlen(path);
    // Steps up to the father. A root has none, so the answer is null there, even with more path to
    // follow.
    if (length == 2 && path[0] == '.' && path[1] == '.')
    {
        Transform* father = transform.GetParent();
        if (slash == nullptr || father == nullptr)
            return father;
        return FindRelativeTransformWithPath(*father, slash + 1, false);
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        // Only the first level below the starting transform is held to being active: the recursive
        // calls pass false, so inactive objects deeper down are found.
        if (activeOnly && (child.GetGameObjectPtr() == nullptr || !child.GetGameObject().IsActive()))
            continue;
        if (!NameIs(child, path, length))
            continue;
        if (slash == nullptr)
            return &child;
        if (Transform* found = FindRelativeTransformWithPath(child, slash + 1, false))
            return found;
    }
    return nullptr;
}

// Finds an active object by the first segment and looks for the rest below it. A leading slash
// limits that first object to roots; an empty path or a lone slash finds nothing.
Transform* FindActiveTransformWithPath(const char* path)
{
    PathNesting nesting;
    if (nesting.TooDeep())
        return nullptr;
    const bool rootsOnly = path[0] == '/';
    if (rootsOnly)
        ++path;
    if (path[0] == '\0')
        return nullptr;
    Velka::ActiveGameObjectLists* lists = Velka::GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    const char* slash = strchr(path, '/');
    const size_t length = slash ? size_t(slash - path) : strlen(path);
    const char* rest = slash ? slash + 1 : nullptr;
    // Tagged objects are searched completely before untagged ones, so a tagged match wins whatever
    // the order in which the two became active.
    if (Transform* found = FindInActiveList(lists->tagged, path, length, rest, rootsOnly))
        return found;
    return FindInActiveList(lists->untagged, path, length, rest, rootsOnly);
}

// The starting transform counts too, so it is returned if it has the name itself. Otherwise the
// first match in depth-first order is the answer.
Transform* FindDescendantWithName(Transform& transform, const char* name)
{
    const size_t length = strlen(name);
    Transform* found = nullptr;
    WalkSubtree(transform, [&](Transform& candidate) {
        if (found == nullptr && NameIs(candidate, name, length))
            found = &candidate;
        // Once there is a match this refuses each later descent. The walk still passes over the
        // remaining siblings of the waiting fathers, but found is not replaced.
        return found == nullptr;
    });
    return found;
}

VelkaStr CalculateTransformPath(const Transform& transform, const Transform* stopAt)
{
    // Measured first, then filled from the end: one string, whatever the depth.
    auto nameOf = [](const Transform& walk) { return walk.GetGameObjectPtr() ? walk.GetGameObject().GetName() : ""; };
    size_t length = 0;
    // Adds one separator for each level above the first. Hand below Arm below Root measures 4 + (3
    // + 1) + (4 + 1) = 13. stopAt is left out, and one that is not met on the way up gives the
    // path from the root.
    for (const Transform* walk = &transform; walk && walk != stopAt; walk = walk->GetParent())
        length += strlen(nameOf(*walk)) + (walk == &transform ? 0 : 1);
    // Filled with separators, so that only the names have to be copied in.
    VelkaStr path(length, '/');
    size_t end = length;
    for (const Transform* walk = &transform; walk && walk != stopAt; walk = walk->GetParent())
    {
        const char* name = nameOf(*walk);
        const size_t size = strlen(name);
        // In the 13 character example Hand lands at 9, Arm at 5 and Root at 0, each leaving one
        // slash before it.
        end -= size;
        memcpy(&path[end], name, size);
        // At the topmost name end is 0, and the unsigned value must not wrap.
        if (end > 0)
            --end; // the separator already in place
    }
    return path;
}

// An empty path gets no leading slash: "" and A give A, then A and B give A/B.
void AppendTransformPath(VelkaStr& path, const char* name)
{
    if (!path.empty())
        path += "/";
    path += name;
}

// ---------------------------------------------------------------------------
// Local placement and types

void Transform::RecalculateTransformType()
{
    // Sorts the scale into the type that decides whether matrices apply it. It has to run after
    // each store to m_LocalScale, or matrices would go by the old type. (2, 2, 2) is uniform, (-1,
    // -1, -1) non-uniform with an odd negative, and (-1, -1, 1) just non-uniform, since its two
    // signs cancel.
    const float sx = m_LocalScale.x, sy = m_LocalScale.y, sz = m_LocalScale.z;
    const float kEpsilon = 0.0001f;
    if (std::fabs(sx - sy) <= kEpsilon && std::fabs(sy - sz) <= kEpsilon)
    {
        // All three are nearly equal here, so looking at x is enough. Scales this close to 1 are
        // left out of the matrices entirely.
        if (std::fabs(sx - 1.0f) <= kEpsilon)
            m_InternalTransformType = kNoScaleTransform;
        else if (sx < 0.0f)
            m_InternalTransformType = kNonUniformScaleTransform | kOddNegativeScaleTransform;
        else
            m_InternalTransformType = kUniformScaleTransform;
        return;
    }
    // In double, as a float product could underflow to zero and lose its sign: (-1e-20, 1, 1e-30)
    // multiplies to -1e-50, which a float cannot hold.
    const double product = double(sx) * double(sy) * double(sz);
    m_InternalTransformType = product < 0.0 ? (kNonUniformScaleTransform | kOddNegativeScaleTransform) : kNonUniformScaleTransform;
}

namespace
{
// SetTR / SetTRS written out: the same products in the same order, so the
// same bits, without two calls and a second pass for the scale. Column-major
// 3x3 rotation-and-scale plus the position.
struct LocalTRS
{
    float m[9];
    Vector3f p;
};

// Expects a unit quaternion, since nothing here divides by its length. A quarter turn about z with
// scale (2, 3, 1) gives the columns (0, 2, 0), (-3, 0, 0) and (0, 0, 1).
inline LocalTRS BuildLocalTRS(const Vector3f& p, const Quaternionf& q, const Vector3f& s, bool scaled)
{
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    LocalTRS l;
    l.m[0] = 1.0f - (q.y * y2 + q.z * z2);
    l.m[1] = q.x * y2 + q.w * z2;
    l.m[2] = q.x * z2 - q.w * y2;
    l.m[3] = q.x * y2 - q.w * z2;
    l.m[4] = 1.0f - (q.x * x2 + q.z * z2);
    l.m[5] = q.y * z2 + q.w * x2;
    l.m[6] = q.x * z2 + q.w * y2;
    l.m[7] = q.y * z2 - q.w * x2;
    l.m[8] = 1.0f - (q.x * x2 + q.y * y2);
    // Each column, the image of one local axis, takes that axis' scale, so the scale acts before
    // the rotation.
    if (scaled)
    {
        l.m[0] *= s.x, l.m[1] *= s.x, l.m[2] *= s.x;
        l.m[3] *= s.y, l.m[4] *= s.y, l.m[5] *= s.y;
        l.m[6] *= s.z, l.m[7] *= s.z, l.m[8] *= s.z;
    }
    l.p = p;
    return l;
}

// Fills in the bottom row: 0 below the three axes and 1 below the position.
inline void WriteLocalMatrix(const LocalTRS& l, Matrix4x4f& out)
{
    float* d = out.GetPtr();
    d[0] = l.m[0], d[1] = l.m[1], d[2] = l.m[2], d[3] = 0.0f;
    d[4] = l.m[3], d[5] = l.m[4], d[6] = l.m[5], d[7] = 0.0f;
    d[8] = l.m[6], d[9] = l.m[7], d[10] = l.m[8], d[11] = 0.0f;
    d[12] = l.p.x, d[13] = l.p.y, d[14] = l.p.z, d[15] = 1.0f;
}

// father x local straight into the cache, chosen as operator* chooses and
// summed as it sums, so the same bits. The four-wide form takes the local
// columns from registers: a matrix stored float by float and read back four
// wide would stall on every column.
inline void StoreProduct(const Matrix4x4f& father, const LocalTRS& l, Matrix4x4f& out)
{
    if (!g_MathUseSimd)
    {
        // The plain multiply reads its operands from memory, so here the local matrix is written
        // out in full.
        Matrix4x4f local;
        WriteLocalMatrix(l, local);
        MultiplyMatrices4x4(&father, &local, &out);
        return;
    }
    const float* a = father.GetPtr();
    const __m128 c0 = _mm_loadu_ps(a);
    const __m128 c1 = _mm_loadu_ps(a + 4);
    const __m128 c2 = _mm_loadu_ps(a + 8);
    const __m128 c3 = _mm_loadu_ps(a + 12);
    // The last element of a local column decides whether the father's position is added: 0 for the
    // three axes, 1 for the position column below.
    const __m128 r0 = simdmath::ProductColumn(c0, c1, c2, c3, _mm_setr_ps(l.m[0], l.m[1], l.m[2], 0.0f));
    const __m128 r1 = simdmath::ProductColumn(c0, c1, c2, c3, _mm_setr_ps(l.m[3], l.m[4], l.m[5], 0.0f));
    const __m128 r2 = simdmath::ProductColumn(c0, c1, c2, c3, _mm_setr_ps(l.m[6], l.m[7], l.m[8], 0.0f));
    const __m128 r3 = simdmath::ProductColumn(c0, c1, c2, c3, _mm_setr_ps(l.p.x, l.p.y, l.p.z, 1.0f));
    float* o = out.GetPtr();
    _mm_storeu_ps(o, r0);
    _mm_storeu_ps(o + 4, r1);
    _mm_storeu_ps(o + 8, r2);
    _mm_storeu_ps(o + 12, r3);
}
} // namespace

// Answers the local matrix and type and leaves the world cache alone.
TransformType Transform::CalculateLocalTransformMatrix(Matrix4x4f& out) const
{
    WriteLocalMatrix(BuildLocalTRS(m_LocalPosition, m_LocalRotation, m_LocalScale, m_InternalTransformType != kNoScaleTransform), out);
    return m_InternalTransformType;
}

Vector3f Transform::GetLocalEulerAngles() const
{
    // Scaled to unit length first, as the stored rotation may come from a setter that does not
    // normalize.
    const Vector3f radians = QuaternionToEuler(NormalizeSafeIdentity(m_LocalRotation));
    return radians * 57.2957763671875f;
}

// ---------------------------------------------------------------------------
// World placement

TransformType Transform::GetPositionAndRotationWithTransformType(Vector3f& position, Quaternionf& rotation) const
{
    // Climbs from the local values to the root without touching the matrix caches. Each father
    // scales, then rotates, then shifts the position: (1, 0, 0) below a father at (0, 5, 0) with
    // scale 2 and no rotation ends at (2, 5, 0).
    position = m_LocalPosition;
    rotation = m_LocalRotation;
    TransformType type = m_InternalTransformType;
    for (const Transform* a = m_Father; a; a = a->m_Father)
    {
        position = RotateVectorByQuat(a->m_LocalRotation, Scale(a->m_LocalScale, position)) + a->m_LocalPosition;
        // The father's rotation goes on the left, as it acts after the one gathered so far.
        rotation = a->m_LocalRotation * rotation;
        type = CombineTransformTypes(a->m_InternalTransformType, type);
    }
    return type;
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    GetPositionAndRotationWithTransformType(position, rotation);
}

Vector3f Transform::GetPositionBelowFather() const
{
    // The result is in world space: the same climb as above without the rotation and type.
    Vector3f position = m_LocalPosition;
    for (const Transform* a = m_Father; a; a = a->m_Father)
        position = RotateVectorByQuat(a->m_LocalRotation, Scale(a->m_LocalScale, position)) + a->m_LocalPosition;
    return position;
}

Quaternionf Transform::GetRotation() const
{
    Quaternionf rotation = m_LocalRotation;
    for (const Transform* a = m_Father; a; a = a->m_Father)
        rotation = a->m_LocalRotation * rotation;
    return rotation;
}

// Multiplies whole 3x3 matrices, so the skew that a non-uniform scale above a rotated child causes
// is kept, which a quaternion and three scales could not hold.
Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    Matrix3x3f m = RotationAndScale(m_LocalRotation, m_LocalScale);
    for (const Transform* a = m_Father; a; a = a->m_Father)
        m = RotationAndScale(a->m_LocalRotation, a->m_LocalScale) * m;
    return m;
}

// Takes the world rotation off again. What is left holds the scale on its diagonal and any skew
// beside it.
Matrix3x3f Transform::GetWorldScale() const
{
    Matrix3x3f inverseRotation;
    QuaternionToMatrix(Conjugate(GetRotation()), inverseRotation);
    return inverseRotation * GetWorldRotationAndScale();
}

// Keeps just the diagonal, so skew is lost.
Vector3f Transform::GetWorldScaleLossy() const
{
    const Matrix3x3f m = GetWorldScale();
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

// Refills this transform's cache without asking whether it is still valid. Using the father's
// cache is right only because a notified change clears the flags of the whole subtree below it.
void Transform::CalculateTransformMatrixUncached() const
{
    // A root, or a transform whose father is already cached (fathers are
    // usually asked first), needs one level: no walk.
    const Transform* father = m_Father;
    if (!father)
    {
        CalculateLocalTransformMatrix(m_CachedTransformMatrix);
        m_CachedTransformType = m_InternalTransformType;
        m_State->hasCachedTransformMatrix = true;
    }
    else if (father->m_State->hasCachedTransformMatrix)
    {
        StoreProduct(father->m_CachedTransformMatrix,
                     BuildLocalTRS(m_LocalPosition, m_LocalRotation, m_LocalScale, m_InternalTransformType != kNoScaleTransform),
                     m_CachedTransformMatrix);
        m_CachedTransformType = uint8_t(CombineTransformTypes(father->m_CachedTransformType, m_InternalTransformType));
        m_State->hasCachedTransformMatrix = true;
    }
    else
        CalculateTransformMatrixChain();
}

// Fills the caches from the nearest cached ancestor (or the root) down to
// this transform.
void Transform::CalculateTransformMatrixChain() const
{
    // Collects the uncached transforms from this one upwards. This transform must itself be
    // uncached: then the chain has at least one entry, and chain[count - 1] below exists.
    const Transform* chain[kMaxCachedLevels];
    int count = 0;
    const Transform* walk = this;
    while (walk && !walk->m_State->hasCachedTransformMatrix && count < kMaxCachedLevels)
    {
        chain[count++] = walk;
        walk = walk->m_Father;
    }
    // Deeper chains: the rest is multiplied out in a loop, so the walk
    // never needs more than a fixed array.
    if (walk && !walk->m_State->hasCachedTransformMatrix)
    {
        // Only the side effect matters here: the call leaves walk with a cached matrix, which the
        // first collected level needs.
        Matrix4x4f unused;
        walk->CalculateTransformMatrixIterative(unused);
    }
    // Every level below the first has a father, cached by the level before.
    int i = count - 1;
    // The topmost entry has no father only if the climb reached the root; its local matrix is then
    // its world matrix.
    if (!chain[i]->m_Father)
    {
        const Transform& root = *chain[i];
        root.CalculateLocalTransformMatrix(root.m_CachedTransformMatrix);
        root.m_CachedTransformType = root.m_InternalTransformType;
        root.m_State->hasCachedTransformMatrix = true;
        --i;
    }
    // Downwards, so that each father is ready before its child. For this transform below F below
    // root G, the chain is [this, F, G]: G is filled above, then F from G, then this one from F.
    for (; i >= 0; --i)
    {
        const Transform& t = *chain[i];
        StoreProduct(t.m_Father->m_CachedTransformMatrix,
                     BuildLocalTRS(t.m_LocalPosition, t.m_LocalRotation, t.m_LocalScale, t.m_InternalTransformType != kNoScaleTransform),
                     t.m_CachedTransformMatrix);
        t.m_CachedTransformType = uint8_t(CombineTransformTypes(t.m_Father->m_CachedTransformType, t.m_InternalTransformType));
        t.m_State->hasCachedTransformMatrix = true;
    }
}

// Multiplies the ancestors in from the left, one at a time, and stops early at one with a cached
// matrix, which already includes all above it. Only this transform's cache is filled, not those of
// the ancestors passed.
TransformType Transform::CalculateTransformMatrixIterative(Matrix4x4f& out) const
{
    TransformType type = CalculateLocalTransformMatrix(out);
    for (const Transform* a = m_Father; a; a = a->m_Father)
    {
        if (a->m_State->hasCachedTransformMatrix)
        {
            // out is both the right operand and the result, so the multiply has to allow the two
            // to be the same matrix.
            MultiplyMatrices4x4(&a->m_CachedTransformMatrix, &out, &out);
            type = CombineTransformTypes(a->m_CachedTransformType, type);
            break;
        }
        Matrix4x4f local;
        const TransformType localType = a->CalculateLocalTransformMatrix(local);
        MultiplyMatrices4x4(&local, &out, &out);
        type = CombineTransformTypes(localType, type);
    }
    m_CachedTransformMatrix = out;
    m_CachedTransformType = uint8_t(type);
    m_State->hasCachedTransformMatrix = true;
    return type;
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f m;
    CalculateTransformMatrix(m);
    return m;
}

// Built from inverses rather than by inverting the world matrix. The inverse of father times local
// is the local inverse times the father's, so each ancestor's inverse is appended on the right.
Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    Matrix4x4f result;
    bool first = true;
    for (const Transform* t = this; t; t = t->m_Father)
    {
        Matrix4x4f own;
        own.SetTRInverse(t->m_LocalPosition, t->m_LocalRotation);
        if (t->m_InternalTransformType != kNoScaleTransform)
        {
            Matrix4x4f scale;
            // The inverse scale goes on the left of the inverse move and turn, since it is undone
            // last. An axis scaled to almost nothing stays 0.
            scale.SetScale(ScaleInverse(Vector3f::one, t->m_LocalScale));
            own = scale * own;
        }
        result = first ? own : result * own;
        first = false;
    }
    return result;
}

// Only the axes are free of scale; the position still has the ancestors' scales worked in.
Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Vector3f p;
    Quaternionf q;
    GetPositionAndRotation(p, q);
    Matrix4x4f m;
    m.SetTR(p, q);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f p;
    Quaternionf q;
    GetPositionAndRotation(p, q);
    Matrix4x4f m;
    m.SetTRInverse(p, q);
    return m;
}

TransformType Transform::CalculateTransformMatrixDisableScale(Matrix4x4f& out) const
{
    Vector3f p;
    Quaternionf q;
    // The returned type still tells of the scale that the matrix leaves out.
    const TransformType type = GetPositionAndRotationWithTransformType(p, q);
    out.SetTR(p, q);
    return type;
}

// Answers what remains of the world matrix once its position and rotation are taken off, or the
// identity when no scale is involved.
TransformType Transform::CalculateTransformMatrixScaleDelta(Matrix4x4f& out) const
{
    Matrix4x4f world;
    const TransformType type = CalculateTransformMatrix(world);
    if (type & (kUniformScaleTransform | kNonUniformScaleTransform))
    {
        out = GetWorldToLocalMatrixNoScale() * world;
        // Position was already accounted for, so what is left in this column is rounding.
        out.SetPosition(Vector3f::zero);
    }
    else
        out.SetIdentity();
    return type;
}

// Splits the world matrix in two, so that matrix times scaleOnly gives it back. matrix is
// overwritten last, because scaleOnly is worked out from its scaled form.
void Transform::CalculateScaleOnlyMatrix(Matrix4x4f& matrix, Matrix4x4f& scaleOnly) const
{
    CalculateTransformMatrix(matrix);
    scaleOnly = GetWorldToLocalMatrixNoScale() * matrix;
    scaleOnly.SetPosition(Vector3f::zero);
    matrix = GetLocalToWorldMatrixNoScale();
}

// Starts at this transform, not at its father, so its own scale, rotation and position are applied
// too.
Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    Vector3f p = point;
    for (const Transform* a = this; a; a = a->m_Father)
        p = RotateVectorByQuat(a->m_LocalRotation, Scale(a->m_LocalScale, p)) + a->m_LocalPosition;
    return p;
}

// As for a point but without the positions: a vector is scaled and turned, not moved.
Vector3f Transform::TransformVector(const Vector3f& vector) const
{
    Vector3f v = vector;
    for (const Transform* a = this; a; a = a->m_Father)
        v = RotateVectorByQuat(a->m_LocalRotation, Scale(a->m_LocalScale, v));
    return v;
}

// Rotation alone, so the length of the direction is kept.
Vector3f Transform::TransformDirection(const Vector3f& d) const { return RotateVectorByQuat(GetRotation(), d); }

// Undoes the steps in reverse: shift, turn, scale. With position (1, 0, 0), scale 2 and no
// rotation, (5, 0, 0) becomes (4, 0, 0) and then (2, 0, 0).
Vector3f Transform::InverseTransformPointLocal(const Vector3f& p) const
{
    Vector3f local = RotateVectorByQuat(Conjugate(m_LocalRotation), p - m_LocalPosition);
    if (m_InternalTransformType != kNoScaleTransform)
        local = ScaleInverse(local, m_LocalScale);
    return local;
}

Vector3f Transform::InverseTransformVectorLocal(const Vector3f& v) const
{
    Vector3f local = RotateVectorByQuat(Conjugate(m_LocalRotation), v);
    if (m_InternalTransformType != kNoScaleTransform)
        local = ScaleInverse(local, m_LocalScale);
    return local;
}

// The root's inverse first, down to this transform's: the ancestors are
// gathered on an explicit stack, so any depth is undone.
template<class Undo>
Vector3f Transform::UndoFromRoot(const Vector3f& world, Undo undo) const
{
    // A root has a single level to undo and needs no list of ancestors.
    if (m_Father == nullptr)
        return undo(*this, world);
    // Usual depths: the ancestors in a local array.
    constexpr int kLocal = 32;
    const Transform* near[kLocal];
    int count = 0;
    const Transform* walk = this;
    // Stops at the root or when the array is full. With exactly 32 levels walk has become null by
    // then, so the array still serves; 33 levels go to the stack.
    for (; walk != nullptr && count < kLocal; walk = walk->m_Father)
        near[count++] = walk;
    if (walk == nullptr)
    {
        Vector3f local = world;
        // The array was filled upwards, so reading it from the back begins at the root.
        while (count > 0)
            local = undo(*near[--count], local);
        return local;
    }
    WalkStack<const Transform*> chain;
    // Collected again from this transform, so the stack holds the whole chain with the root on
    // top.
    for (walk = this; walk; walk = walk->m_Father)
        chain.Push(walk);
    Vector3f local = world;
    while (!chain.Empty())
    {
        local = undo(*chain.Top(), local);
        chain.Pop();
    }
    return local;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    return UndoFromRoot(point, [](const Transform& t, const Vector3f& p) { return t.InverseTransformPointLocal(p); });
}

Vector3f Transform::InverseTransformVector(const Vector3f& vector) const
{
    return UndoFromRoot(vector, [](const Transform& t, const Vector3f& v) { return t.InverseTransformVectorLocal(v); });
}

Vector3f Transform::InverseTransformDirection(const Vector3f& d) const { return RotateVectorByQuat(Conjugate(GetRotation()), d); }

// Answers where the transform has to stand for its local offset to land on p, with rotation and
// scale as they are. At (10, 0, 0), unturned and unscaled, offset (1, 0, 0) lies at 11; for p at
// 20 the answer is 10 + (20 - 11) = 19.
Vector3f Transform::TransformPointWithLocalOffset(const Vector3f& p, const Vector3f& offset) const
{
    return GetPosition() + (p - TransformPoint(offset));
}

// ---------------------------------------------------------------------------
// Setters that notify

void Transform::SetLocalPosition(const Vector3f& position)
{
    // Storing an equal value tells nobody.
    if (position == m_LocalPosition)
        return;
    m_LocalPosition = position;
    SendTransformChanged(kPositionChanged);
}

// Stores the rotation as given, without bringing it to unit length; SetLocalRotationSafe does that
// first.
void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    if (rotation == m_LocalRotation)
        return;
    m_LocalRotation = rotation;
    SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalRotationSafe(const Quaternionf& rotation) { SetLocalRotation(NormalizeSafeIdentity(rotation)); }

void Transform::SetLocalScale(const Vector3f& scale)
{
    if (scale == m_LocalScale)
        return;
    m_LocalScale = scale;
    // Before the message: a receiver may ask for the matrix, which goes by the type.
    RecalculateTransformType();
    SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees)
{
    SetLocalRotation(NormalizeSafeIdentity(EulerToQuaternion(degrees * 0.01745329238474369f)));
}

// Tells the change even if both values are the same as before, unlike the single setters.
void Transform::SetLocalPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    m_LocalPosition = position;
    m_LocalRotation = rotation;
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    // Normalized before the comparison, so a longer quaternion for the rotation already stored can
    // count as no change.
    const Quaternionf normalized = NormalizeSafeIdentity(rotation);
    if (position == m_LocalPosition && normalized == m_LocalRotation && scale == m_LocalScale)
        return;
    const bool scaleChanged = scale != m_LocalScale;
    m_LocalPosition = position;
    m_LocalRotation = normalized;
    if (scaleChanged)
        m_LocalScale = scale;
    RecalculateTransformType();
    SendTransformChanged(scaleChanged ? (kPositionChanged | kRotationChanged | kScaleChanged) : (kPositionChanged | kRotationChanged));
}

void Transform::SetPosition(const Vector3f& position)
{
    // World to the father's space; for a root the two are the same.
    const Vector3f local = m_Father ? m_Father->InverseTransformPoint(position) : position;
    SetLocalPosition(local);
}

void Transform::SetPositionWithLocalOffset(const Vector3f& p, const Vector3f& offset)
{
    SetPosition(TransformPointWithLocalOffset(p, offset));
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    // The conjugate is the inverse only for a unit rotation. The result is stored without scaling
    // it back to length one.
    SetLocalRotation(m_Father ? Conjugate(m_Father->GetRotation()) * rotation : rotation);
}

void Transform::SetRotationSafe(const Quaternionf& rotation)
{
    SetLocalRotation(NormalizeSafeIdentity(m_Father ? Conjugate(m_Father->GetRotation()) * rotation : rotation));
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionAndRotationWithoutNotification(position, rotation);
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

// Stores both before the single message, so a receiver does not see the new position with the old
// rotation.
void Transform::SetPositionAndRotationSafe(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionWithoutNotification(position);
    StoreWorldRotation(rotation, true);
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

void Transform::SetPositionAndRotationSafeUnheard(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionWithoutNotification(position);
    StoreWorldRotation(rotation, true);
    // Only this transform's own game object is left out of kTransformChanged; the descendants are
    // told as usual.
    SendTransformChangedFrom<false>(kPositionChanged | kRotationChanged);
}

// Changes just the local scale; the rotation in the matrix serves to measure it.
void Transform::SetWorldRotationAndScale(const Matrix3x3f& worldRotationAndScale)
{
    StoreWorldScaleFrom(worldRotationAndScale);
    SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

void Transform::RotateAroundLocal(const Vector3f& axis, float radians)
{
    // The turn goes on the left, so the axis is read in the father's space. It must have length
    // one.
    const Quaternionf q = AxisAngleDelta(axis, radians) * m_LocalRotation;
    // Brought back to unit length, so rounding does not build up over many small turns.
    m_LocalRotation = q / Magnitude(q);
    SendTransformChanged(kRotationChanged);
}

void Transform::RotateAroundLocalSafe(const Vector3f& axis, float radians)
{
    // This is the squared length, hence the root below: axis (3, 0, 4) gives 25 and is divided by
    // 5. An axis of almost no length is ignored without a message.
    const float length = SqrMagnitude(axis);
    if (length <= Vector3f::epsilon)
        return;
    RotateAroundLocal(axis / std::sqrt(length), radians);
}

void Transform::RotateAround(const Vector3f& worldAxis, float radians)
{
    // The axis is brought into this transform's own space, which is why the turn goes on the right
    // of the local rotation.
    const Vector3f axis = InverseTransformDirection(worldAxis);
    const Quaternionf q = m_LocalRotation * AxisAngleDelta(axis, radians);
    m_LocalRotation = q / Magnitude(q);
    SendTransformChanged(kRotationChanged);
}

void Transform::RotateAroundSafe(const Vector3f& worldAxis, float radians)
{
    const Vector3f axis = InverseTransformDirection(worldAxis);
    const float length = SqrMagnitude(axis);
    if (length <= Vector3f::epsilon)
        return;
    const Quaternionf q = m_LocalRotation * AxisAngleDelta(axis / std::sqrt(length), radians);
    m_LocalRotation = q / Magnitude(q);
    SendTransformChanged(kRotationChanged);
}

// ---------------------------------------------------------------------------
// Setters that do not notify

void Transform::SetLocalPositionWithoutNotification(const Vector3f& position)
{
    m_LocalPosition = position;
    // The bit stays until a notification collects it. The cached matrix is not cleared here, so it
    // keeps the old placement until then.
    m_State->pendingChangeMask |= kPositionChanged;
}

void Transform::SetLocalRotationWithoutNotification(const Quaternionf& rotation)
{
    m_LocalRotation = rotation;
    m_State->pendingChangeMask |= kRotationChanged;
}

void Transform::SetLocalScaleWithoutNotification(const Vector3f& scale)
{
    m_LocalScale = scale;
    RecalculateTransformType();
    m_State->pendingChangeMask |= kScaleChanged;
}

void Transform::SetLocalPositionOnCompareWithoutNotification(const Vector3f& position)
{
    // Compared with the stored value, not with the last one passed in: a step of 0.000005 is
    // ignored (2.5e-11), but small steps away from the stored value count once they add up to more
    // than 1e-5.
    if (SquaredDistance(position, m_LocalPosition) > 1e-10f)
        SetLocalPositionWithoutNotification(position);
}

void Transform::SetLocalRotationOnCompareWithoutNotification(const Quaternionf& rotation)
{
    // A quaternion and its negative are the same rotation, so it must differ from both to count as
    // a change.
    if (SqrMagnitude(rotation - m_LocalRotation) > 1e-10f && SqrMagnitude(rotation + m_LocalRotation) > 1e-10f)
        SetLocalRotationWithoutNotification(rotation);
}

void Transform::SetLocalScaleOnCompareWithoutNotification(const Vector3f& scale)
{
    if (SquaredDistance(scale, m_LocalScale) > 1e-10f)
        SetLocalScaleWithoutNotification(scale);
}

void Transform::SetPositionWithoutNotification(const Vector3f& position)
{
    // Notes no pending bit and clears no cache; the caller has to send the change itself.
    m_LocalPosition = m_Father ? m_Father->InverseTransformPoint(position) : position;
}

void Transform::StoreWorldRotation(const Quaternionf& rotation, bool normalize)
{
    const Quaternionf local = m_Father ? Conjugate(m_Father->GetRotation()) * rotation : rotation;
    m_LocalRotation = normalize ? NormalizeSafeIdentity(local) : local;
}

void Transform::SetRotationWithoutNotification(const Quaternionf& rotation) { StoreWorldRotation(rotation, false); }

void Transform::SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionWithoutNotification(position);
    StoreWorldRotation(rotation, false);
}

void Transform::SetPositionAndRotationSafeWithoutNotification(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionWithoutNotification(position);
    StoreWorldRotation(rotation, true);
}

void Transform::StoreWorldScaleFrom(const Matrix3x3f& worldRotationAndScale)
{
    // With the own scale at one, the matrix below holds the ancestors and this transform's
    // rotation. What its inverse leaves of the wanted matrix is the local scale: below a father
    // scaled by 2, a wanted 6 gives 3.
    m_LocalScale = Vector3f::one;
    Matrix3x3f inverse = GetWorldRotationAndScale();
    // Fails when an ancestor flattens an axis to zero; the local scale then becomes zero.
    if (!inverse.Invert())
        inverse.SetZero();
    const Matrix3x3f local = inverse * worldRotationAndScale;
    // Only the diagonal can be stored, so any skew in the wanted matrix is dropped.
    m_LocalScale = Vector3f(local.Get(0, 0), local.Get(1, 1), local.Get(2, 2));
    RecalculateTransformType();
}

void Transform::SetWorldRotationAndScaleWithoutNotification(const Matrix3x3f& worldRotationAndScale)
{
    StoreWorldScaleFrom(worldRotationAndScale);
}

// The type is copied along with the scale it was worked out from, so it need not be worked out
// again. No pending bit is set and no cache is cleared.
void Transform::CopyTRSNoNotification(const Transform& other)
{
    m_LocalRotation = other.m_LocalRotation;
    m_LocalPosition = other.m_LocalPosition;
    m_LocalScale = other.m_LocalScale;
    m_InternalTransformType = other.m_InternalTransformType;
}

namespace
{
float LookNice(float value)
{
    const float magnitude = std::fabs(value);
    if (magnitude < 1.0f / 8388608.0f)
        return 0.0f;
    // Floats this large have no fraction left to round.
    if (magnitude >= 16777216.0f)
        return value;
    const float whole = std::floor(magnitude);
    const float fraction = magnitude - whole;
    float rounded = magnitude;
    if (fraction < 0.00001f)
        rounded = whole;
    else if (fraction > 0.99999f)
        rounded = whole + 1.0f;
    // Rounding was done on the magnitude, so the sign is put back here.
    return value < 0.0f ? -rounded : rounded;
}
} // namespace

// Rotation is left as it is, and nobody is told.
void Transform::MakeEditorValuesLookNice()
{
    for (int i = 0; i < 3; ++i)
    {
        m_LocalScale[i] = LookNice(m_LocalScale[i]);
        m_LocalPosition[i] = LookNice(m_LocalPosition[i]);
    }
}

// ---------------------------------------------------------------------------
// Change notification

// Tells this transform alone; answers the mask its children are told.
// activationDone: an activation pass already ran over this transform's game
// object in this notification (one that started above it covers its whole
// subtree, and a second one below would find nothing changed), else it runs
// one when the parenting changed and notes it.
// kTellOwnReceivers false leaves out the game object's kTransformChanged.
// The managed position setter repeats this for a root it stores in place
// (no listener, no pending parenting bit): a change here changes it too.
template<bool kTellOwnReceivers>
inline uint32_t Transform::TellTransformChanged(uint32_t mask, bool& activationDone)
{
    // Read once: byte stores may alias the pointer. Not used past the first
    // message, which may detach the hierarchy.
    TransformNodeState& state = *m_State;
    const uint8_t pending = state.pendingChangeMask;
    // Changes stored earlier without a notification are reported together with this one.
    mask |= pending;
    // Children are told a position change whatever changed here, as a turn or a scale above moves
    // them too.
    const uint32_t childMask = mask | kPositionChanged | kAncestorChanged;
    // With changes of its own the transform is not told that only an ancestor changed. If position
    // and ancestor bits come from above while rotation is pending, it hears position and rotation,
    // and its children hear those two plus the ancestor bit.
    if (pending != 0)
        mask &= ~uint32_t(kAncestorChanged);
    const bool supported = state.supportsTransformChanged;
    // Cleared before any message, so a receiver that asks for the matrix gets a fresh one, and
    // bits it sets anew are not wiped afterwards.
    state.pendingChangeMask = 0;
    state.hasCachedTransformMatrix = false;
    state.hasChanged = true;

    Velka::GameObject* go = GetGameObjectPtr();
    // A new parent is reported even to an object that does not receive kTransformChanged. A change
    // of sibling order alone is not.
    if (go && (supported || (mask & kParentingChanged)))
    {
        if (kTellOwnReceivers && supported)
        {
            MessageData data;
            data.SetInt(int(mask), kMessageDataInt);
            go->SendMessageAny(kTransformChanged, data);
        }
        if (mask & (kParentingChanged | kSiblingOrderChanged))
        {
            if (!activationDone)
                activationDone = go->TransformParentHasChanged();
            MessageData data;
            go->SendMessageAny(kTransformParentChanged, data);
        }
    }
    return childMask;
}

// The hierarchy this transform belongs to; without one, the root's tree
// gets one on the second notification that would have used it.
bool Transform::FindOrAttachHierarchy()
{
    if (InHierarchy())
        return true;
    // Bounded: links being loaded may still run in a loop.
    Transform* root = this;
    for (uint32_t steps = 0; root->m_Father != nullptr; ++steps)
    {
        // About a million steps; a longer chain is treated as a loop and gets no hierarchy.
        if (steps == (1u << 20))
            return false;
        root = root->m_Father;
    }
    // The first request just leaves a note on the root and answers false, so a tree notified once
    // does not pay for building a hierarchy.
    if (root->m_WalksWithoutHierarchy == 0)
    {
        root->m_WalksWithoutHierarchy = 1;
        return false;
    }
    // Cleared again, so a tree that later gives up its hierarchy also waits for a second request.
    root->m_WalksWithoutHierarchy = 0;
    TransformHierarchy::Attach(*root);
    // Asked again rather than taken for granted, because callers use the hierarchy's nodes as soon
    // as this answers true.
    return InHierarchy();
}

// The descendants told by a scan of the hierarchy's bytes, when that is the
// same as the walk below: nobody in the subtree receives kTransformChanged
// and the parenting did not change, so no message goes out, and each
// descendant only drops its pending bits and cache and notes the change.
bool Transform::TellDescendantsThroughHierarchy(uint32_t childMask)
{
    if (childMask & kParentingChanged)
        return false;
    if (!FindOrAttachHierarchy())
        return false;
    TransformHierarchyNode& self = TransformHierarchy::NodeOf(m_State);
    // The descendants lie directly behind their node: with 5 of them these are the nodes from
    // &self + 1 to &self + 5.
    TransformHierarchyNode* const first = &self + 1;
    TransformHierarchyNode* const end = first + self.descendants;
    // Checked completely before anything is written. After a false answer the caller walks the
    // subtree itself and must still find the pending bits.
    for (const TransformHierarchyNode* node = first; node != end; ++node)
        if (node->state.supportsTransformChanged)
            return false;
    for (TransformHierarchyNode* node = first; node != end; ++node)
    {
        node->state.pendingChangeMask = 0;
        node->state.hasCachedTransformMatrix = false;
        node->state.hasChanged = true;
    }
    return true;
}

void Transform::SendTransformChanged(uint32_t mask) { SendTransformChangedFrom<true>(mask); }

template<bool kTellOwnReceivers>
void Transform::SendTransformChangedFrom(uint32_t mask)
{
    // Starts false, so the first transform in this notification that needs an activation pass runs
    // one.
    bool activationDone = false;
    const uint32_t childMask = TellTransformChanged<kTellOwnReceivers>(mask, activationDone);
    if (m_Children.empty() || TellDescendantsThroughHierarchy(childMask))
        return;
    // Depth first, each child list by index: a receiver may change the list
    // while it is told. The frame being walked stays in locals and the stack
    // holds only the fathers waiting above it, so going down a chain reads
    // no frame back from memory.
    // The frame is kept in scalars (not a struct copied whole: that reads
    // back bytes just stored one by one and stalls).
    WalkStack<ChangeFrame> stack;
    Transform* father = this;
    uint32_t toldMask = childMask;
    uint32_t next = 0;
    bool fatherActivationDone = activationDone;
    for (;;)
    {
        // Taken anew on each turn and indexed, as a message may have changed the list.
        const dynamic_array<Transform*>& children = father->m_Children;
        if (next < children.size())
        {
            Transform* child = children[next++];
            if (child == nullptr)
                continue;
            // A copy for each child: a pass run over one child's object does not cover its
            // siblings.
            bool childActivationDone = fatherActivationDone;
            const uint32_t grandchildMask = child->TellTransformChanged(toldMask, childActivationDone);
            // The saved frame keeps the mask for the remaining siblings, while the child's own
            // answer becomes the mask one level down.
            if (!child->m_Children.empty() && stack.Push({father, toldMask, next, fatherActivationDone}))
            {
                father = child;
                toldMask = grandchildMask;
                next = 0;
                fatherActivationDone = childActivationDone;
            }
            continue;
        }
        if (stack.Empty())
            return;
        // The fields are copied out before Pop gives the frame up.
        const ChangeFrame& top = stack.Top();
        father = top.father;
        toldMask = top.childMask;
        next = top.next;
        fatherActivationDone = top.activationDone;
        stack.Pop();
    }
}

void Transform::SendTransformChangedToModifiedTransforms()
{
    // Below a transform with pending changes its whole subtree is told.
    WalkSubtree(*this, [](Transform& transform) {
        // Nothing pending here, but something may be further down, so the walk goes on.
        if (transform.m_State->pendingChangeMask == 0)
            return true;
        transform.SendTransformChanged(transform.m_State->pendingChangeMask);
        // The call above already told the whole subtree, so going below would tell it twice.
        return false;
    });
}

// Does the work of SendTransformChangedToModifiedTransforms for the descendants when no message is
// needed. It answers false without having written anything if there is no hierarchy, if one of
// them receives kTransformChanged, or if a pending bit is more than position, rotation or scale.
// This transform's own state is not touched.
bool Transform::TellModifiedDescendantsQuietly()
{
    if (!InHierarchy())
        return false;
    TransformHierarchyNode& self = TransformHierarchy::NodeOf(m_State);
    TransformHierarchyNode* const first = &self + 1;
    TransformHierarchyNode* const end = first + self.descendants;
    // A receiver comes before its subtree: the scan stops before reading
    // bytes another animator's job may be writing.
    constexpr uint8_t kQuiet = kPositionChanged | kRotationChanged | kScaleChanged;
    for (const TransformHierarchyNode* node = first; node != end; ++node)
        if (node->state.supportsTransformChanged || (node->state.pendingChangeMask & ~kQuiet) != 0)
            return false;
    // Has no step of its own, since each branch moves node on. If the third of seven nodes has
    // pending bits and 3 descendants, nodes three to six are marked and the scan goes on at the
    // seventh.
    for (TransformHierarchyNode* node = first; node != end;)
    {
        if (node->state.pendingChangeMask == 0)
        {
            ++node;
            continue;
        }
        // Unchanged descendants of a changed transform are included, as their world matrices
        // depend on it.
        for (TransformHierarchyNode* const subtreeEnd = node + 1 + node->descendants; node != subtreeEnd; ++node)
        {
            node->state.pendingChangeMask = 0;
            node->state.hasCachedTransformMatrix = false;
            node->state.hasChanged = true;
        }
    }
    return true;
}

// Clears the cached matrices of the whole subtree and notes the change, but sends no message and
// leaves pending bits alone.
void Transform::SetCacheDirty()
{
    m_State->hasCachedTransformMatrix = false;
    m_State->hasChanged = true;
    if (InHierarchy())
    {
        TransformHierarchyNode& self = TransformHierarchy::NodeOf(m_State);
        TransformHierarchyNode* const end = &self + 1 + self.descendants;
        for (TransformHierarchyNode* node = &self + 1; node != end; ++node)
        {
            node->state.hasCachedTransformMatrix = false;
            node->state.hasChanged = true;
        }
        return;
    }
    // The last child with children of its own is gone into at once, the
    // others wait on the stack: a chain never touches it.
    WalkStack<Transform*> stack;
    Transform* father = this;
    for (;;)
    {
        Transform* nextFather = nullptr;
        // No receiver runs during this walk, so the list cannot change and needs no index.
        for (Transform* child : father->m_Children)
            if (child)
            {
                child->m_State->hasCachedTransformMatrix = false;
                child->m_State->hasChanged = true;
                if (!child->m_Children.empty())
                {
                    // A later child with children takes over as the next to go into, and the
                    // earlier one waits.
                    if (nextFather != nullptr)
                        stack.Push(nextFather);
                    nextFather = child;
                }
            }
        if (nextFather == nullptr)
        {
            if (stack.Empty())
                return;
            nextFather = stack.Top();
            stack.Pop();
        }
        father = nextFather;
    }
}

// Tells each game object in the subtree, fathers before their children.
void Transform::SendBeforeParentingChanged()
{
    WalkSubtree(*this, [](Transform& transform) {
        SendToGameObject(transform, kBeforeTransformParentChanged);
        return true;
    });
}

void Transform::BroadcastMessageAny(const MessageIdentifier& message, MessageData& data)
{
    WalkSubtree(*this, [&](Transform& transform) {
        if (Velka::GameObject* go = transform.GetGameObjectPtr())
            go->SendMessageAny(message, data);
        return true;
    });
}

// Answers the bit that SupportedMessagesDidChange later stores as a flag. That flag decides
// whether a game object is sent kTransformChanged, and one such receiver rules out the quick scan
// for the transforms above it.
uint32_t Transform::CalculateSupportedMessages()
{
    Velka::GameObject* go = GetGameObjectPtr();
    return go && go->WillHandleMessage(kTransformChanged) ? kSupportsTransformChanged : 0;
}

void Transform::SupportedMessagesDidChange(int supported)
{
    SetSupportsTransformChangedInternal((uint32_t(supported) & kSupportsTransformChanged) != 0);
}

// Puts the local values back to their defaults; father and children stay linked.
void Transform::Reset()
{
    Super::Reset();
    m_LocalRotation = Quaternionf::identity();
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
    RecalculateTransformType();
    m_State->hasCachedTransformMatrix = false;
    m_State->hasChanged = true;
    // A read resets before it fills the fields; an object still being loaded
    // (not yet in the object map) tells nobody, and its links are not yet
    // repaired.
    if (GetGameObjectPtr() && Object::IDToPointerThreadSafe(GetInstanceID()) == this)
        SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

void Transform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // In the other modes only the base class does its work.
    if (mode != kDefaultAwakeFromLoad)
        return;
    m_State->hasCachedTransformMatrix = false;
    m_State->hasChanged = true;
    // Each call covers the child's own subtree, so caches filled before the load finished are
    // dropped at all depths.
    for (Transform* child : m_Children)
        if (child)
            child->SetCacheDirty();
    // Worked out from the scale as it stands after loading, and before the message, whose
    // receivers may ask for matrices.
    RecalculateTransformType();
    SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged | kInternalChange);
}
