#include "Platform/Windows/PlayerShell/SingleInstance.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "Platform/Windows/PlatformServices/WinUtilsStartup.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"

namespace
{
constexpr size_t kReadableTail = 30;
constexpr int kAnswerTimeoutMs = 200;
// How long the server waits for the window procedure; the asking side has
// given up long before, but a late answer must not be mistaken for the next.
constexpr int kServeTimeoutMs = 1000;
constexpr int kServeSliceMs = 10;
constexpr char kAnswered = 'Y';

bool IsAsciiAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

uint64_t HashPath(const VelkaStr& path)
{
    uint64_t hash = 14695981039346656037ull;
    for (char c : path)
    {
        hash ^= static_cast<uint8_t>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

VelkaStr RuntimeFolder()
{
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"})
    {
        const char* value = getenv(variable);
        struct stat st;
        if (value != nullptr && value[0] == '/' && stat(value, &st) == 0 && S_ISDIR(st.st_mode))
            return value;
    }
    return "/tmp";
}

VelkaStr ProcessImagePath()
{
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return length > 0 ? VelkaStr(buffer, size_t(length)) : VelkaStr();
}

// An abstract socket address: a leading zero byte, then the name (not
// terminated; the length says where it ends).
socklen_t AbstractAddress(const VelkaStr& name, sockaddr_un& address)
{
    memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    const size_t length = std::min(name.size(), sizeof(address.sun_path) - 1);
    memcpy(address.sun_path + 1, name.data(), length);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

bool WaitReadable(int fd, int timeoutMs)
{
    pollfd entry = {fd, POLLIN, 0};
    int result;
    while ((result = poll(&entry, 1, timeoutMs)) < 0 && errno == EINTR)
    {
    }
    return result > 0 && (entry.revents & POLLIN) != 0;
}

bool SameUser(int fd)
{
    ucred credentials = {};
    socklen_t size = sizeof(credentials);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == getuid();
}
} // namespace

// The thread that answers other instances' pings on this instance's socket.
struct SingleInstance::Server
{
    int listener = -1;
    int wake = -1;
    UINT identityMessage = 0;
    std::thread thread;

    std::mutex mutex;
    std::condition_variable answered;
    LPARAM nextToken = 1;
    LPARAM answeredToken = 0;
    bool activated = false;

    ~Server()
    {
        if (thread.joinable())
        {
            const uint64_t one = 1;
            if (write(wake, &one, sizeof(one)) != sizeof(one))
                perror("single instance wake");
            thread.join();
        }
        if (listener >= 0)
            close(listener);
        if (wake >= 0)
            close(wake);
    }

    void Run()
    {
        for (;;)
        {
            pollfd entries[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
            if (poll(entries, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (entries[1].revents != 0)
                return;
            const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            Serve(connection);
            close(connection);
        }
    }

    void Serve(int connection)
    {
        char request = 0;
        if (!SameUser(connection) || !WaitReadable(connection, kAnswerTimeoutMs) || recv(connection, &request, 1, 0) != 1)
            return;
        LPARAM token;
        {
            std::lock_guard<std::mutex> lock(mutex);
            token = nextToken++;
            activated = false;
        }
        struct Post
        {
            UINT message;
            WPARAM kind;
            LPARAM token;
        } post = {identityMessage, request == 'A' ? WPARAM(kSingleInstanceActivate) : WPARAM(kSingleInstancePing), token};
        EnumWindows(
            [](HWND window, LPARAM parameter) -> BOOL {
                const Post& p = *reinterpret_cast<const Post*>(parameter);
                PostMessageW(window, p.message, p.kind, p.token);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&post));
        // Until the window procedure answers, the asking side gives up (it
        // hangs up after its 200 ms), or the bound passes; then the next
        // connection is served.
        std::unique_lock<std::mutex> lock(mutex);
        bool ok = false;
        for (int waited = 0; waited < kServeTimeoutMs && !ok; waited += kServeSliceMs)
        {
            ok = answered.wait_for(lock, std::chrono::milliseconds(kServeSliceMs), [&] { return answeredToken == token; });
            pollfd entry = {connection, POLLRDHUP, 0};
            if (!ok && poll(&entry, 1, 0) > 0)
                return;
        }
        if (ok && (request != 'A' || activated))
            send(connection, &kAnswered, 1, MSG_NOSIGNAL);
    }
};

VelkaStr MakeSingleInstanceName(const VelkaStr& executablePath)
{
    VelkaStr tail = executablePath.size() > kReadableTail ? executablePath.substr(executablePath.size() - kReadableTail) : executablePath;
    for (char& c : tail)
        if (!IsAsciiAlphanumeric(c))
            c = '-';
    char hash[24];
    snprintf(hash, sizeof(hash), "-%016llx", static_cast<unsigned long long>(HashPath(executablePath)));
    return tail + hash;
}

VelkaStr GetSingleInstanceDesktopName()
{
    const char* display = getenv("DISPLAY");
    VelkaStr desktop;
    if (display != nullptr && display[0] != 0)
        desktop = display;
    else
        desktop = "headless" + VelkaStr(std::to_string(getuid()).c_str());
    for (char& c : desktop)
        if (c == '/')
            c = '-';
    return desktop;
}

SingleInstance::SingleInstance(const VelkaStr& executablePath) : m_InstanceName(MakeSingleInstanceName(executablePath))
{
    m_IdentityMessage = RegisterWindowMessageA((m_InstanceName + "IdentityMessage").c_str());
}

SingleInstance::~SingleInstance()
{
    m_Server.reset();
    if (m_LockFile >= 0)
        close(m_LockFile);
}

bool SingleInstance::IsAnotherInstanceRunning()
{
    if (m_IdentityMessage == 0)
        return false;
    if (m_LockFile >= 0)
        return false; // this process holds the lock
    const VelkaStr desktop = GetSingleInstanceDesktopName();
    m_LockPath = RuntimeFolder() + "/" + m_InstanceName + "-SingleInstanceMutex-" + desktop;
    m_SocketName = m_InstanceName + "IdentityMessage-" + desktop + "-" + VelkaStr(std::to_string(getuid()).c_str());

    const int fd = open(m_LockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0)
    {
        m_LockFile = fd;
        auto server = std::make_unique<Server>();
        server->identityMessage = m_IdentityMessage;
        server->listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        server->wake = eventfd(0, EFD_CLOEXEC);
        sockaddr_un address;
        const socklen_t length = AbstractAddress(m_SocketName, address);
        if (server->listener >= 0 && server->wake >= 0 && bind(server->listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            listen(server->listener, 8) == 0)
        {
            Server* raw = server.get();
            server->thread = std::thread([raw] { raw->Run(); });
            m_Server = std::move(server);
        }
        return false;
    }
    // Held by another process, or the file is not ours to open: ask.
    const bool held = fd < 0 ? (errno == EACCES || errno == ELOOP) : errno == EWOULDBLOCK;
    if (fd >= 0)
        close(fd);
    m_OtherFound = held && Ping('P');
    return m_OtherFound;
}

bool SingleInstance::Ping(char request) const
{
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address;
    const socklen_t length = AbstractAddress(m_SocketName, address);
    bool found = false;
    char answer = 0;
    // Only an instance of the same user is believed.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && SameUser(fd) && send(fd, &request, 1, MSG_NOSIGNAL) == 1 &&
        WaitReadable(fd, kAnswerTimeoutMs) && recv(fd, &answer, 1, 0) == 1)
        found = answer == kAnswered;
    close(fd);
    return found;
}

bool SingleInstance::ActivateOtherInstance() { return m_OtherFound && Ping('A'); }

UINT SingleInstance::AnswerIdentityMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_IdentityMessage == 0 || message != m_IdentityMessage)
        return 0;
    bool activated = false;
    if (wParam == kSingleInstanceActivate)
    {
        if (IsIconic(window))
            ShowWindow(window, SW_RESTORE);
        activated = SetForegroundWindow(window) != FALSE;
    }
    if (m_Server != nullptr)
    {
        std::lock_guard<std::mutex> lock(m_Server->mutex);
        m_Server->answeredToken = lParam;
        m_Server->activated = activated;
        m_Server->answered.notify_all();
    }
    return m_IdentityMessage;
}

SingleInstance& GetSingleInstance()
{
    static SingleInstance* instance = new SingleInstance(ProcessImagePath());
    return *instance;
}

void CheckForcedSingleInstance()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || !settings->forceSingleInstance)
        return;
    if (GetSingleInstance().IsAnotherInstanceRunning())
    {
        GetSingleInstance().ActivateOtherInstance();
        winutils::DisplayErrorMessagesAndQuit("Player is already running");
    }
}
