// The side-by-side view of a transform tree (depth-first order, descendant
// counts, the flag bytes) against the links it mirrors: after every edit of
// a scripted table and of a long random sequence (re-parenting, sibling
// moves, destruction, activation, cloning, scenes loaded and hung into live
// trees), the view a notification builds lists exactly the links' order,
// and a move tells exactly its subtree, in order, with the masks the walk
// over the links gives.
#include <cstdlib>
#include <map>
#include <random>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Scene/CloneObject.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Tests/SceneFileTestSupport.h"
#include "Runtime/Scene/TransformHierarchy.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
// The tree as the test believes it is: fathers and ordered children by
// index into the node list, which only grows.
struct LayoutModelNode
{
    Transform* transform = nullptr;
    int instanceID = 0;
    int father = -1;
    std::vector<int> children;
    bool alive = true;
    bool listens = false; // has the recorder, so it receives kTransformChanged
    std::string name;
};

class TransformLayoutTest : public SceneFileTest
{
public:
    // ---- the model and the real tree side by side

    int AddNode(Transform* transform, int father, bool listens)
    {
        LayoutModelNode node;
        node.transform = transform;
        node.instanceID = transform->GetInstanceID();
        node.father = father;
        node.listens = listens;
        node.name = "n" + std::to_string(m_Nodes.size());
        g_Labels[&transform->GetGameObject()] = node.name;
        m_Nodes.push_back(node);
        if (father >= 0)
            m_Nodes[size_t(father)].children.push_back(int(m_Nodes.size() - 1));
        return int(m_Nodes.size() - 1);
    }
    int NewNode(int father, bool listens)
    {
        Transform* t =
            Node(("n" + std::to_string(m_Nodes.size())).c_str(), father >= 0 ? m_Nodes[size_t(father)].transform : nullptr, listens);
        return AddNode(t, father, listens);
    }
    void Unlink(int node)
    {
        const int father = m_Nodes[size_t(node)].father;
        if (father < 0)
            return;
        std::vector<int>& siblings = m_Nodes[size_t(father)].children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), node));
        m_Nodes[size_t(node)].father = -1;
    }
    bool InSubtree(int node, int top) const
    {
        for (int walk = node; walk >= 0; walk = m_Nodes[size_t(walk)].father)
            if (walk == top)
                return true;
        return false;
    }
    void PreOrder(int top, std::vector<int>& out) const
    {
        out.push_back(top);
        for (int child : m_Nodes[size_t(top)].children)
            PreOrder(child, out);
    }
    std::vector<int> Alive() const
    {
        std::vector<int> alive;
        for (size_t i = 0; i < m_Nodes.size(); ++i)
            if (m_Nodes[i].alive)
                alive.push_back(int(i));
        return alive;
    }

    // ---- the checks after every step

    // The links are what the model says.
    void ExpectLinks() const
    {
        for (const LayoutModelNode& node : m_Nodes)
        {
            if (!node.alive)
            {
                EXPECT_EQ(Object::IDToPointer(node.instanceID), nullptr) << node.name << " outlived its destruction";
                continue;
            }
            SCOPED_TRACE(node.name);
            EXPECT_EQ(node.transform->GetParent(), node.father >= 0 ? m_Nodes[size_t(node.father)].transform : nullptr);
            ASSERT_EQ(node.transform->GetChildrenCount(), int(node.children.size()));
            for (size_t i = 0; i < node.children.size(); ++i)
                EXPECT_EQ(&node.transform->GetChild(int(i)), m_Nodes[size_t(node.children[i])].transform);
        }
    }

    // Has every tree build its view (a notification on its root: the second
    // one builds it) and compares it with the model's depth-first order.
    void ExpectLayouts()
    {
        for (int root : Alive())
        {
            const LayoutModelNode& node = m_Nodes[size_t(root)];
            if (node.father >= 0)
                continue;
            SCOPED_TRACE(node.name);
            node.transform->SendTransformChanged(0);
            node.transform->SendTransformChanged(0);
            Messages();
            const TransformHierarchy* hierarchy = node.transform->GetHierarchy();
            if (node.children.empty())
            {
                EXPECT_EQ(hierarchy, nullptr);
                continue;
            }
            ASSERT_NE(hierarchy, nullptr);
            std::vector<int> order;
            PreOrder(root, order);
            ASSERT_EQ(hierarchy->Size(), order.size());
            for (size_t i = 0; i < order.size(); ++i)
            {
                const LayoutModelNode& member = m_Nodes[size_t(order[i])];
                EXPECT_EQ(hierarchy->GetTransform(uint32_t(i)), member.transform) << i;
                EXPECT_EQ(member.transform->GetHierarchy(), hierarchy) << member.name;
                std::vector<int> below;
                PreOrder(order[i], below);
                EXPECT_EQ(hierarchy->GetDescendantCount(uint32_t(i)), below.size() - 1) << member.name;
            }
        }
    }

    // Stirs the flags of every transform (some matrices cached, some changed
    // flags cleared, some pending bits), moves one, and checks that exactly
    // its subtree was told: its listeners in depth-first order with the
    // masks the walk over the links gives, every flag of the subtree reset,
    // every flag outside it untouched.
    void ExpectMoveTellsItsSubtree(int moved, std::mt19937& random)
    {
        const std::vector<int> alive = Alive();
        for (int i : alive)
        {
            Transform& t = *m_Nodes[size_t(i)].transform;
            const unsigned roll = random() % 8;
            if (roll == 0)
            {
                Matrix4x4f m;
                t.CalculateTransformMatrix(m);
            }
            else if (roll == 1)
                t.SetChangedFlag(false);
            else if (roll == 2)
                t.SetLocalRotationWithoutNotification(t.GetLocalRotation());
            else if (roll == 3)
                t.SetLocalScaleWithoutNotification(t.GetLocalScale());
        }
        struct Flags
        {
            uint8_t pending;
            bool cached;
            bool changed;
        };
        std::map<int, Flags> before;
        for (int i : alive)
        {
            const Transform& t = *m_Nodes[size_t(i)].transform;
            before[i] = {t.GetPendingChangeMask(), t.HasCachedTransformMatrix(), t.GetChangedFlag()};
        }
        std::vector<int> subtree;
        PreOrder(moved, subtree);
        // The masks, computed down the model as the walk carries them.
        std::map<int, uint32_t> told;
        told[moved] = kPositionChanged;
        std::vector<std::string> expected;
        for (int i : subtree)
        {
            uint32_t mask = told[i] | before[i].pending;
            const uint32_t childMask = mask | kPositionChanged | kAncestorChanged;
            if (before[i].pending != 0)
                mask &= ~uint32_t(kAncestorChanged);
            for (int child : m_Nodes[size_t(i)].children)
                told[child] = childMask;
            if (m_Nodes[size_t(i)].listens)
            {
                char text[16];
                snprintf(text, sizeof(text), "%#x", unsigned(mask));
                expected.push_back(m_Nodes[size_t(i)].name + " changed " + text);
            }
        }
        Messages();
        Transform& t = *m_Nodes[size_t(moved)].transform;
        t.SetLocalPosition(t.GetLocalPosition() + Vector3f(1.0f, 0.0f, 0.0f));
        EXPECT_EQ(Messages(), expected);
        for (int i : alive)
        {
            const Transform& other = *m_Nodes[size_t(i)].transform;
            SCOPED_TRACE(m_Nodes[size_t(i)].name);
            if (InSubtree(i, moved))
            {
                EXPECT_EQ(other.GetPendingChangeMask(), 0);
                EXPECT_FALSE(other.HasCachedTransformMatrix());
                EXPECT_TRUE(other.GetChangedFlag());
            }
            else
            {
                EXPECT_EQ(other.GetPendingChangeMask(), before[i].pending);
                EXPECT_EQ(other.HasCachedTransformMatrix(), before[i].cached);
                EXPECT_EQ(other.GetChangedFlag(), before[i].changed);
            }
        }
    }

    void ExpectAgreement(std::mt19937& random)
    {
        ExpectLinks();
        ExpectLayouts();
        const std::vector<int> alive = Alive();
        if (!alive.empty())
            ExpectMoveTellsItsSubtree(alive[random() % alive.size()], random);
    }

    // ---- the edits, each done on both sides

    void Reparent(int node, int father, Transform::SetParentOption option)
    {
        Transform* newFather = father >= 0 ? m_Nodes[size_t(father)].transform : nullptr;
        const bool refused = father >= 0 && InSubtree(father, node);
        EXPECT_EQ(m_Nodes[size_t(node)].transform->SetParent(newFather, option), !refused);
        if (refused || m_Nodes[size_t(node)].father == father)
            return;
        Unlink(node);
        m_Nodes[size_t(node)].father = father;
        if (father >= 0)
            m_Nodes[size_t(father)].children.push_back(node);
    }
    void MoveToIndex(int node, int index)
    {
        m_Nodes[size_t(node)].transform->SetSiblingIndex(index);
        const int father = m_Nodes[size_t(node)].father;
        if (father < 0)
            return;
        std::vector<int>& siblings = m_Nodes[size_t(father)].children;
        const uint32_t n = uint32_t(siblings.size());
        siblings.erase(std::find(siblings.begin(), siblings.end(), node));
        const uint32_t target = std::min(uint32_t(index), n - 1);
        siblings.insert(siblings.begin() + target, node);
    }
    void MoveAfter(int node, int sibling)
    {
        m_Nodes[size_t(node)].transform->MoveAfter(m_Nodes[size_t(sibling)].transform);
        const int father = m_Nodes[size_t(node)].father;
        if (InSubtree(sibling, node) || father < 0 || m_Nodes[size_t(father)].children.size() < 2)
            return;
        std::vector<int>& siblings = m_Nodes[size_t(father)].children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), node));
        auto found = std::find(siblings.begin(), siblings.end(), sibling);
        if (found != siblings.end())
            siblings.insert(found + 1, node);
        else
            siblings.push_back(node);
    }
    void Destroy(int node)
    {
        std::vector<int> subtree;
        PreOrder(node, subtree);
        Unlink(node);
        for (int i : subtree)
            m_Nodes[size_t(i)].alive = false;
        DestroyObjectHighLevel(&m_Nodes[size_t(subtree[0])].transform->GetGameObject());
    }
    // The copy is a new root with the source's subtree.
    void Clone(int node)
    {
        Object* copy = DuplicateObject(m_Nodes[size_t(node)].transform->GetGameObject());
        ASSERT_NE(copy, nullptr);
        std::vector<std::pair<int, Transform*>> pending{{node, static_cast<GameObject*>(copy)->QueryComponentTransform()}};
        std::map<int, int> copyOf;
        while (!pending.empty())
        {
            auto [source, transform] = pending.back();
            pending.pop_back();
            const int father = source == node ? -1 : copyOf.at(m_Nodes[size_t(source)].father);
            const int added = AddNode(transform, father, m_Nodes[size_t(source)].listens);
            copyOf[source] = added;
            const std::vector<int> sourceChildren = m_Nodes[size_t(source)].children;
            ASSERT_EQ(transform->GetChildrenCount(), int(sourceChildren.size()));
            // Children join the model in order: push them last first.
            for (size_t i = sourceChildren.size(); i-- > 0;)
                pending.push_back({sourceChildren[i], &transform->GetChild(int(i))});
        }
    }
    // A root with two children written by the fixture writer and loaded as a
    // scene, then hung under a live transform (or left a root).
    void LoadUnder(int father)
    {
        SceneFileFixture fixture(false, true);
        const std::string tag = std::to_string(m_Files);
        StoredGameObject root;
        root.localID = 1;
        root.name = "loaded" + tag;
        root.components = {{4, 2}};
        fixture.Add(root);
        StoredTransform rootTransform;
        rootTransform.localID = 2;
        rootTransform.gameObject = 1;
        rootTransform.children = {4, 6};
        rootTransform.position = Vector3f(1.0f, 2.0f, 3.0f);
        fixture.Add(rootTransform);
        for (SInt64 local : {SInt64(3), SInt64(5)})
        {
            StoredGameObject child;
            child.localID = local;
            child.name = "loadedChild" + tag;
            child.components = {{4, local + 1}};
            fixture.Add(child);
            StoredTransform childTransform;
            childTransform.localID = local + 1;
            childTransform.gameObject = local;
            childTransform.father = 2;
            fixture.Add(childTransform);
        }
        std::map<SInt64, Transform*> loaded;
        for (const auto& [localID, object] : Load(fixture))
            if (localID % 2 == 0)
                loaded[localID] = static_cast<Transform*>(object);
        ASSERT_NE(loaded[2], nullptr);
        const int top = AddNode(loaded[2], -1, false);
        AddNode(loaded[4], top, false);
        AddNode(loaded[6], top, false);
        if (father >= 0)
            Reparent(top, father, Transform::kWorldPositionStays);
    }

    std::vector<LayoutModelNode> m_Nodes;
};

