/*
 * Tests the two-way links between user lists and their users, which are either single nodes or
 * other lists. World holds a fixed set of both, runs short scripts on them and checks after each
 * step that the two ends of every link name each other. A table pins the exact entry order, and a
 * random run is compared with a simple model built from standard containers. The message tests
 * then send through a list whose users unlink themselves or others while the send is under way.
 */
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Scene/UserList.h"

// Gives the tests the stored entries as const references, to look at but not to change. A
// reference shows the present state and not a copy, so it must not be kept across a call that
// alters the list.
struct UserListTestAccess
{
    static const UserListBase::Entry& Entry(const UserListNode& node) { return node.m_Entry; }
    static const dynamic_array<UserListBase::Entry>& Entries(const UserList& list) { return list.m_Entries; }
};

namespace
{
using Access = UserListTestAccess;

// Lists A, B, C and nodes n0…n4, with names for what their entries point at.
struct World
{
    // Links hold addresses, and the lookups below compare addresses, so the lists and nodes stay
    // in place for the life of a World.
    UserList lists[3] = {UserList(nullptr), UserList(nullptr), UserList(nullptr)};
    UserListNode nodes[5] = {UserListNode(nullptr), UserListNode(nullptr), UserListNode(nullptr), UserListNode(nullptr),
                             UserListNode(nullptr)};

    std::string NameOf(const UserListBase* side) const
    {
        for (int i = 0; i < 3; ++i)
            if (side == &lists[i])
                return std::string(1, char('A' + i));
        for (int i = 0; i < 5; ++i)
            if (side == &nodes[i])
                return "n" + std::to_string(i);
        // Also the answer for null and for lists or nodes that live outside this World.
        return "?";
    }
    // Finds out by address whether a side is one of the lists; null means a node or an outsider.
    // This way no entry has to be cast to a type it may not have.
    const UserList* AsList(const UserListBase* side) const
    {
        for (const UserList& list : lists)
            if (side == &list)
                return &list;
        return nullptr;
    }
    const UserListNode* AsNode(const UserListBase* side) const
    {
        for (const UserListNode& node : nodes)
            if (side == &node)
                return &node;
        return nullptr;
    }

    // Both sides of every link agree; empty when they do.
    std::string InvariantErrors() const
    {
        std::ostringstream errors;
        for (const UserList& list : lists)
        {
            const auto& entries = Access::Entries(list);
            for (int i = 0; i < int(entries.size()); ++i)
            {
                const UserListBase::Entry& e = entries[size_t(i)];
                const std::string where = NameOf(&list) + "[" + std::to_string(i) + "] -> " + NameOf(e.other);
                // A negative index marks a node on the other side: a node has a single entry, so
                // there is no position to give. After "A+n0 A+n1", A[1] is n1 with -1, and n1's
                // own entry is A with 1.
                if (e.indexInOther < 0)
                {
                    const UserListNode* node = AsNode(e.other);
                    if (node == nullptr || Access::Entry(*node).other != &list || Access::Entry(*node).indexInOther != i)
                        errors << where << ": node does not point back; ";
                    continue;
                }
                const UserList* other = AsList(e.other);
                // The bounds are tested before the mirror is read, so a broken index becomes an
                // error text and not a read past the end.
                if (other == nullptr || size_t(e.indexInOther) >= Access::Entries(*other).size())
                {
                    errors << where << ": no mirror at " << e.indexInOther << "; ";
                    continue;
                }
                // Two linked lists each hold an entry with the other's position. After "A+B", A[0]
                // is B with 0 and B[0] is A with 0; both the list and the index must match.
                const UserListBase::Entry& mirror = Access::Entries(*other)[size_t(e.indexInOther)];
                if (mirror.other != &list || mirror.indexInOther != i)
                    errors << where << ": mirror is " << NameOf(mirror.other) << "/" << mirror.indexInOther << "; ";
            }
        }
        for (const UserListNode& node : nodes)
        {
            const UserListBase::Entry& e = Access::Entry(node);
            if (e.other == nullptr)
            {
                // An unlinked node has a null partner, index -1 and reports itself as not
                // connected; all three have to hold together.
                if (e.indexInOther != -1 || node.IsConnected())
                    errors << NameOf(&node) << ": unlinked with index " << e.indexInOther << "; ";
                continue;
            }
            const UserList* list = AsList(e.other);
            // The cast turns a negative index into a huge number, so the size check rejects it
            // too. The order of the conditions matters: each one makes the next safe to evaluate.
            if (list == nullptr || size_t(e.indexInOther) >= Access::Entries(*list).size() ||
                Access::Entries(*list)[size_t(e.indexInOther)].other != &node ||
                Access::Entries(*list)[size_t(e.indexInOther)].indexInOther != -1)
                errors << NameOf(&node) << ": not at its place in " << NameOf(e.other) << "; ";
        }
        return errors.str();
    }

