/*
 * Checks the linked list by walking it: the test inserts, moves and removes three elements across
 * two lists and compares the addresses reached after each step. The steps build on each other, so
 * the order expected at one point is the starting state of the next.
 */
#include "Runtime/Serialize/BaseClasses/ListElement.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<const ListElement*> Walk(const ListElementRoot& root)
{
    std::vector<const ListElement*> out;
    for (const ListElement* e = root.begin(); e != root.end(); e = e->GetNext())
    {
        out.push_back(e);
        if (out.size() > 100)
            break; // a broken chain must not hang the test
    }
    return out;
}
} // namespace

TEST(ListElement, InsertRemoveAndMoveBetweenLists)
{
    ListElementRoot list, other;
    ListElement a, b, c;
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(a.IsInList());
    EXPECT_FALSE(a.RemoveFromList());
    EXPECT_EQ(a.GetPrev(), nullptr);

    list.push_back(a);
    list.push_back(b);
    list.push_front(c);
    EXPECT_EQ(Walk(list), (std::vector<const ListElement*>{&c, &a, &b}));
    // The root's own previous link reaches the last element.
    EXPECT_EQ(list.GetPrev(), &b);

    a.InsertInList(&a); // before itself: nothing happens
    EXPECT_EQ(Walk(list), (std::vector<const ListElement*>{&c, &a, &b}));

    // b is still linked after a here, so the insert has to unlink it first: c, a, b becomes b, c,
    // a.
    b.InsertInList(&c); // move within the list
    EXPECT_EQ(Walk(list), (std::vector<const ListElement*>{&b, &c, &a}));

    other.push_back(a); // move to another list
    EXPECT_EQ(Walk(list), (std::vector<const ListElement*>{&b, &c}));
    EXPECT_EQ(Walk(other), (std::vector<const ListElement*>{&a}));

    EXPECT_TRUE(c.RemoveFromList());
    EXPECT_FALSE(c.IsInList());
    EXPECT_EQ(c.GetNext(), nullptr);
    EXPECT_EQ(Walk(list), (std::vector<const ListElement*>{&b}));
    EXPECT_TRUE(b.RemoveFromList());
    EXPECT_TRUE(a.RemoveFromList());
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(other.empty());
}