// A tree of nine: n0 { n1 { n3, n4 { n7 } }, n2 { n5, n6 { n8 } } }, n1 and
// n6 listening.
struct LayoutEditCase
{
    const char* what;
    std::function<void(TransformLayoutTest&)> edit;
};

TEST_F(TransformLayoutTest, EveryEditKeepsTheViewAndTheLinksInAgreement)
{
    const int fathers[] = {-1, 0, 0, 1, 1, 2, 2, 4, 6};
    for (int i = 0; i < 9; ++i)
        NewNode(fathers[i], i == 1 || i == 6);
    std::mt19937 random(7);
    ExpectAgreement(random);

    const LayoutEditCase cases[] = {
        {"a leaf to another father, local placement kept",
         [](TransformLayoutTest& t) { t.Reparent(3, 6, Transform::kLocalPositionStays); }},
        {"a middle node with its subtree to another father",
         [](TransformLayoutTest& t) { t.Reparent(4, 2, Transform::kWorldPositionStays); }},
        {"a subtree made a root", [](TransformLayoutTest& t) { t.Reparent(2, -1, Transform::kWorldPositionStays); }},
        {"the new root back under a leaf", [](TransformLayoutTest& t) { t.Reparent(2, 7, Transform::kLocalPositionStays); }},
        {"a father under its own descendant, refused", [](TransformLayoutTest& t) { t.Reparent(0, 8, Transform::kWorldPositionStays); }},
        {"first sibling", [](TransformLayoutTest& t) { t.MoveToIndex(8, 0); }},
        {"last sibling by a negative index", [](TransformLayoutTest& t) { t.MoveToIndex(5, -1); }},
        {"after a sibling", [](TransformLayoutTest& t) { t.MoveAfter(1, 0); }},
        {"after a transform of another tree", [](TransformLayoutTest& t) { t.MoveAfter(3, 1); }},
        {"a middle node destroyed with its subtree", [](TransformLayoutTest& t) { t.Destroy(4); }},
        {"a subtree cloned", [](TransformLayoutTest& t) { t.Clone(1); }},
        {"deactivated and activated again",
         [](TransformLayoutTest& t) {
             GameObject& go = t.m_Nodes[1].transform->GetGameObject();
             go.Deactivate(kNormalDeactivate);
             go.Activate();
         }},
        {"a scene loaded and hung under a live leaf", [](TransformLayoutTest& t) { t.LoadUnder(8); }},
        {"a scene loaded beside, as a root", [](TransformLayoutTest& t) { t.LoadUnder(-1); }},
        {"a loaded subtree moved between trees",
         [](TransformLayoutTest& t) { t.Reparent(int(t.m_Nodes.size()) - 3, 5, Transform::kWorldPositionStays); }},
        {"the root destroyed", [](TransformLayoutTest& t) { t.Destroy(0); }},
    };
    for (const LayoutEditCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.edit(*this);
        ExpectAgreement(random);
    }
}

