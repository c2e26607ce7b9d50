/*
 * Writes filters and renderers into an in-memory fixture, reads them into fresh objects and
 * compares the fields. A fixture holds the bytes and a type tree that names each field.
 * SafeReadFixture matches the fields through the tree, while ReadFromBytes takes the bytes in the
 * order of writing and must be told whether they are swapped. The objects belong to no game
 * object, so the tests delete them themselves.
 */
#include "Runtime/Meshes/Renderers/Tests/MeshRendererTestSupport.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"

namespace
{
template<class T>
T* Loose(int classID)
{
    // Nothing checks that classID fits T. Reset then gives the object its default values, as no
    // load or scene does it here.
    auto* object = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked));
    object->Reset();
    return object;
}

// The layout files written before the field's rename carry.
struct OldMeshFilter
{
    PPtr<Velka::GameObject> m_GameObject;
    PPtr<Mesh> m_LodMesh;
    // Gives the written tree the real class's name, so that only the mesh field's name differs.
    static constexpr const char* GetTypeString() { return "MeshFilter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GameObject, "m_GameObject");
        transfer.Transfer(m_LodMesh, "m_LodMesh");
    }
};

std::vector<std::pair<std::string, UInt32>> Fields(const SerializedFixture& fixture)
{
    std::vector<std::pair<std::string, UInt32>> out;
    // Walks the root's direct children only, in stored order. The two alignment bits are masked
    // out of the flags, so the expected values hold without them.
    for (TypeTreeIterator f = fixture.tree.Root().Children(); !f.IsNull(); f = f.Next())
        out.emplace_back(std::string(f.Name()) + " " + f.Type(), f.GetNode().m_MetaFlag & ~UInt32(kAlignAfterField | kChildAligns));
    return out;
}
} // namespace

TEST_F(MeshRendererTest, FilterAndRendererReferencesRoundTripInBothByteOrders)
{
    for (bool swap : {false, true})
        for (bool trees : {false, true})
        {
            SCOPED_TRACE(std::to_string(swap) + " " + std::to_string(trees));
            auto* filter = Loose<MeshFilter>(CLASS_ID(MeshFilter));
            // Refers to an object the test never makes, so the reference's instance ID is compared
            // and not a mesh pointer.
            filter->SetSharedMesh(PPtr<Mesh>(FixtureReference(0, 12)));
            SerializedFixture stored;
            MakeFixture(*filter, stored, swap);
            auto* readFilter = Loose<MeshFilter>(CLASS_ID(MeshFilter));
            if (trees)
                SafeReadFixture(*readFilter, stored);
            else
                ReadFromBytes(*readFilter, stored.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
            EXPECT_EQ(readFilter->GetSharedMeshReference().GetInstanceID(), FixtureReference(0, 12));

            auto* renderer = Loose<MeshRenderer>(CLASS_ID(MeshRenderer));
            renderer->SetMaterialCount(1);
            // A negative value of two bytes shows a missed swap: -3 is 0xFFFD, which read the
            // wrong way round is 0xFDFF, or -513.
            renderer->SetSortingOrder(-3);
            Mesh* streams = MakeMesh("Streams");
            renderer->SetAdditionalVertexStreams(streams);
            SerializedFixture rendererStored;
            MakeFixture(*renderer, rendererStored, swap);
            auto* readRenderer = Loose<MeshRenderer>(CLASS_ID(MeshRenderer));
            if (trees)
                SafeReadFixture(*readRenderer, rendererStored);
            else
                ReadFromBytes(*readRenderer, rendererStored.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
            EXPECT_EQ(readRenderer->GetAdditionalVertexStreams(), streams);
            EXPECT_EQ(readRenderer->GetSortingOrder(), -3);
            EXPECT_EQ(readRenderer->GetMaterialCount(), 1);
            // Runs in each of the four rounds, with the streams mesh last, after the renderers
            // that refer to it.
            for (Object* o : std::initializer_list<Object*>{filter, readFilter, renderer, readRenderer, streams})
                DestroySingleObject(o);
        }
}

TEST_F(MeshRendererTest, StoredLayoutsNameTheirFieldsAndFlags)
{
    auto* filter = Loose<MeshFilter>(CLASS_ID(MeshFilter));
    SerializedFixture stored;
    MakeFixture(*filter, stored);
    EXPECT_STREQ(stored.tree.Root().Type(), "MeshFilter");
    const std::vector<std::pair<std::string, UInt32>> filterFields = Fields(stored);
    ASSERT_EQ(filterFields.size(), 2u);
    // Index 0 is the field before the mesh. Name, type and flags are compared together, since
    // files already written depend on them.
    EXPECT_EQ(filterFields[1], (std::pair<std::string, UInt32>{"m_Mesh PPtr<Mesh>", 2048}));

    auto* renderer = Loose<MeshRenderer>(CLASS_ID(MeshRenderer));
    SerializedFixture rendererStored;
    MakeFixture(*renderer, rendererStored);
    EXPECT_STREQ(rendererStored.tree.Root().Type(), "MeshRenderer");
    const std::vector<std::pair<std::string, UInt32>> rendererFields = Fields(rendererStored);
    ASSERT_FALSE(rendererFields.empty());
    // Only the last two fields are fixed here, counted from the end, so the fields before them may
    // change without touching this test.
    EXPECT_EQ(rendererFields[rendererFields.size() - 2].first, "m_SortingOrder SInt16");
    EXPECT_EQ(rendererFields.back(), (std::pair<std::string, UInt32>{"m_AdditionalVertexStreams PPtr<Mesh>", 1}));
    DestroySingleObject(filter);
    DestroySingleObject(renderer);
}

TEST_F(MeshRendererTest, TheOldFieldNameReadsIntoTheMesh)
{
    OldMeshFilter old;
    old.m_LodMesh = PPtr<Mesh>(FixtureReference(0, 44));
    SerializedFixture stored;
    MakeFixture(old, stored);
    auto* filter = Loose<MeshFilter>(CLASS_ID(MeshFilter));
    // Read through the tree, since plain bytes carry no names and couldn't show that the old name
    // leads to the mesh field.
    SafeReadFixture(*filter, stored);
    EXPECT_EQ(filter->GetSharedMeshReference().GetInstanceID(), FixtureReference(0, 44));
    DestroySingleObject(filter);
}
