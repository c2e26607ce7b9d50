#pragma once
// The 155 generic animation values every muscle clip indexes: 7 motion and 7
// root values, 28 goal values, 52 body muscles, 40 finger values and 21
// translation degrees of freedom, named and hashed with ComputeCRC32.
// The table is built once on first use; thread-safe after that.
#include <cstdint>

constexpr int kGenericValueNameCount = 155;
// The first index past the motion and root values.
constexpr int kFirstGoalGenericValue = 14;

const char* GetGenericValueName(int index);
// The index of the value whose name hashes to crc, or -1.
int FindGenericValueIndex(uint32_t crc);