// Thousands of random edits on a forest of a few trees, with a fixed seed;
// the view is rebuilt and checked after each, so the next edit always finds
// one to give up.
TEST_F(TransformLayoutTest, RandomEditsKeepTheViewAndTheLinksInAgreement)
{
    std::mt19937 random(20261217);
    for (int i = 0; i < 24; ++i)
    {
        const std::vector<int> alive = Alive();
        NewNode(alive.empty() || i % 6 == 0 ? -1 : alive[random() % alive.size()], random() % 6 == 0);
    }
    auto pick = [&]() {
        const std::vector<int> alive = Alive();
        return alive[random() % alive.size()];
    };
    for (int step = 0; step < 3000 && !HasFatalFailure() && !HasFailure(); ++step)
    {
        if (Alive().size() < 8)
            NewNode(-1, false);
        const unsigned kind = random() % 100;
        SCOPED_TRACE(testing::Message() << "step " << step << " kind " << kind);
        if (kind < 30)
            Reparent(pick(), random() % 8 == 0 ? -1 : pick(),
                     random() % 2 ? Transform::kWorldPositionStays : Transform::kLocalPositionStays);
        else if (kind < 45)
            MoveToIndex(pick(), int(random() % 6) - 1);
        else if (kind < 55)
            MoveAfter(pick(), pick());
        else if (kind < 63 && Alive().size() > 12)
            Destroy(pick());
        else if (kind < 75)
        {
            const std::vector<int> alive = Alive();
            NewNode(random() % 4 == 0 ? -1 : alive[random() % alive.size()], random() % 6 == 0);
        }
        else if (kind < 80 && Alive().size() < 120)
            Clone(pick());
        else if (kind < 86)
        {
            GameObject& go = m_Nodes[size_t(pick())].transform->GetGameObject();
            go.Deactivate(kNormalDeactivate);
            go.Activate();
        }
        else if (kind < 89 && Alive().size() < 120)
            LoadUnder(random() % 3 == 0 ? -1 : pick());
        // The rest: no edit, only the checks (a view kept across steps).
        ExpectAgreement(random);
    }
}
} // namespace
