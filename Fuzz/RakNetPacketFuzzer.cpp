// Runs the peer kit layer's readers over fuzzed bytes, the first byte
// picking the reader: 0 the handshake, 1 a clock sample, 2 an RPC message
// (read, its payload copied, then run through a peer's RPC handler with a
// registered function), 3 a raw datagram, 4 the NAT facilitator's
// connect-at message, 5 a database table, 6 a database request, 7 the
// string compressor, 8 bit-stream reads driven by the bytes themselves.
// Checks that whatever reads back writes back to the same bytes' meaning
// and that every length stays inside the input. Built with
// VELKA_RAKNET_PACKET_SEEDS it is instead the seed writer, which writes
// messages made by the layer's own writers:  VelkaRakNetPacketSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "External/RakNet/LightweightDatabaseClient.h"
#include "External/RakNet/NatPunchthroughClient.h"
#include "External/RakNet/RakNetMessages.h"
#include "External/RakNet/RakPeerInterface.h"
#include "Fuzz/SeedFiles.h"

using namespace RakNet;

#ifdef VELKA_RAKNET_PACKET_SEEDS
namespace
{
// Seeds and fuzz runs meet at the mode byte: the seed writer fills a fresh BitStream per message,
// copies out its used bytes and stores them under the number of the reader that should take them.
// The fuzz entry point strips that byte and hands the rest to the chosen reader. Input that a
// reader refuses is a normal outcome, while an accepted message that breaks a size limit or
// changes on a second trip aborts the process. The RPC peer is kept between runs, whereas messages
// and streams are local to one run.
std::vector<uint8_t> Bytes(const BitStream& s) { return std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed()); }
} // namespace

