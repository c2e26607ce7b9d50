/*
 * Checks how Playable nodes keep their ports and how the graph walks run over them. The tests link
 * local nodes with Playable::Connect(source, target, output port, input port), where -1 leaves the
 * choice of port to the call, and then read back both ends of the link. Refused connects are
 * checked by return value and by the errors that LogCapture collected. The later tests send
 * PrepareGraph, ProcessGraph and VisitGraph through linked nodes and check call order, topology
 * hash, the thread-safety flag and a very deep chain.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animator/director/Playable.h"
#include "TestSupport/LogCapture.h"

namespace director
{

namespace
{
// Compared word for word with the captured errors; a connect refused for closing a cycle logs this
// same text.
const char* kAlreadyConnected0 = "Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect it first";

// Records the order of prepare and process calls.
class RecordingPlayable : public Playable
{
public:
    // The log isn't owned. The nodes of one test share a single vector, so it shows the order
    // across nodes, and it must outlive their calls.
    RecordingPlayable(std::string name, std::vector<std::string>* log) : m_Name(std::move(name)), m_Log(log) {}
    void PrepareFrame(FrameData&, Playable*) override { m_Log->push_back("prepare " + m_Name); }
    void ProcessFrame(int, const FrameData&, void*, void*) override { m_Log->push_back("process " + m_Name); }

private:
    std::string m_Name;
    std::vector<std::string>* m_Log;
};

class MainThreadPlayable : public Playable
{
public:
    bool IsThreadSafe() const override { return false; }
};
} // namespace

TEST(PlayableGraph, InputsGrowThroughSizeClassesThenDoubleInPlace)
{
    Playable target;
    EXPECT_EQ(target.GetPortCapacity(), 4);
    EXPECT_EQ(target.GetOutputCount(), 1);
    // Input number (1-based) → size class and capacity right after appending it.
    struct Case
    {
        int input;
        int sizeClass;
        int capacity;
    };
    // Inputs and the one output share the capacity: 3 inputs plus 1 output fill 4, so the 4th
    // input moves the ports to 8, and 16 plus 1 needs 32. The size class stops at 4; from there
    // the capacity doubles within that class, from 64 to 128 to 256.
    const Case cases[] = {{1, 0, 4},   {3, 0, 4},   {4, 1, 8},    {7, 1, 8},     {8, 2, 16},   {16, 3, 32},
                          {32, 4, 64}, {63, 4, 64}, {64, 4, 128}, {127, 4, 128}, {128, 4, 256}};
    int appended = 0;
    for (const Case& c : cases)
    {
        while (appended < c.input)
        {
            // A null source still appends an input port, which lets the count grow without a node
            // for each.
            ASSERT_TRUE(Playable::Connect(nullptr, &target, -1, -1));
            ++appended;
        }
        EXPECT_EQ(target.GetInputCount(), c.input);
        EXPECT_EQ(target.GetPortSizeClass(), c.sizeClass) << "input " << c.input;
        EXPECT_EQ(target.GetPortCapacity(), c.capacity) << "input " << c.input;
    }
    // The single output survives every move.
    EXPECT_EQ(target.GetOutputCount(), 1);
}

TEST(PlayableGraph, WeightsAndBadIndices)
{
    Playable target, a;
    ASSERT_TRUE(Playable::Connect(&a, &target, -1, -1));
    EXPECT_EQ(target.GetInputWeight(0), 1.0f);
    // An index outside the inputs reads as -1, which can't be mistaken for a set weight because
    // SetInputWeight refuses negative ones.
    EXPECT_EQ(target.GetInputWeight(1), -1.0f);
    EXPECT_EQ(target.GetInputWeight(-1), -1.0f);
    target.SetInputWeight(0, -0.5f);
    EXPECT_EQ(target.GetInputWeight(0), 1.0f);
    target.SetInputWeight(0, 0.25f);
    EXPECT_EQ(target.GetInputWeight(0), 0.25f);
    target.SetInputWeight(3, 0.5f);
    EXPECT_EQ(target.GetInputCount(), 1);
    EXPECT_EQ(target.GetInput(0), &a);
    EXPECT_EQ(target.GetInput(1), nullptr);
    EXPECT_EQ(a.GetOutputTarget(0), &target);
}

TEST(PlayableGraph, ConnectErrorsAndDisconnect)
{
    LogCapture log;
    Playable a, b, c;
    ASSERT_TRUE(Playable::Connect(&a, &b, -1, -1));
    // a's output 0 already feeds b: the input side made on c stays.
    EXPECT_FALSE(Playable::Connect(&a, &c, -1, -1));
    EXPECT_EQ(c.GetInputCount(), 1);
    EXPECT_EQ(c.GetInput(0), &a);
    EXPECT_EQ(a.GetOutputTarget(0), &b);
    // A bad source port.
    EXPECT_FALSE(Playable::Connect(&c, &b, 3, -1));
    // Disconnecting c's stale input leaves a → b alone.
    Playable::Disconnect(&c, 0);
    EXPECT_EQ(c.GetInput(0), nullptr);
    EXPECT_EQ(a.GetOutputTarget(0), &b);
    Playable::Disconnect(&c, 5);
    Playable::Disconnect(&c, -1);
    // A real disconnect clears both sides and keeps the weight.
    b.SetInputWeight(0, 0.5f);
    Playable::Disconnect(&b, 0);
    EXPECT_EQ(b.GetInput(0), nullptr);
    EXPECT_EQ(b.GetInputWeight(0), 0.5f);
    EXPECT_EQ(a.GetOutputTarget(0), nullptr);
    // The list is compared whole and in order, so it also proves that disconnecting c's stale
    // input and b's real one logged nothing.
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{kAlreadyConnected0, "attempting to explicitely set an output connection to a non-existing port",
                                        "Attempt to disconnect invalid input (5)", "Attempt to disconnect invalid input (-1)"}));
}

TEST(PlayableGraph, PlayerOutputCanBeReconnectedAndClearInputsDropsThePorts)
{
    LogCapture log;
    Playable root, parent, child;
    ASSERT_TRUE(Playable::Connect(&root, PlayerOutput(), -1, -1));
    EXPECT_EQ(root.GetOutputTarget(0), PlayerOutput());
    // An output that goes to PlayerOutput() doesn't count as taken: it is redirected without a
    // Disconnect and, as the empty log below shows, without an error.
    EXPECT_TRUE(Playable::Connect(&root, &parent, -1, -1));
    EXPECT_EQ(root.GetOutputTarget(0), &parent);

    ASSERT_TRUE(Playable::Connect(&child, &parent, -1, -1));
    // Parent loses its own output along with its inputs, which is why connecting parent to root
    // fails further down.
    Playable::ClearInputs(&parent);
    EXPECT_EQ(parent.GetInputCount(), 0);
    EXPECT_EQ(parent.GetOutputCount(), 0);
    EXPECT_EQ(child.GetOutputTarget(0), nullptr);
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    EXPECT_FALSE(Playable::Connect(&parent, &root, -1, -1));
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"attempting to explicitely set an output connection to a non-existing port"}));
}

TEST(PlayableGraph, CyclesAreRefusedAtConnect)
{
    LogCapture log;
    Playable a, b, c;
    ASSERT_TRUE(Playable::Connect(&b, &a, -1, -1));
    ASSERT_TRUE(Playable::Connect(&c, &b, -1, -1));
    // a is downstream of c: a → c would close a → c → b → a.
    EXPECT_FALSE(Playable::Connect(&a, &c, -1, -1));
    EXPECT_FALSE(Playable::Connect(&a, &a, -1, -1));
    // A refused cycle leaves no input port behind, unlike the refusal for an occupied output,
    // where the target keeps its half of the link.
    EXPECT_EQ(c.GetInputCount(), 0);
    EXPECT_EQ(a.GetInputCount(), 1);
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{kAlreadyConnected0, kAlreadyConnected0}));
}

TEST(PlayableGraph, WalksVisitInOrderWithWeightsAndStaySoundAfterAFailedConnect)
{
    LogCapture log;
    std::vector<std::string> calls;
    RecordingPlayable root("root", &calls), a("a", &calls), b("b", &calls), aa("aa", &calls), other("other", &calls);
    ASSERT_TRUE(Playable::Connect(&a, &root, -1, -1));
    ASSERT_TRUE(Playable::Connect(&b, &root, -1, -1));
    ASSERT_TRUE(Playable::Connect(&aa, &a, -1, -1));
    root.SetInputWeight(1, 0.0f);
    FrameData frame;
    ProcessGraph(frame, &root, nullptr, 0);
    // b has weight 0 and is not followed by the process pass.
    EXPECT_EQ(calls, (std::vector<std::string>{"process root", "process a", "process aa"}));

    calls.clear();
    // The prepare pass follows playing inputs whatever their weight, but
    // calls only nodes of positive weight.
    PrepareGraph(frame, &root);
    EXPECT_EQ(calls, (std::vector<std::string>{"prepare root", "prepare a", "prepare aa"}));

    // aa already feeds a: the failed connect leaves other with an input to
    // aa, which the walk from other must not follow.
    EXPECT_FALSE(Playable::Connect(&aa, &other, -1, -1));
    EXPECT_EQ(other.GetInput(0), &aa);
    calls.clear();
    // If the one-sided link were followed, aa would be prepared under other as well and appear
    // twice in the list.
    PrepareGraph(frame, &other);
    PrepareGraph(frame, &root);
    EXPECT_EQ(calls, (std::vector<std::string>{"prepare other", "prepare root", "prepare a", "prepare aa"}));
}

TEST(PlayableGraph, TopologyHashAndThreadSafety)
{
    Playable root, a, b;
    MainThreadPlayable scripted;
    FrameData frame;
    // A root without inputs hashes to 0, so a nonzero hash below shows that the links are counted.
    EXPECT_EQ(PrepareGraph(frame, &root).topologyHash, 0u);
    ASSERT_TRUE(Playable::Connect(&a, &root, -1, -1));
    ASSERT_TRUE(Playable::Connect(&b, &root, -1, -1));
    const GraphVisitor first = PrepareGraph(frame, &root);
    EXPECT_TRUE(first.allThreadSafe);
    EXPECT_NE(first.topologyHash, 0u);
    // Same topology, same hash; weights don't count.
    root.SetInputWeight(0, 0.3f);
    EXPECT_EQ(PrepareGraph(frame, &root).topologyHash, first.topologyHash);
    // Exchanging the two inputs changes it.
    Playable::Disconnect(&root, 0);
    Playable::Disconnect(&root, 1);
    // Disconnect keeps the ports, so the inputs are named by index here; -1 would append ports 2
    // and 3 instead.
    ASSERT_TRUE(Playable::Connect(&b, &root, -1, 0));
    ASSERT_TRUE(Playable::Connect(&a, &root, -1, 1));
    EXPECT_NE(PrepareGraph(frame, &root).topologyHash, first.topologyHash);
    // A node that needs the main thread anywhere below marks the graph.
    ASSERT_TRUE(Playable::Connect(&scripted, &a, -1, -1));
    // scripted sits two levels below root, so the flag has to come up from a node that isn't a
    // direct input.
    EXPECT_FALSE(PrepareGraph(frame, &root).allThreadSafe);
}

TEST(PlayableGraph, DeepChainEvaluatesWithoutRecursion)
{
    constexpr int kDepth = 10000;
    std::vector<std::unique_ptr<Playable>> chain;
    for (int i = 0; i < kDepth; ++i)
        chain.push_back(std::make_unique<Playable>());
    // Node i feeds node i - 1, which makes chain[0] the root and the last node the deepest source.
    for (int i = 1; i < kDepth; ++i)
        ASSERT_TRUE(Playable::Connect(chain[size_t(i)].get(), chain[size_t(i) - 1].get(), -1, -1));
    int visits = 0;
    GraphVisitor visitor;
    visitor.visit = [](void* context, Playable&, Playable*, void*, int, void*) { ++*static_cast<int*>(context); };
    VisitGraph(visitor, &visits, chain[0].get(), nullptr, 0, nullptr, 1.0f);
    EXPECT_EQ(visits, kDepth);
}
} // namespace director