    // "A: n1 B | B: A | C: " — every list's entries in order.
    std::string Describe() const
    {
        std::string text;
        for (const UserList& list : lists)
        {
            if (!text.empty())
                text += " | ";
            text += NameOf(&list) + ":";
            for (const UserListBase::Entry& e : Access::Entries(list))
                text += " " + NameOf(e.other);
        }
        return text;
    }

    // Steps: "A+n0" links a node, "A+B" links two lists, "A-" / "n0-"
    // clears a list / a node.
    void Run(const std::string& script)
    {
        // A step is read by character position: the first names the side, the second is + or -,
        // the rest names the user. A step starting with n can only be a clear, so it is tested
        // first.
        std::istringstream steps(script);
        for (std::string step; steps >> step;)
        {
            if (step[0] == 'n')
                nodes[step[1] - '0'].Clear();
            else if (step[1] == '-')
                lists[step[0] - 'A'].Clear();
            else if (step[2] == 'n')
                lists[step[0] - 'A'].AddUser(nodes[step[3] - '0']);
            else
                lists[step[0] - 'A'].AddUser(lists[step[2] - 'A']);
            // Checking after every step names the one that broke a link. ASSERT leaves only Run,
            // so a calling test goes on after a failure here.
            ASSERT_EQ(InvariantErrors(), "") << "after " << step;
        }
    }
};
} // namespace

TEST(UserList, MovesKeepBothSidesInStep)
{
    // The expected text fixes the order too, as removal fills a gap with the last entry. In "A+B
    // C+A A+n0 B-", A holds B, C, n0; clearing B removes A[0], n0 moves there, and A reads n0 C.
    struct Case
    {
        const char* script;
        const char* lists;
    } cases[] = {
        {"", "A: | B: | C:"},
        {"A+n0 A+n1 B+n0", "A: n1 | B: n0 | C:"},     // a node lives in one list only
        {"A+n0 A+n1 A+n0", "A: n1 n0 | B: | C:"},     // linking again moves it to the end
        {"A+n0 A+n1 A+n2 n0-", "A: n2 n1 | B: | C:"}, // the last entry fills the gap
        {"A+n0 A+n1 A+n2 n2-", "A: n0 n1 | B: | C:"}, // removing the last moves nothing
        {"A+n0 n0- n0- A-", "A: | B: | C:"},          // clearing what is unlinked or empty
        {"A+B A+n0 B+A", "A: B n0 B | B: A A | C:"},  // each link is its own
        {"A+B A+B A+n0 B+n1 A-", "A: | B: n1 | C:"},  // clearing removes the mirrors
        {"A+B A+B A+n0 B+n1 B-", "A: n0 | B: | C:"},
        {"A+B C+A A+n0 B-", "A: n0 C | B: | C: A"}, // the other list's last entry moves up
        {"A+B A+C B+C C+n0 A+n1 C-", "A: B n1 | B: A | C:"},
        {"A+n0 B+n1 A+B C+A A-", "A: | B: n1 | C:"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script);
        // A new World for each script, so no link carries over.
        World world;
        world.Run(c.script);
        EXPECT_EQ(world.Describe(), c.lists);
    }
}

