#include <gtest/gtest.h>

#include <string>

#include "Runtime/Scene/ListNode.h"

namespace
{
struct Named
{
    char name;
};
using Node = ListNode<Named>;

// The members by name, walked forward; the backward walk must agree, so a
// stale "previous" link shows up too.
std::string Members(const ListElementRoot& root)
{
    std::string forward, backward;
    for (const ListElement* e = root.begin(); e != root.end() && forward.size() < 20; e = e->GetNext())
        forward += static_cast<const Node*>(e)->GetData()->name;
    for (const ListElement* e = root.GetPrev(); e != &root && backward.size() < 20; e = e->GetPrev())
        backward.insert(backward.begin(), static_cast<const Node*>(e)->GetData()->name);
    return forward == backward ? forward : forward + " / " + backward;
}
} // namespace

TEST(ListNode, RelinkingNextToItsNeighbours)
{
    Named names[] = {{'a'}, {'b'}, {'c'}, {'d'}};
    struct Case
    {
        int moved;    // index into a b c d
        int position; // index, or -1 for the root
        const char* expected;
    } cases[] = {
        {1, 2, "abcd"},                  // before its own next: stays
        {1, 0, "bacd"},                  // before its previous
        {0, 1, "abcd"},  {3, 0, "dabc"}, // last to first
        {0, -1, "bcda"},                 // first to the end
        {3, -1, "abcd"},                 // last to the end: stays
        {1, 1, "abcd"},                  // before itself
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(1, names[c.moved].name) + " before " + std::to_string(c.position));
        ListHead list;
        Node nodes[] = {Node(&names[0]), Node(&names[1]), Node(&names[2]), Node(&names[3])};
        for (Node& node : nodes)
            list.push_back(node);
        nodes[c.moved].InsertInList(c.position < 0 ? static_cast<ListElement*>(&list) : &nodes[c.position]);
        EXPECT_EQ(Members(list), c.expected);
    }
}

TEST(ListNode, MovingTheFirstMemberToAnotherList)
{
    Named names[] = {{'a'}, {'b'}, {'c'}};
    // The lists outlive their members, which unlink from them when they go.
    ListHead from, to;
    Node a(&names[0]), b(&names[1]), c(&names[2]);
    from.push_back(a);
    from.push_back(b);
    from.push_back(c);

    EXPECT_EQ(from.MoveFirstBefore(&a, &to), &b);
    EXPECT_EQ(from.MoveFirstBefore(&b, &to), &c);
    EXPECT_EQ(Members(from), "c");
    EXPECT_EQ(Members(to), "ab");

    // Before a member of the other list rather than its root.
    EXPECT_EQ(from.MoveFirstBefore(&c, &a), &from);
    EXPECT_TRUE(from.empty());
    EXPECT_EQ(Members(to), "cab");
    EXPECT_TRUE(c.IsInList());
}
