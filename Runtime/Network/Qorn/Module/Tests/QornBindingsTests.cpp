// VelkaEngine.Networking on the real runtime, each test in a process of its
// own: two hosts exchanging messages from a script, the script-side checks,
// and a web-socket host from a script talking to the raw test client.
#include <gtest/gtest.h>

#include "Runtime/Mono/Fixtures/MonoDataFolder.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Network/Qorn/Module/QornModule.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/QornPeers/QornPeers.h"
#include "TestSupport/TemporaryFolder.h"

#include <arpa/inet.h>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace qornbindingstests
{
// A port nobody holds right now, of the given socket type.
int FreePort(int type)
{
    // The port in the address stays zero, so bind lets the system choose a free one and
    // getsockname reads back which it was. The type matters because datagram and stream ports are
    // separate sets.
    const int handle = socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    close(handle);
    // The socket is closed by now, which leaves the number free for the host the script is about
    // to open; it comes back in network byte order.
    return ntohs(address.sin_port);
}

// The transport's internal calls are registered on a running runtime and before a test calls into
// QornProbe, whose networking calls need them. False leaves the caller's ASSERT to end the test.
bool Start()
{
    if (!MonoTestRuntime::Start())
        return false;
    RegisterQornInternalCalls();
    return true;
}

std::string Call(const char* method, int argument)
{
    // Mono takes a value-type argument as a pointer to the value, so the array holds the address
    // of the local copy, which lives until the call returns.
    void* arguments[] = {&argument};
    return MonoTestRuntime::CallStaticString("QornProbe", method, arguments);
}

TEST(QornBindingsScripts, TwoHostsExchangeMessagesOnBothChannels)
{
    // The string spells out this test's own suite and name, so renaming the test means changing it
    // here too.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("QornBindingsScripts.TwoHostsExchangeMessagesOnBothChannels");
    ASSERT_TRUE(Start());
    // The probe answers one transcript with its steps joined by semicolons, so a single comparison
    // checks the order of events as well as their content. Host 0 gets one message on channel 0
    // and one on channel 1; the oversized send and the web socket query both report error 8, and
    // the transport is no longer started at the end.
    EXPECT_EQ(Call("Exchange", FreePort(SOCK_DGRAM)), "hosts 0 1;connect 1 error=0;"
                                                      "ConnectEvent host=0 channel=0;ConnectEvent host=1 channel=0;"
                                                      "DataEvent host=0 channel=0 data=reliable;"
                                                      "DataEvent host=0 channel=1 data=unreliable;"
                                                      "oversized sent=False error=8;web socket rtt=0 error=8;"
                                                      "DisconnectEvent host=0 channel=0;DisconnectEvent host=1 channel=0;started=False");
    // Reached only when no ASSERT above has returned early; a failed EXPECT still gets here.
    FinishNewTestProcess();
}

TEST(QornBindingsScripts, AScriptConnectsByEndPoint)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("QornBindingsScripts.AScriptConnectsByEndPoint");
    ASSERT_TRUE(Start());
    // Capturing begins before the script runs, so that the warning raised during the call is
    // caught.
    LogCapture log;
    EXPECT_EQ(Call("EndPoints", FreePort(SOCK_DGRAM)), "connect 1 error=0;"
                                                       "ConnectEvent host=0 channel=0;ConnectEvent host=1 channel=0;"
                                                       "DataEvent host=0 channel=0 data=by end point;"
                                                       "unix 0 error=8;web socket 0 error=1;"
                                                       "ArgumentNullException: Endpoint must not be null\nParameter name: endPoint;"
                                                       "server 0");
    // The whole list is compared: a missing warning fails the test, and so does a second one.
    EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>{"Invalid sockaddr object"});
    FinishNewTestProcess();
}

TEST(QornBindingsScripts, ExceptionsSceneIdsAndTheManagerCheck)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("QornBindingsScripts.ExceptionsSceneIdsAndTheManagerCheck");
    ASSERT_TRUE(Start());
    LogCapture log;
    // No port is needed, since this method takes no argument. The transcript starts with
    // started=False, so the first exception is the one a script sees when it uses the library
    // before Init.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("QornProbe", "Checks", nullptr),
              "started=False;"
              "NullReferenceException: Before using the library you should call Init() and do not forget to call Shutdown() afterwards;"
              "scene 1 2 10;asset id=[];"
              "channels=2 last=0;"
              "IndexOutOfRangeException: requested channel greater than channel size;"
              "IndexOutOfRangeException: PacketSize is too small;"
              "28 True;"
              "NullReferenceException: GetRef;"
              "max packet=2000;"
              "NullReferenceException: topology is not defined;"
              "remove web socket=1;relay on web socket error=8;");
    // The rejected size also leaves an error in the log besides its exception: 27 is one below the
    // minimum of 28 that the text names.
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Packet size {27} is too small, min MTU {28}"});
    FinishNewTestProcess();
}

