// The remapper's flat per-file arrays and ID runs answer exactly as a pair of
// ordered maps would: checked on the cases that move entries between the
// structures, and against such a pair of maps over a long mixed sequence.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>
#include <vector>

#include "Runtime/Serialize/Persistent/Remapper.h"

namespace
{
SerializedObjectIdentifier Id(int file, SInt64 local) { return SerializedObjectIdentifier{file, local}; }

SerializedObjectIdentifier CheckedLookup(const Remapper& remapper, int instanceID)
{
    // The 99s show whether the lookup writes its output: a miss must overwrite them with file
    // index -1, not just return false.
    SerializedObjectIdentifier identifier{99, 99};
    bool found = remapper.InstanceIDToSerializedObjectIdentifier(instanceID, identifier);
    EXPECT_EQ(found, identifier.serializedFileIndex != -1) << instanceID;
    return identifier;
}

void SetTable(Remapper& remapper, int file, const std::vector<SInt64>& locals)
{
    // An empty table is passed as null with a count of zero; the last argument is the distance in
    // bytes between local IDs.
    remapper.SetObjectTable(file, locals.empty() ? nullptr : locals.data(), locals.size(), sizeof(SInt64));
}

// The two maps the remapper stands for, with the block.
class MapModel
{
public:
    // File index -1 stands for no object and gives ID 0 without an entry. New IDs go up in steps
    // of two, starting at 2.
    int GetOrCreate(const SerializedObjectIdentifier& identifier)
    {
        if (identifier.serializedFileIndex == -1)
            return 0;
        // IDs in the block are computed and get no map entry: with blockFirst 12, local ID 3 gives
        // 12 + 2 * 3 = 18. Just the low 32 bits of the local ID count, so LLONG_MIN gives
        // blockFirst itself and LLONG_MAX, whose low half reads as -1, gives blockFirst - 2.
        if (blockFile != -1 && identifier.serializedFileIndex == blockFile)
            return blockFirst + 2 * SInt32(UInt32(UInt64(identifier.localIdentifierInFile)));
        auto found = toInstance.find(identifier);
        if (found != toInstance.end())
            return found->second;
        // The counter is not lowered by removals, so a removed ID is not handed out again.
        highest += 2;
        toInstance[identifier] = highest;
        toIdentifier[highest] = identifier;
        return highest;
    }
    SerializedObjectIdentifier Reverse(int id) const
    {
        // The block is asked before the map and both its ends belong to it. An odd ID rounds down:
        // blockFirst + 1 gives local ID 0.
        if (blockFile != -1 && id >= blockFirst && id <= blockLast)
            return Id(blockFile, (id - blockFirst) / 2);
        auto found = toIdentifier.find(id);
        return found != toIdentifier.end() ? found->second : Id(-1, 0);
    }
    // Works on the map alone, so an ID that exists just through the block is left as it is.
    void Remove(int id)
    {
        auto found = toIdentifier.find(id);
        if (found == toIdentifier.end())
            return;
        toInstance.erase(found->second);
        toIdentifier.erase(found);
    }
    // Walking the map in key order yields the removed IDs ordered by local ID, the order the
    // remapper is held to.
    std::vector<int> RemoveFile(int file)
    {
        std::vector<int> removed;
        for (auto i = toInstance.begin(); i != toInstance.end();)
        {
            if (i->first.serializedFileIndex != file)
            {
                ++i;
                continue;
            }
            removed.push_back(i->second);
            // The reverse entry goes first, since erasing from toInstance invalidates the iterator
            // that supplies its key.
            toIdentifier.erase(i->second);
            i = toInstance.erase(i);
        }
        return removed;
    }
    std::map<SerializedObjectIdentifier, int> toInstance;
    std::map<int, SerializedObjectIdentifier> toIdentifier;
    // A blockFile of -1 means that no block is set up.
    int highest = 0, blockFirst = 0, blockLast = 0, blockFile = -1;
};
} // namespace

