// Runs the legacy networking's state readers over fuzzed bytes: mode 0
// reads compact view IDs until the stream ends, mode 1 reads a fixed set of
// typed values with a StatePacker without previous state, mode 2 the same
// against a previous state taken from the input (its size in the second
// byte). Checks that a view ID read back writes and reads as the same ID,
// and that the new state has the layout's size. Built with
// VELKA_NETWORK_STATE_SEEDS it is instead the seed writer, which writes
// streams made by the packer and the view-ID writer:  VelkaNetworkStateSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Network/Legacy/Identifiers/StatePacker.h"

namespace
{
// One of every packed type, in a fixed order.
void PackAll(StatePacker& p, bool& flag, uint8_t& byte, int16_t& s, int32_t& i, float& f, Vector3f& v, Quaternionf& q, NetworkViewID& id,
             VelkaStr& text)
{
    p.SerializeBool(flag);
    p.SerializeByte(byte);
    p.SerializeShort(s);
    p.SerializeInt(i);
    p.SerializeFloat(f, 0.001f);
    p.SerializeVector3(v, 0.01f);
    p.SerializeQuaternion(q, 0.001f);
    p.SerializeViewID(id);
    p.SerializeString(text);
}

} // namespace

#ifdef VELKA_NETWORK_STATE_SEEDS
namespace
{
std::vector<uint8_t> Bytes(const RakNet::BitStream& s) { return std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed()); }
} // namespace

int main(int argc, char** argv)
{
    return RunSeedWriter(
        argc, argv, [] {},
        [](SeedCorpus& corpus) {
            RakNet::BitStream ids;
            for (NetworkViewID id : {NetworkViewID{2, 5, 1}, NetworkViewID{2, 2000, 1}, NetworkViewID::AllocatedID(16383),
                                     NetworkViewID::AllocatedID(16384), NetworkViewID::AllocatedID(536870911)})
                id.Write(ids);
            corpus.WriteMode(corpus.Next("viewids"), 0, Bytes(ids));

            bool flag = true;
            uint8_t byte = 7;
            int16_t s = -3;
            int32_t i = 100000;
            float f = 1.5f;
            Vector3f v{1, 2, 3};
            Quaternionf q{0, 0, 0, 1};
            NetworkViewID id = NetworkViewID::AllocatedID(42);
            VelkaStr text = "state";
            RakNet::BitStream plain;
            StatePacker writer(plain, false);
            PackAll(writer, flag, byte, s, i, f, v, q, id, text);
            corpus.WriteMode(corpus.Next("plain"), 1, Bytes(plain));

            std::vector<uint8_t> previous;
            RakNet::BitStream first;
            StatePacker firstWriter(first, &previous, nullptr, 0, false);
            PackAll(firstWriter, flag, byte, s, i, f, v, q, id, text);
            i = 5;
            v.y = 9;
            text = "changed";
            RakNet::BitStream delta;
            std::vector<uint8_t> next;
            StatePacker deltaWriter(delta, &next, previous.data(), previous.size(), false);
            PackAll(deltaWriter, flag, byte, s, i, f, v, q, id, text);
            std::vector<uint8_t> seed(1, static_cast<uint8_t>(previous.size()));
            seed.insert(seed.end(), previous.begin(), previous.end());
            std::vector<uint8_t> deltaBytes = Bytes(delta);
            seed.insert(seed.end(), deltaBytes.begin(), deltaBytes.end());
            corpus.WriteMode(corpus.Next("delta"), 2, seed);
        });
}
#else
// The state's size without the string's bytes.
constexpr size_t kFixedStateSize = 1 + 1 + 2 + 4 + 4 + 12 + 16 + 12 + 4;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0] % 3;
    const uint8_t* body = data + 1;
    size_t length = size - 1;
    if (mode == 0)
    {
        RakNet::BitStream in(body, length, false);
        while (in.GetNumberOfUnreadBits() > 0)
        {
            NetworkViewID id;
            size_t before = in.GetNumberOfUnreadBits();
            if (!id.Read(in))
            {
                if (!id.IsUnassigned())
                    abort();
                break;
            }
            if (in.GetNumberOfUnreadBits() >= before)
                abort();
            RakNet::BitStream again;
            if (id.IsEncodable() && id.Write(again))
            {
                NetworkViewID back;
                if (!back.Read(again) || back != id)
                    abort();
            }
        }
        return 0;
    }
    const uint8_t* previous = nullptr;
    size_t previousSize = 0;
    if (mode == 2)
    {
        if (length == 0)
            return 0;
        previousSize = body[0] < length - 1 ? body[0] : length - 1;
        previous = body + 1;
        body += 1 + previousSize;
        length -= 1 + previousSize;
    }
    RakNet::BitStream in(body, length, false);
    std::vector<uint8_t> state;
    StatePacker reader = mode == 2 ? StatePacker(in, &state, previous, previousSize, true) : StatePacker(in, true);
    bool flag = false;
    uint8_t byte = 0;
    int16_t s = 0;
    int32_t i = 0;
    float f = 0;
    Vector3f v{0, 0, 0};
    Quaternionf q{0, 0, 0, 1};
    NetworkViewID id;
    VelkaStr text;
    PackAll(reader, flag, byte, s, i, f, v, q, id, text);
    if (text.size() > RakNet::StringCompressor::kMaxCharacters)
        abort();
    if (mode == 2 && state.size() != kFixedStateSize + text.size())
        abort();
    return 0;
}
#endif
