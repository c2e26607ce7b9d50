// The transfer kinds' bridge to the remapper for object references.
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

void ConvertLocalIdentifierToInstanceID(SInt32 fileID, SInt64 pathID, int& instanceID)
{
    LocalSerializedObjectIdentifier identifier;
    identifier.localSerializedFileIndex = fileID;
    identifier.localIdentifierInFile = pathID;
    // Cleared before the call, so a remapper that leaves the output alone yields 0, not the
    // caller's old value.
    instanceID = 0;
    LocalSerializedObjectIdentifierToInstanceID(identifier, instanceID);
}

// The way back from the function above: one instance ID becomes a file index and an identifier
// within that file.
void ConvertInstanceIDToLocalIdentifier(int instanceID, SInt32& fileID, SInt64& pathID)
{
    LocalSerializedObjectIdentifier identifier;
    InstanceIDToLocalSerializedObjectIdentifier(instanceID, identifier);
    fileID = identifier.localSerializedFileIndex;
    pathID = identifier.localIdentifierInFile;
}