int main(int argc, char** argv)
{
    return RunSeedWriter(
        argc, argv, [] {},
        [](SeedCorpus& corpus) {
            HandshakeMessage hello;
            hello.guid.g = 0x0102030405060708ull;
            hello.password = "secret";
            hello.seenAddress.FromDottedText("127.0.0.1:5000");
            hello.time = 123456;
            BitStream h;
            WriteHandshake(hello, h);
            corpus.WriteMode(corpus.Next("handshake"), 0, Bytes(h));
            // Only the type changes, so the second seed carries the same fields as the first under
            // the other handshake type.
            hello.type = kSysWelcome;
            BitStream w;
            WriteHandshake(hello, w);
            corpus.WriteMode(corpus.Next("handshake"), 0, Bytes(w));
            BitStream clock;
            WriteClockSample(99, clock);
            corpus.WriteMode(corpus.Next("clock"), 1, Bytes(clock));

            BitStream args;
            // A single bit ahead of the 32-bit number makes a payload of 33 bits, which ends
            // inside a byte and has to be rounded up to 5 bytes when copied.
            args.Write1();
            args.Write<uint32_t>(0xDEADBEEF);
            RakNetTime time = 5000;
            SystemAddress destination;
            destination.FromDottedText("10.0.0.2:7000");
            for (uint8_t relay : {uint8_t{0}, uint8_t{kMsgRelayToServer}, uint8_t{kMsgRelayToClient}})
            {
                BitStream rpc;
                // The name "Fuzzed" is the one the fuzz build registers, so the relay 0 seed can
                // reach CountCall, while "Other" exercises a name without a function.
                WriteRPC(relay == 0 ? "Fuzzed" : "Other", &args, relay == 1 ? nullptr : &time, relay, destination, rpc);
                corpus.WriteMode(corpus.Next("rpc"), 2, Bytes(rpc));
            }
            uint8_t raw[64];
            RawDatagram ping;
            ping.time = 77;
            corpus.WriteMode(corpus.Next("raw"), 3, std::vector<uint8_t>(raw, raw + WriteRawDatagram(ping, raw, sizeof(raw))));
            RawDatagram pong;
            pong.kind = kRawPong;
            pong.guid.g = 5;
            corpus.WriteMode(corpus.Next("raw"), 3, std::vector<uint8_t>(raw, raw + WriteRawDatagram(pong, raw, sizeof(raw))));
            BitStream connectAt;
            WriteNatConnectAt(hello.guid, destination, true, connectAt);
            corpus.WriteMode(corpus.Next("nat"), 4, Bytes(connectAt));

            DatabaseTable table;
            table.columns = {{"Name", kCellString}, {"Port", kCellNumeric}, {"IP", kCellBinary}};
            // Every row has one cell per column, as the fuzz run demands of a table it reads. The
            // second row leaves two cells at their default to cover cells without a value.
            table.rows = {
                {1, {DatabaseCell::Text("game"), DatabaseCell::Numeric(25000), DatabaseCell::Binary(std::vector<uint8_t>(16, 1))}},
                {2, {DatabaseCell(), DatabaseCell::Numeric(1), DatabaseCell()}}};
            BitStream t;
            SerializeDatabaseTable(table, t);
            std::vector<uint8_t> tableBytes = Bytes(t);
            // The serializer's first byte is left out, because mode 5 hands the body straight to
            // DeserializeDatabaseTable.
            corpus.WriteMode(corpus.Next("table"), 5, std::vector<uint8_t>(tableBytes.begin() + 1, tableBytes.end()));
            DatabaseRequest update;
            update.kind = kMsgDatabaseUpdateRow;
            update.table = "Games";
            update.cells = {{"Name", DatabaseCell::Text("x")}, {"IP", DatabaseCell::Binary({1, 2})}};
            DatabaseRequest query;
            query.table = "Games";
            query.columns = {"Name", "IP"};
            DatabaseRequest remove;
            remove.kind = kMsgDatabaseRemoveRow;
            remove.table = "Games";
            remove.rowId = 3;
            for (const DatabaseRequest* r : {&update, &query, &remove})
            {
                BitStream out;
                WriteDatabaseRequest(*r, out);
                corpus.WriteMode(corpus.Next("request"), 6, Bytes(out));
            }
            // The texts cover an empty string, a single letter, plain ASCII and bytes above 0x7F.
            for (const char* text : {"", "a", "plain ascii", "\xC3\xA9t\xC3\xA9"})
            {
                BitStream s;
                StringCompressor::Instance().EncodeString(text, 4096, s);
                corpus.WriteMode(corpus.Next("string"), 7, Bytes(s));
            }
            corpus.WriteMode(corpus.Next("bits"), 8, std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22});
        });
}
#else
namespace
{
int g_Calls = 0;
// Called from within HandleRPCPacket when a message names "Fuzzed". A null input is accepted only
// together with a bit count of zero.
void CountCall(RPCParameters* p)
{
    // The payload the handler hands over lies inside its bit count.
    if (p->numberOfBitsOfData > 0 && p->input == nullptr)
        abort();
    ++g_Calls;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    // The modulo gives every byte value a reader, so a mutated first byte is not wasted: 11 picks
    // reader 2, just as 2 does.
    switch (mode % 9)
    {
    case 0:
    {
        HandshakeMessage m;
        if (ReadHandshake(body, length, m))
        {
            if (m.password.size() > kMaxPasswordLength)
                abort();
            BitStream again;
            WriteHandshake(m, again);
            HandshakeMessage back;
            // The fields are compared rather than the bytes, since a message may be accepted
            // without being spelled the way the writer spells it. The type and the seen address
            // are not part of the comparison.
            if (!ReadHandshake(again.GetData(), again.GetNumberOfBytesUsed(), back) || back.password != m.password || back.guid != m.guid ||
                back.time != m.time)
                abort();
        }
        break;
    }
    case 1:
    {
        RakNetTime time = 0;
        // The result is ignored; the reader only has to return without a memory error on any body.
        ReadClockSample(body, length, time);
        break;
    }
    case 2:
    {
        RPCMessage m;
        if (ReadRPC(body, length, m))
        {
            // Positions are counted in bits. A 10-byte body has 80, so a payload starting at bit
            // 50 may hold 30 bits but not 31.
            if (m.payloadBit + m.bitCount > length * 8 || m.name.empty() || m.name.size() > kMaxRPCNameLength)
                abort();
            std::vector<uint8_t> payload;
            CopyRPCPayload(m, payload);
            // A partly used last byte counts as a whole one: 33 bits need 5 bytes and 32 bits need
            // 4.
            if (payload.size() != (m.bitCount + 7) / 8)
                abort();
        }
        // Created by the first input that gets here and kept for the life of the process, so the
        // function is registered once and later inputs reuse the same peer.
        static RakPeerInterface* peer = [] {
            RakPeerInterface* p = RakNetworkFactory::GetRakPeerInterface();
            p->RegisterAsRemoteProcedureCall("Fuzzed", &CountCall);
            return p;
        }();
        // Runs even when ReadRPC refused the body, so the handler has to cope with malformed
        // messages itself.
        peer->HandleRPCPacket(body, static_cast<int>(length), UNASSIGNED_SYSTEM_ADDRESS);
        break;
    }
    case 3:
    {
        RawDatagram d;
        // The payload pointers are examined only for an accepted plugin datagram; for other kinds
        // the earlier conditions stop the test. An empty payload sitting exactly at the end of the
        // body passes.
        if (ReadRawDatagram(body, length, d) && d.kind == kRawPlugin && (d.payload < body || d.payload + d.payloadLength > body + length))
            abort();
        break;
    }
    case 4:
    {
        RakNetGUID guid;
        SystemAddress address;
        bool started = false;
        ReadNatConnectAt(body, length, guid, address, started);
        break;
    }
    case 5:
    {
        // Passing false makes the stream read the caller's bytes in place instead of copying them,
        // so body has to outlive it.
        BitStream in(body, length, false);
        DatabaseTable table;
        // A failed read must leave the table with neither rows nor columns, so that a caller never
        // sees half a table; the else branch checks this.
        if (DeserializeDatabaseTable(in, table))
        {
            for (const DatabaseRow& r : table.rows)
            {
                if (r.cells.size() != table.columns.size())
                    abort();
                for (const DatabaseCell& c : r.cells)
                {
                    // A binary cell cannot hold more bytes than the whole body. Text is held to a
                    // fixed limit instead of the body's length.
                    if (c.binary.size() > length || c.text.size() > kMaxDatabaseText)
                        abort();
                }
            }
        }
        else if (!table.rows.empty() || !table.columns.empty())
            abort();
        break;
    }
    case 6:
    {
        DatabaseRequest r;
        // Neither list may have more entries than the body has bytes, which keeps a small message
        // from announcing a huge request.
        if (ReadDatabaseRequest(body, length, r) && (r.cells.size() > length || r.columns.size() > length))
            abort();
        break;
    }
    case 7:
    {
        BitStream in(body, length, false);
        std::string text;
        if (StringCompressor::Instance().DecodeString(text, 4096, in))
        {
            if (text.size() > 4096)
                abort();
            BitStream again;
            StringCompressor::Instance().EncodeString(text, 4096, again);
            std::string back;
            // Encoding the decoded text and decoding it again must give the same bytes. The sizes
            // are compared first, so memcmp never reads past the shorter string.
            if (!StringCompressor::Instance().DecodeString(back, 4096, again) || back.size() != text.size() ||
                memcmp(back.data(), text.data(), text.size()) != 0)
                abort();
        }
        break;
    }
    case 8:
    {
        // The bytes read themselves: each byte's low bits pick a read.
        BitStream in(body, length, false);
        // The body is both script and data: each byte chooses one operation on a stream over the
        // same bytes, so the number of operations equals the length.
        for (size_t i = 0; i < length; ++i)
        {
            size_t before = in.GetNumberOfUnreadBits();
            bool ok = true;
            // The low three bits choose the operation and the upper five can give a bit count:
            // 0x2B has low bits 3 and upper bits 5, so it reads 5 bits.
            switch (body[i] & 7)
            {
            case 0:
            {
                bool b;
                ok = in.ReadBit(b);
                break;
            }
            case 1:
            {
                uint16_t v;
                ok = in.Read(v);
                break;
            }
            case 2:
            {
                uint64_t v;
                ok = in.Read(v);
                break;
            }
            case 3:
            {
                uint32_t v;
                // The shifted byte is at most 31, so the bits fit the 32-bit value.
                ok = in.ReadBits(v, body[i] >> 3);
                break;
            }
            case 4:
            {
                SystemAddress a;
                ok = in.Read(a);
                break;
            }
            case 5:
            {
                uint8_t raw[7];
                // In this case the low three bits are 5, so the remainder is 5 as well and the
                // read stays within the 7-byte array.
                ok = in.ReadBytes(raw, body[i] % 8);
                break;
            }
            case 6: ok = in.IgnoreBits(body[i] >> 3); break;
            // Rewinding lets later operations read the same bits again at other alignments. It
            // leaves ok true, so the larger unread count does not trip the check below.
            default: in.ResetReadPointer(); break;
            }
            // A read that fails must consume nothing; otherwise a caller could not tell where the
            // stream stands after it.
            if (!ok && in.GetNumberOfUnreadBits() != before)
                abort();
            // The read position may reach the end of the body but never pass it, whatever mix of
            // reads, skips and rewinds came before.
            if (in.GetReadOffset() > length * 8)
                abort();
        }
        break;
    }
    }
    return 0;
}
#endif
