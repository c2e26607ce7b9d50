#pragma once
// Shared by the script-assembly and script-asset tests: the object model
// with the whole class table (the scripting classes real, the rest test
// objects), the manager table, a file system and a persistent manager; and
// the test game loaded the way the player loads it, once per process, from a
// data folder with "mainData" and "Managed".
#include <string>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/LogCapture.h"

class MonoManager;
class Object;
struct FixtureObject;
struct FixtureType;

namespace ScriptTest
{
// Idempotent within a process. A feature module's tests pass the module's
// class registrations, which then take their IDs' places in the table (only
// the first start of the process registers them).
void SetUpObjectModel(const std::vector<ClassRegistration>& moduleClasses = {});

struct GameLoad
{
    std::string dataFolder;
    std::string console;
    std::vector<LogCapture::Entry> log;
    MonoManager* manager = nullptr;
    int result = -1;
};
// Starts the runtime, lays out the data folder and loads "mainData" through
// the global-manager loading of the player (slot 5 only); once per process.
const GameLoad& LoadTestGame(const ManagedFolderOptions& options = {});

// Reads stored bytes into object as a file would: through the tree with the
// tolerant reader, else streamed in the file's byte order.
void ReadStored(Object& object, const FixtureType& type, const FixtureObject& stored, bool bigEndian, bool typeTrees);

std::vector<std::string> Messages(const std::vector<LogCapture::Entry>& log, LogType type);
}