TEST(QornBindingsScripts, AWebSocketHostFromAScriptTalksToTheTestClient)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("QornBindingsScripts.AWebSocketHostFromAScriptTalksToTheTestClient");
    ASSERT_TRUE(Start());
    // Web sockets run over TCP, hence a stream port here where the other tests ask for a datagram
    // one.
    const int port = FreePort(SOCK_STREAM);
    // The answer is the new host's id, and the events further down must carry the same number. The
    // host has to be listening before the client connects.
    ASSERT_EQ(Call("WebSocketStart", port), "65534");
    qorn_test::WebSocketClient client;
    ASSERT_TRUE(client.Connect(static_cast<uint16_t>(port)));
    // Opcode 0x2 is a binary frame. The first payload byte selects the channel and the rest is the
    // message: 2 followed by four letters arrives as channel=2 data=ping.
    client.SendFrame(0x2, qorn_test::Bytes{2, 'p', 'i', 'n', 'g'});
    // This call both receives the ping and sends the reply, so it has to come before the client
    // reads its frame.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("QornProbe", "WebSocketAnswer", nullptr),
              "ConnectEvent host=65534 channel=0;DataEvent host=65534 channel=2 data=ping;sent=True error=0");
    qorn_test::WebSocketClient::Frame frame;
    ASSERT_TRUE(client.ReadFrame(frame));
    // The reply has the same layout, here with 3 in front of the text.
    EXPECT_EQ(frame.payload, (qorn_test::Bytes{3, 'p', 'o', 'n', 'g'}));
    EXPECT_EQ(MonoTestRuntime::CallStaticString("QornProbe", "Stop", nullptr), "stopped");
    FinishNewTestProcess();
}
// The player's networking step calls the networking assembly's static
// update once a frame, and stays silent while the game ships none.
TEST(QornBindingsScripts, TheStaticUpdateRunsOncePerFrameOnlyWithTheNetworkingAssembly)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("QornBindingsScripts.TheStaticUpdateRunsOncePerFrameOnlyWithTheNetworkingAssembly");
    ASSERT_TRUE(Start());
    CommonScriptingClasses common;
    FillCommonClasses(common);
    // Shows that the table really lacks the method at this point; otherwise the silent frames
    // below would prove nothing.
    ASSERT_TRUE(common.QornStaticUpdate.IsNull());
    {
        // The inner scope ends this capture before the assembly is built and the second capture
        // starts.
        LogCapture log;
        for (int frame = 0; frame < 3; ++frame)
            RunQornStaticUpdate(&common);
        // A null table takes the same early return as a table without the method.
        RunQornStaticUpdate(nullptr);
        // No log type is given, so a message of any kind breaks the silence.
        EXPECT_TRUE(log.Messages().empty());
    }

    TemporaryFolder folder("qorn-networking");
    ASSERT_TRUE(folder.IsValid());
    const std::string source = folder.PathOf("NetworkIdentity.cs");
    // The stream is a temporary, destroyed at the end of this statement, so the source is flushed
    // and closed before the compiler reads it. The static counter puts a running number in each
    // message.
    std::ofstream(source) << "namespace VelkaEngine.Networking {\n"
                             "public class NetworkIdentity {\n"
                             "    static int s_Frames;\n"
                             "    static void QornStaticUpdate() { ++s_Frames; VelkaEngine.Debug.Log(\"static update \" + s_Frames); }\n"
                             "}\n"
                             "}\n";
    const std::string assembly = folder.PathOf("VelkaEngine.Networking.dll");
    // The stub is built against the VelkaEngine.dll in the runtime's own managed folder, because
    // it calls Debug.Log from there.
    const ProgramExit compiled = RunProgram({VELKA_QORN_MCS,
                                             {"-nologo", "-target:library", "-out:" + assembly,
                                              "-r:" + MonoManagedFolder(MonoTestRuntime::DataFolder()) + "/VelkaEngine.dll", source},
                                             "",
                                             folder.PathOf("mcs.txt"),
                                             {},
                                             {}},
                                            120);
    ASSERT_TRUE(compiled.Exited(0));
    // Opened in the root domain from the path just written, so the class can be looked up in its
    // image.
    MonoAssembly* opened = monoapi::mono_domain_assembly_open(monoapi::mono_get_root_domain(), assembly.c_str());
    ASSERT_NE(opened, nullptr);
    // The player's table finds it among the game's assemblies; here it is
    // looked up in the image at hand.
    MonoClass* identity =
        monoapi::mono_class_from_name(monoapi::mono_assembly_get_image(opened), "VelkaEngine.Networking", "NetworkIdentity");
    ASSERT_NE(identity, nullptr);
    // Only this entry of the table changes; the same function that did nothing above now has a
    // method to invoke.
    common.QornStaticUpdate = scripting_method_from_class(identity, "QornStaticUpdate", 0);
    ASSERT_FALSE(common.QornStaticUpdate.IsNull());
    LogCapture log;
    // Three steps must log 1, 2 and 3: a skipped call would leave the list short, and a doubled
    // one would make it longer.
    for (int frame = 0; frame < 3; ++frame)
        RunQornStaticUpdate(&common);
    EXPECT_EQ(log.Messages(LogType_Log), (std::vector<std::string>{"static update 1", "static update 2", "static update 3"}));
    FinishNewTestProcess();
}
} // namespace qornbindingstests