TEST(UserList, RandomSequencesMatchASimpleModel)
{
    // The model: the multiset of partners of every list, and each node's list.
    World world;
    // A multiset because the same two lists can be linked more than once, and each link counts.
    std::map<int, std::multiset<std::string>> partners;
    std::map<int, int> nodeList; // node → list, when linked
    auto unlinkNode = [&](int node) {
        auto it = nodeList.find(node);
        if (it == nodeList.end())
            return;
        // Erases through an iterator, which takes out one element; erasing by value would take out
        // all equal ones.
        partners[it->second].erase(partners[it->second].find("n" + std::to_string(node)));
        nodeList.erase(it);
    };

    // The fixed seed makes a failing step number repeatable.
    std::mt19937 random(20261217);
    for (int step = 0; step < 4000; ++step)
    {
        const int list = int(random() % 3);
        const int other = int(random() % 3);
        const int node = int(random() % 5);
        const std::string name(1, char('A' + list));
        switch (random() % 10)
        {
        case 0:
        case 1:
        case 2:
            world.lists[list].AddUser(world.nodes[node]);
            // AddUser takes a node out of its former list, even when that is the same one, so the
            // model unlinks before it inserts.
            unlinkNode(node);
            partners[list].insert("n" + std::to_string(node));
            nodeList[node] = list;
            break;
        case 3:
        case 4:
        case 5:
            // Linking a list to itself has its own test. The continue goes on to the next step,
            // past the checks below, as nothing has changed.
            if (other == list)
                continue;
            world.lists[list].AddUser(world.lists[other]);
            partners[list].insert(std::string(1, char('A' + other)));
            // A link between lists shows on both sides, so the model records it twice.
            partners[other].insert(name);
            break;
        case 6:
        case 7:
            world.nodes[node].Clear();
            unlinkNode(node);
            break;
        // The model stays untouched: reserving, even less than the list already holds, must not
        // change any link.
        case 8: world.lists[list].Reserve(size_t(random() % 8)); break;
        default:
            world.lists[list].Clear();
            // Each entry removes one mirror, so a list linked twice loses two. The loop does not
            // alter the set it walks, because a list is never its own partner; that set is emptied
            // afterwards.
            for (const std::string& partner : partners[list])
                if (partner[0] == 'n')
                    nodeList.erase(partner[1] - '0');
                else
                    partners[partner[0] - 'A'].erase(partners[partner[0] - 'A'].find(name));
            partners[list].clear();
            break;
        }
        ASSERT_EQ(world.InvariantErrors(), "") << "step " << step;
        for (int l = 0; l < 3; ++l)
        {
            // Compared without order, which the model does not track; the script table covers it.
            std::multiset<std::string> actual;
            for (const UserListBase::Entry& e : Access::Entries(world.lists[l]))
                actual.insert(world.NameOf(e.other));
            ASSERT_EQ(actual, partners[l]) << "step " << step << ", list " << l;
        }
        for (int n = 0; n < 5; ++n)
            ASSERT_EQ(world.nodes[n].IsConnected(), nodeList.count(n) != 0) << "step " << step << ", node " << n;
    }
}

TEST(UserList, ClearFreesTheStorage)
{
    UserList list(nullptr);
    UserListNode node(nullptr);
    list.Reserve(20);
    list.AddUser(node);
    // Shows that there was storage to free, without which the checks after Clear would prove
    // little.
    EXPECT_GE(Access::Entries(list).capacity(), 20u);
    list.Clear();
    EXPECT_EQ(Access::Entries(list).capacity(), 0u);
    EXPECT_EQ(Access::Entries(list).data(), nullptr);
    EXPECT_FALSE(node.IsConnected());
}