TEST(RemapperTables, RemovingOneFileLeavesTheOthersMappedBothWays)
{
    Remapper remapper;
    SetTable(remapper, 0, {1, 2, 3, 5});
    SetTable(remapper, 2, {10, 20});
    // File 0: table entries and, around them, local IDs outside the table.
    const int f0a = remapper.GetOrCreateInstanceID(Id(0, 5));       // 2
    const int f1 = remapper.GetOrCreateInstanceID(Id(1, 7));        // 4, a file without a table
    const int f0b = remapper.GetOrCreateInstanceIDAtPosition(0, 0); // 6, local 1
    const int f0c = remapper.GetOrCreateInstanceID(Id(0, 4));       // 8, not in the table
    const int f2 = remapper.GetOrCreateInstanceIDAtPosition(2, 1);  // 10, local 20
    const int f0d = remapper.GetOrCreateInstanceID(Id(0, -9));      // 12
    EXPECT_EQ(std::vector<int>({f0a, f1, f0b, f0c, f2, f0d}), std::vector<int>({2, 4, 6, 8, 10, 12}));
    // Local ID 1 was created by its position; asking by identifier must find the same entry, and
    // the reverse holds for the next line.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(0, 1)), f0b);
    EXPECT_EQ(remapper.GetOrCreateInstanceIDAtPosition(0, 3), f0a);

    std::vector<int> removed;
    remapper.RemoveCompleteSerializedFileIndex(0, removed);
    // In local-ID order, table and outside entries together.
    EXPECT_EQ(removed, (std::vector<int>{f0d, f0b, f0c, f0a}));
    // Six entries were made and the four of file 0 are gone.
    EXPECT_EQ(remapper.Size(), 2u);
    for (int id : removed)
        EXPECT_EQ(CheckedLookup(remapper, id), Id(-1, 0)) << id;
    EXPECT_EQ(CheckedLookup(remapper, f1), Id(1, 7));
    EXPECT_EQ(CheckedLookup(remapper, f2), Id(2, 20));
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(2, 20)), f2);
    // The removed identifiers come back with new IDs.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(0, 5)), 14);
    // The file's table outlives the removal of its IDs, so position 0 still means local ID 1. The
    // highest ID had reached 12, hence 14 and then 16.
    EXPECT_EQ(remapper.GetOrCreateInstanceIDAtPosition(0, 0), 16);
    EXPECT_EQ(CheckedLookup(remapper, 16), Id(0, 1));
}

TEST(RemapperTables, SingleIDsMixWithABlockAndAWholeTable)
{
    Remapper remapper;
    // Handed out before the file's table is known, they keep their IDs once
    // it is.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(3, 30)), 2);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(4, 1)), 4);
    SetTable(remapper, 3, {10, 20, 30, 40});
    EXPECT_EQ(remapper.FindTablePosition(3, 30), 2);
    EXPECT_EQ(remapper.FindTablePosition(3, 35), -1);
    // Position 2 holds local ID 30, which already had ID 2 from before the table.
    EXPECT_EQ(remapper.GetOrCreateInstanceIDAtPosition(3, 2), 2);
    // A braced list is evaluated from left to right, so the IDs come out in this order.
    const int at[] = {remapper.GetOrCreateInstanceIDAtPosition(3, 0), remapper.GetOrCreateInstanceIDAtPosition(3, 1),
                      remapper.GetOrCreateInstanceIDAtPosition(3, 3)};
    EXPECT_EQ(std::vector<int>(at, at + 3), (std::vector<int>{6, 8, 10}));

    // A scene block for file 5 in between; its IDs have no entries.
    remapper.SetupInstanceIDBlock(5, 3);
    // The highest ID was 10, so the block takes 12, 14, 16 and 18 for local IDs 0 to 3.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(5, 3)), 18);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(4, 2)), 20); // other files above the block
    EXPECT_EQ(CheckedLookup(remapper, 14), Id(5, 1));
    // A block ID has no entry to remove, so the lookup after this still answers.
    remapper.Remove(14);
    EXPECT_EQ(CheckedLookup(remapper, 14), Id(5, 1));
    remapper.ClearInstanceIDBlock();
    EXPECT_EQ(CheckedLookup(remapper, 14), Id(-1, 0));
    // Clearing the block does not give its numbers back: counting goes on from 20.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(3, 35)), 22);

    const std::map<int, SerializedObjectIdentifier> expected = {
        {2, Id(3, 30)}, {4, Id(4, 1)}, {6, Id(3, 10)}, {8, Id(3, 20)}, {10, Id(3, 40)}, {20, Id(4, 2)}, {22, Id(3, 35)},
    };
    // The range takes in 0, the odd numbers, the cleared block's IDs and one even ID past the
    // highest.
    for (int id = 0; id <= 24; ++id)
    {
        auto found = expected.find(id);
        EXPECT_EQ(CheckedLookup(remapper, id), found != expected.end() ? found->second : Id(-1, 0)) << id;
    }
    EXPECT_EQ(remapper.Size(), expected.size());

    // Removing single IDs from the middle of a run and all of a run.
    remapper.Remove(6);
    // Of the run 6, 8, 10 just the last is left, and it must still resolve.
    remapper.Remove(8);
    EXPECT_EQ(CheckedLookup(remapper, 10), Id(3, 40));
    // Local ID 20 had ID 8; after the removal it gets a fresh one instead.
    EXPECT_EQ(remapper.GetOrCreateInstanceIDAtPosition(3, 1), 24);
    EXPECT_EQ(CheckedLookup(remapper, 24), Id(3, 20));
}

