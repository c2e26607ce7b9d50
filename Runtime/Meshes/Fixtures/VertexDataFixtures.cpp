/*
 * Serializes a hand-built vertex data record into a byte array, byte-swapped on request.
 */
#include "Runtime/Meshes/Fixtures/VertexDataFixtures.h"

#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

SerializeByteArray WriteStoredVertexData(StoredVertexDataRecord record, bool swap)
{
    SerializeByteArray out;
    WriteToBytes(record, out, swap);
    return out;
}