TEST(UserList, DestroyingASideUnlinksIt)
{
    World world;
    world.Run("A+n0 A+n1");
    {
        UserList temporary(nullptr);
        temporary.AddUser(world.nodes[2]);
        temporary.AddUser(world.lists[0]);
        world.lists[1].AddUser(temporary);
        // At this point A holds n0, n1 and the temporary list. The temporary is linked in both
        // directions, as owner of n2 and A and as a user of B, and its destructor has to undo all
        // three links.
        EXPECT_EQ(world.lists[0].GetSize(), 3u);
    }
    {
        UserListNode temporary(nullptr);
        world.lists[0].AddUser(temporary);
        // Added after the temporary node, so that its removal leaves a gap at index 2 for n3 to
        // fill, giving n0 n1 n3.
        world.lists[0].AddUser(world.nodes[3]);
    }
    // Checked once both temporaries are gone, since World would report links to sides it does not
    // know.
    EXPECT_EQ(world.InvariantErrors(), "");
    EXPECT_EQ(world.Describe(), "A: n0 n1 n3 | B: | C:");
    EXPECT_FALSE(world.nodes[2].IsConnected());
}

TEST(UserList, AListIsNotItsOwnUser)
{
    World world;
    // Must exist before the refused call so that it catches the message. The refusal itself holds
    // with or without asserts; only the log text depends on them.
    LogCapture log;
    world.Run("A+n0");
    world.lists[0].AddUser(world.lists[0]);
    EXPECT_EQ(world.Describe(), "A: n0 | B: | C:");
    EXPECT_EQ(world.InvariantErrors(), "");
#if VELKA_ASSERTS
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"A user list cannot be its own user"}));
#endif
}

namespace
{
// Users of class MeshFilter handle kDidModifyMesh; what one does while
// handling it is set per case.
std::map<Object*, std::function<void()>> s_OnMessage;

void RecordMessage(Object* receiver, int, MessageData& data)
{
    // Written before the action runs, so a receiver that unlinks itself still appears. Integer
    // data is added after the label, as in "list 7"; empty data leaves the label alone.
    g_Journal.push_back(LabelOf(*receiver) + (data.m_Type == kMessageDataInt ? " " + std::to_string(data.GetInt()) : ""));
    // Uses find, since indexing would insert an empty function for an unlisted receiver, and
    // calling that throws.
    auto it = s_OnMessage.find(receiver);
    if (it != s_OnMessage.end())
        it->second();
}

class UserListMessageTest : public SceneTest
{
protected:
    void RegisterMessageHandlers() override { GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kDidModifyMesh, &RecordMessage, 0); }
    void TearDown() override
    {
        // The actions hold references to locals of the test and are keyed by its objects, so they
        // go first.
        s_OnMessage.clear();
        SceneTest::TearDown();
    }

    static Component* NewUser(const std::string& label) { return Add(*NewGameObject(label.c_str()), CLASS_ID(MeshFilter), label.c_str()); }
};
} // namespace