TEST(RemapperTables, AFileReloadedWithAnotherTableKeepsItsIDs)
{
    Remapper remapper;
    SetTable(remapper, 1, {1, 2, 3});
    // The three IDs are 2 for local 1, 4 for local 3 and 6 for local 8, which lies outside the
    // first table.
    const int one = remapper.GetOrCreateInstanceIDAtPosition(1, 0);
    const int three = remapper.GetOrCreateInstanceIDAtPosition(1, 2);
    const int outside = remapper.GetOrCreateInstanceID(Id(1, 8));
    // Rewritten: 3 is gone, 8 and 9 are new; a sparse table now.
    SetTable(remapper, 1, {1, 2, 8, 9, 1000});
    EXPECT_EQ(remapper.GetOrCreateInstanceIDAtPosition(1, 0), one);
    // Local ID 8 moves from outside the table to position 2 and keeps its ID.
    EXPECT_EQ(remapper.GetOrCreateInstanceIDAtPosition(1, 2), outside);
    // Local ID 3 goes the other way, out of the table, and must stay mapped in both directions.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(1, 3)), three);
    EXPECT_EQ(CheckedLookup(remapper, three), Id(1, 3));
    EXPECT_EQ(remapper.FindTablePosition(1, 1000), 4);
    EXPECT_EQ(remapper.FindTablePosition(1, 3), -1);
    const int nine = remapper.GetOrCreateInstanceIDAtPosition(1, 3);
    EXPECT_EQ(nine, outside + 2);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(1, 9)), nine);
    // Reopened unchanged: nothing moves.
    SetTable(remapper, 1, {1, 2, 8, 9, 1000});
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Id(1, 9)), nine);
    // Local IDs 1, 3, 8 and 9 have entries; 2 and 1000 are in the table, but no ID was asked for
    // them.
    EXPECT_EQ(remapper.Size(), 4u);

    // Extreme local IDs, in a dense table near the top and a sparse one.
    SetTable(remapper, 2, {LLONG_MAX - 1, LLONG_MAX});
    // The distance from LLONG_MIN to LLONG_MAX does not fit a signed 64-bit integer, so a search
    // or density check that subtracts signed values would overflow here.
    SetTable(remapper, 3, {LLONG_MIN, -1, LLONG_MAX});
    EXPECT_EQ(remapper.FindTablePosition(2, LLONG_MAX), 1);
    // A local ID far below the table's first one must be a miss, not a wrapped offset into it.
    EXPECT_EQ(remapper.FindTablePosition(2, LLONG_MIN), -1);
    EXPECT_EQ(remapper.FindTablePosition(3, LLONG_MIN), 0);
    EXPECT_EQ(remapper.FindTablePosition(3, 0), -1);
    const int top = remapper.GetOrCreateInstanceIDAtPosition(2, 1);
    EXPECT_EQ(CheckedLookup(remapper, top), Id(2, LLONG_MAX));
}

