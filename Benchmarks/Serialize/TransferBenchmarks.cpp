// Reading large arrays with the streamed and the tolerant reader, against a
// plain memcpy of the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstring>

#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

namespace
{
// Each benchmark is instantiated for one of two holder types, a million floats or a hundred
// thousand three-field structs, and takes its bytes from a fixture serialized once per type. The
// readers fill a new holder from those bytes on each iteration, while the memcpy references move
// the same number of bytes, so the reported byte rates compare directly.
struct SmallStruct
{
    float x = 0, y = 0;
    SInt32 id = 0;
    DECLARE_SERIALIZE(SmallStruct)
};
template<class TransferFunction>
void SmallStruct::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
    TRANSFER(id);
}

struct FloatHolder
{
    std::vector<float> m_Values;
    DECLARE_SERIALIZE(FloatHolder)
};
template<class TransferFunction>
void FloatHolder::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Values);
}

struct StructHolder
{
    std::vector<SmallStruct> m_Items;
    DECLARE_SERIALIZE(StructHolder)
};
template<class TransferFunction>
void StructHolder::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Items);
}

template<class T>
const SerializedFixture& Fixture()
{
    // Built on the first call for each T, which the benchmarks make before their loops, so
    // serializing the input is not timed.
    static SerializedFixture fixture = [] {
        SerializedFixture f;
        T value;
        // The untaken branch must be discarded at compile time, since FloatHolder has no m_Items
        // and StructHolder no m_Values.
        if constexpr (std::is_same_v<T, FloatHolder>)
            for (int i = 0; i < 1000000; ++i)
                value.m_Values.push_back(static_cast<float>(i));
        else
            for (int i = 0; i < 100000; ++i)
                value.m_Items.push_back(SmallStruct{float(i), float(-i), i});
        MakeFixture(value, f);
        return f;
    }();
    return fixture;
}

template<class T>
void BM_Memcpy(benchmark::State& state)
{
    const SerializedFixture& f = Fixture<T>();
    // Allocated and zero-filled before the loop, so the timed copies write to memory already
    // touched.
    std::vector<UInt8> out(f.data.size());
    for (auto _ : state)
    {
        memcpy(out.data(), f.data.data(), f.data.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler assume the copied bytes are read, so it cannot drop the repeated
        // copies.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.data.size()));
}

template<class T>
void BM_StreamedRead(benchmark::State& state)
{
    const SerializedFixture& f = Fixture<T>();
    for (auto _ : state)
    {
        // A new holder per iteration keeps leftover capacity from helping the next read; its
        // destruction is timed too.
        T value;
        ReadFromBytes(value, f.data);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.data.size()));
}

template<class T>
void BM_SafeRead(benchmark::State& state)
{
    const SerializedFixture& f = Fixture<T>();
    for (auto _ : state)
    {
        T value;
        SafeReadFixture(value, f);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.data.size()));
}

// The reader allocates the container on each read; so does this reference.
template<class T>
void BM_MemcpyIntoNewVector(benchmark::State& state)
{
    const SerializedFixture& f = Fixture<T>();
    for (auto _ : state)
    {
        // The vector zero-fills itself before the copy, so this reference pays for allocation,
        // clearing, copying and freeing.
        std::vector<UInt8> out(f.data.size());
        memcpy(out.data(), f.data.data(), f.data.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.data.size()));
}
} // namespace

BENCHMARK(BM_Memcpy<FloatHolder>);
BENCHMARK(BM_MemcpyIntoNewVector<FloatHolder>);
BENCHMARK(BM_StreamedRead<FloatHolder>);
BENCHMARK(BM_SafeRead<FloatHolder>);
BENCHMARK(BM_Memcpy<StructHolder>);
BENCHMARK(BM_MemcpyIntoNewVector<StructHolder>);
BENCHMARK(BM_StreamedRead<StructHolder>);
BENCHMARK(BM_SafeRead<StructHolder>);