TEST_F(UserListMessageTest, SendWalksBackwardsWhileUsersUnlink)
{
    // Five node users f0…f4 in list order; the walk starts at f4.
    using Nodes = std::vector<std::unique_ptr<UserListNode>>;
    // Each case gives the journal in the order of delivery. When f2 at index 2 unlinks itself, f4
    // moves into its place; the walk goes on to index 1, so f4, already reached, is not sent to
    // twice.
    struct Case
    {
        const char* name;
        std::function<void(UserList&, Nodes&)> arrange;
        std::vector<std::string> journal;
        size_t usersLeft;
    } cases[] = {
        {"nobody unlinks", [](UserList&, Nodes&) {}, {"f4", "f3", "f2", "f1", "f0"}, 5},
        {"a middle user unlinks itself",
         [](UserList&, Nodes& n) { s_OnMessage[n[2]->GetTarget()] = [&n] { n[2]->Clear(); }; },
         {"f4", "f3", "f2", "f1", "f0"},
         4},
        {"the first user reached unlinks itself",
         [](UserList&, Nodes& n) { s_OnMessage[n[4]->GetTarget()] = [&n] { n[4]->Clear(); }; },
         {"f4", "f3", "f2", "f1", "f0"},
         4},
        {"a user unlinks itself and one already reached",
         [](UserList&, Nodes& n) {
             // Clearing f2 leaves f0 f1 f4 f3, and clearing f4 then leaves f0 f1 f3. The walk goes
             // on at index 1 and still reaches f1 and f0.
             s_OnMessage[n[2]->GetTarget()] = [&n] {
                 n[2]->Clear();
                 n[4]->Clear();
             };
         },
         {"f4", "f3", "f2", "f1", "f0"},
         3},
        // The list shrinks below the current index: the walk goes on from its new end.
        {"the list shrinks under the walk",
         [](UserList&, Nodes& n) {
             // Three entries go while the walk is at index 4, leaving f0 and f1. Index 3 no longer
             // exists, so f1 at index 1 comes next, and f3 and f2 hear nothing.
             s_OnMessage[n[4]->GetTarget()] = [&n] {
                 n[4]->Clear();
                 n[3]->Clear();
                 n[2]->Clear();
             };
         },
         {"f4", "f1", "f0"},
         2},
        {"a user clears the whole list",
         [](UserList& list, Nodes& n) { s_OnMessage[n[2]->GetTarget()] = [&list] { list.Clear(); }; },
         {"f4", "f3", "f2"},
         0},
        {"the last user reached clears the list",
         [](UserList& list, Nodes& n) { s_OnMessage[n[0]->GetTarget()] = [&list] { list.Clear(); }; },
         {"f4", "f3", "f2", "f1", "f0"},
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UserList list(NewUser("owner"));
        Nodes nodes;
        for (int i = 0; i < 5; ++i)
        {
            // The node sits behind a pointer because the list refers to it by address; stored
            // directly in the vector, it would move when the vector grows.
            nodes.push_back(std::make_unique<UserListNode>(NewUser("f" + std::to_string(i))));
            list.AddUser(*nodes.back());
        }
        c.arrange(list, nodes);
        // Drops whatever building the case has recorded, so that the journal holds the send alone.
        g_Journal.clear();
        list.SendMessage(kDidModifyMesh);
        EXPECT_EQ(g_Journal, c.journal);
        EXPECT_EQ(list.GetSize(), c.usersLeft);
        list.Clear();
        // The actions refer to this round's list and nodes, which end with the round.
        s_OnMessage.clear();
    }
}

TEST_F(UserListMessageTest, SendReachesListUsersAndSkipsClassesWithoutAHandler)
{
    Component* owner = NewUser("owner");
    UserList list(owner);
    UserListNode transformUser(owner->GetGameObjectPtr()->QueryComponentTransform());
    UserListNode nodeUser(NewUser("node"));
    UserListNode unowned(nullptr);
    UserList listUser(NewUser("list"));
    list.AddUser(nodeUser);
    list.AddUser(transformUser); // a Transform does not handle the message
    list.AddUser(listUser);
    // The entries are now node, transform, list, unowned. Walking backwards, the send skips the
    // null target and the Transform, so "list" comes before "node".
    list.AddUser(unowned);

    g_Journal.clear();
    MessageData data;
    data.SetInt(7);
    list.SendMessage(kDidModifyMesh, data);
    list.SendMessage(kDidModifyMesh); // empty data
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"list 7", "node 7", "list", "node"}));

    // The owner of a list user hears from it too.
    g_Journal.clear();
    // Linking made the first list a user of listUser as well, so a send from that side reaches the
    // first list's owner.
    listUser.SendMessage(kDidModifyMesh);
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"owner"}));
    list.Clear();
}