TEST(RemapperTables, AnswersAsAPairOfMapsOverAMixedSequence)
{
    // The seed is fixed and the standard defines this generator's output, so a failing step number
    // can be reproduced.
    std::mt19937 random(12345);
    // Gives 0 to n - 1; n must be above zero.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Kept in ascending order because the tables drawn from it must ascend. The default case below
    // picks among its 11 entries by number.
    const SInt64 kLocals[] = {LLONG_MIN, -5, 0, 1, 2, 3, 4, 7, 8, 100, LLONG_MAX};
    Remapper remapper;
    MapModel model;
    std::map<int, std::vector<SInt64>> tables;
    for (int step = 0; step < 4000; ++step)
    {
        SCOPED_TRACE(step);
        // Files 0 to 3, and now and then one less, so that -1, the index for no file, comes up
        // too.
        const int file = pick(4) - (pick(10) == 0 ? 1 : 0);
        switch (pick(12))
        {
        case 0:
        {
            // A file opened with a new table: an ascending subset.
            std::vector<SInt64> table;
            for (SInt64 local : kLocals)
                if (pick(2) == 0)
                    table.push_back(local);
            // There is no table for file -1. The subset drawn may be empty, which replaces an
            // earlier table by none.
            if (file >= 0)
            {
                SetTable(remapper, file, table);
                tables[file] = table;
            }
            break;
        }
        case 1:
        {
            std::vector<int> removed;
            remapper.RemoveCompleteSerializedFileIndex(file, removed);
            // The order of the removed IDs is compared as well as the set.
            EXPECT_EQ(removed, model.RemoveFile(file));
            break;
        }
        case 2:
        {
            // Even IDs from 0 to highest + 2: with highest 10, pick(7) gives 0 to 6 and so 0 to
            // 12. That includes 0 and one ID not yet handed out.
            const int id = 2 * pick(model.highest / 2 + 2);
            remapper.Remove(id);
            model.Remove(id);
            break;
        }
        case 3:
            // One block at a time: if one is set up, this step clears it.
            if (model.blockFile == -1 && file >= 0)
            {
                const int highest = pick(8);
                remapper.SetupInstanceIDBlock(file, highest);
                // With the highest ID at 10 and a drawn 3, the block runs from 12 to 18; a drawn 0
                // makes a block of a single ID.
                model.blockFirst = model.highest + 2;
                model.highest = model.blockFirst + 2 * highest;
                model.blockLast = model.highest;
                model.blockFile = file;
            }
            else
            {
                remapper.ClearInstanceIDBlock();
                model.blockFile = -1;
                // The highest ID stays where the block left it.
                model.blockFirst = model.blockLast = 0;
            }
            break;
        case 4:
        case 5:
        {
            auto table = tables.find(file);
            if (table != tables.end() && !table->second.empty())
            {
                const size_t position = size_t(pick(int(table->second.size())));
                // The model has no notion of positions, so it is asked for the local ID at that
                // position. For the block's file both must give the computed ID.
                EXPECT_EQ(remapper.GetOrCreateInstanceIDAtPosition(file, position), model.GetOrCreate(Id(file, table->second[position])));
                break;
            }
            // Without a table, or with an empty one, there is no position to draw, so the step
            // becomes a lookup by identifier.
            [[fallthrough]];
        }
        default:
        {
            const SerializedObjectIdentifier identifier = Id(file, kLocals[pick(11)]);
            EXPECT_EQ(remapper.GetOrCreateInstanceID(identifier), model.GetOrCreate(identifier));
        }
        }
        // Checked after every step, so a difference is caught where it arises; the fatal form ends
        // the test there.
        ASSERT_EQ(remapper.GetHighestInstanceID(), model.highest);
        ASSERT_EQ(remapper.Size(), model.toIdentifier.size());
        for (int probe = 0; probe < 4; ++probe)
        {
            // IDs from 0 to highest + 3, so odd, removed and not yet created IDs are probed along
            // with mapped ones.
            const int id = pick(model.highest + 4);
            ASSERT_EQ(CheckedLookup(remapper, id), model.Reverse(id)) << id;
        }
    }
}
