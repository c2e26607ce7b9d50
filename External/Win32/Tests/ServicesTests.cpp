// Tests of the layer's smaller services: global blocks and the clipboard,
// text-mode message boxes and system error texts.
#include "External/Win32/Clipboard.h"
#include "External/Win32/Environment.h"
#include "External/Win32/MessageBox.h"
#include "External/Win32/SystemDirectories.h"
#include "TestSupport/ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
// Checks clipboard, message box, error text, environment and Windows directory calls against fixed
// answers. The clipboard tests share a fixture that resets the clipboard before and after a test,
// since contents and open state outlive a test body. A message box runs in a child process with
// standard error redirected, so its text returns as output and its chosen button as the exit
// status. The environment and directory tests change process variables and clean up at their end.
class Win32Clipboard : public ::testing::Test
{
protected:
    void SetUp() override { Win32TestResetClipboard(); }
    void TearDown() override
    {
        // Zero disarms the failure countdown. A test that stopped at a failed ASSERT could
        // otherwise leave it armed for an allocation in a later test.
        Win32TestFailNthGlobalAlloc(0);
        Win32TestResetClipboard();
    }

    // Copies the bytes into a movable block, which has to be locked to get a pointer. The caller
    // owns the result until SetClipboardData accepts it; from then on the clipboard frees it. A
    // failed allocation comes back as null.
    static HGLOBAL Block(const void* bytes, size_t size)
    {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
        if (block)
        {
            memcpy(GlobalLock(block), bytes, size);
            GlobalUnlock(block);
        }
        return block;
    }
};

TEST_F(Win32Clipboard, BlocksOfEachFormatRoundTripWhileOpen)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    // Five units for "copy ", a surrogate pair and the terminator make 8 units, so sizeof gives 16
    // bytes. The terminator must be stored too, because the read below builds its string from a
    // bare pointer.
    const char16_t text[] = u"copy \U0001F600";
    HGLOBAL block = Block(text, sizeof(text));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
    const unsigned char image[] = { 1, 2, 3 };
    // Three bytes go in first and two replace them, so the size read back later tells which block
    // the clipboard kept.
    ASSERT_NE(SetClipboardData(CF_DIB, Block(image, sizeof(image))), nullptr);
    // Replacing a format frees the block it held.
    ASSERT_NE(SetClipboardData(CF_DIB, Block(image, 2)), nullptr);
    ASSERT_TRUE(CloseClipboard());

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    // Storing Unicode text does not make CF_TEXT available: the formats present are the ones that
    // were set.
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    // Asking whether a format is present works on a closed clipboard, but fetching its data needs
    // it open.
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));

    ASSERT_TRUE(OpenClipboard(nullptr));
    // The clipboard still owns the fetched handle, so the test locks and unlocks it but does not
    // free it.
    HGLOBAL held = static_cast<HGLOBAL>(GetClipboardData(CF_UNICODETEXT));
    ASSERT_EQ(GlobalSize(held), sizeof(text));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(held))), text);
    // GlobalUnlock answers FALSE once the lock count reaches zero, so FALSE is the success case
    // after one lock.
    EXPECT_FALSE(GlobalUnlock(held));
    EXPECT_EQ(GlobalSize(static_cast<HGLOBAL>(GetClipboardData(CF_DIB))), 2u);
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    ASSERT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
}

TEST_F(Win32Clipboard, AnotherThreadCannotOpenItWhileItIsOpen)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Both start as TRUE so that the FALSE results can come from nowhere but the other thread's
    // calls.
    BOOL opened = TRUE, emptied = TRUE;
    std::thread other([&] {
        opened = OpenClipboard(nullptr);
        emptied = EmptyClipboard();
    });
    // The join has to come before the checks, as it is what makes reading these plain variables
    // defined.
    other.join();
    EXPECT_FALSE(opened);
    EXPECT_FALSE(emptied);
    ASSERT_TRUE(CloseClipboard());
    // A fresh thread can open the clipboard once the first has closed it, and closes it itself
    // because the open belongs to the opening thread.
    std::thread after([&] {
        opened = OpenClipboard(nullptr);
        CloseClipboard();
    });
    after.join();
    EXPECT_TRUE(opened);
}

TEST_F(Win32Clipboard, GlobalAllocFailsOnRequestAndZeroFills)
{
    // Counting starts here: the first allocation succeeds, the second fails and the third succeeds
    // again, so one request fails one allocation.
    Win32TestFailNthGlobalAlloc(2);
    // GHND combines GMEM_MOVEABLE with GMEM_ZEROINIT, which is what entitles the loop below to
    // expect zeros.
    HGLOBAL first = GlobalAlloc(GHND, 64);
    ASSERT_NE(first, nullptr);
    const unsigned char* bytes = static_cast<const unsigned char*>(GlobalLock(first));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(bytes[i], 0);
    GlobalUnlock(first);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 8), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    HGLOBAL third = GlobalAlloc(GMEM_MOVEABLE, 8);
    EXPECT_NE(third, nullptr);
    GlobalFree(first);
    GlobalFree(third);
}

// What a message box writes to standard error, from a child process.
ChildProcessResult RunMessageBox(std::function<int()> body)
{
    return RunInChildProcess([body](int output) {
        // The redirect must come before the body runs, or the box would write to the inherited
        // standard error and the captured output would stay empty.
        dup2(output, STDERR_FILENO);
        // The answer becomes the child's exit status. Button identifiers are small enough to fit
        // the eight bits a status keeps.
        int answer = body();
        return answer;
    });
}

TEST(Win32MessageBox, WritesCaptionTextAndDetailsAndAnswersTheDefault)
{
    ChildProcessResult plain =
        RunMessageBox([] { return MessageBoxW(nullptr, u"Failed to load \u00e9", u"Fatal error", MB_OK | MB_ICONERROR); });
    EXPECT_EQ(plain.exitStatus, IDOK);
    EXPECT_EQ(plain.output, "Fatal error: Failed to load \u00e9\n");

    ChildProcessResult details =
        RunMessageBox([] { return Win32MessageBoxWithDetailsW(nullptr, u"Data folder not found", u"Error", u"one\r\ntwo", MB_OK); });
    // The details keep their own line ends, here a carriage return and line feed, and a newline is
    // added after them.
    EXPECT_EQ(details.output, "Error: Data folder not found\nDetails:\none\r\ntwo\n");

    struct Case
    {
        UINT type;
        int answer;
    };
    // The default flag picks a button by position, not by meaning: button 2 of Yes/No is No, and
    // button 3 of Yes/No/Cancel is Cancel. Without a flag the first button answers.
    const Case cases[] = {
        { MB_YESNO, IDYES },
        { MB_YESNO | MB_DEFBUTTON2, IDNO },
        { MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL },
        { MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE },
        { MB_RETRYCANCEL, IDRETRY },
        { MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL },
    };
    for (const Case& c : cases)
    {
        ChildProcessResult r = RunMessageBox([&c] { return MessageBoxA(nullptr, "Attach a debugger?", "Debug", c.type); });
        EXPECT_EQ(r.exitStatus, c.answer) << c.type;
        EXPECT_EQ(r.output, "Debug: Attach a debugger?\n");
    }

    ChildProcessResult silent = RunMessageBox([] {
        // Switched off inside the child, so dialogs stay enabled for the tests that follow in this
        // process.
        Win32SetDialogsEnabled(false);
        return MessageBoxA(nullptr, "crash", "Error", MB_YESNO | MB_DEFBUTTON2);
    });
    // A silenced box still answers its default button; the caller cannot tell the difference.
    EXPECT_EQ(silent.exitStatus, IDNO);
    EXPECT_EQ(silent.output, "");
}

TEST(Win32ErrorText, SystemTextsComeFromTheErrnoTable)
{
    char buffer[256];
    DWORD n =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, EACCES, 0, buffer, sizeof(buffer), nullptr);
    // The returned length leaves out the terminator, so it can be used directly as the string's
    // length.
    EXPECT_EQ(std::string(buffer, n), strerror(EACCES));
    char small[5];
    // A short buffer cuts the text instead of failing: five bytes hold four characters and the
    // terminator.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ENOENT, 0, small, sizeof(small), nullptr), 4u);
    EXPECT_EQ(std::string(small), std::string(strerror(ENOENT)).substr(0, 4));
    // A number with no errno text yields length 0, and the reason is left in GetLastError.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 123456, 0, buffer, sizeof(buffer), nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
    // With no source flag there is nowhere to take the text from, which is refused as a bad
    // parameter.
    EXPECT_EQ(FormatMessageA(0, nullptr, EACCES, 0, buffer, sizeof(buffer), nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
} // namespace

TEST(Win32Environment, ExpandsSetVariablesAndKeepsTheRestAsWritten)
{
    setenv("VELKA_EXPAND_A", "alpha", 1);
    setenv("VELKA_EXPAND_EMPTY", "", 1);
    // Removed explicitly, so a value inherited from the calling shell cannot change the expected
    // results.
    unsetenv("VELKA_EXPAND_UNSET");
    // An unknown name is kept with its opening percent sign, and its closing one is tried again as
    // an opener. In "%VELKA_EXPAND_UNSET%VELKA_EXPAND_A%" the middle sign therefore starts
    // VELKA_EXPAND_A and gives "alpha". Names match by exact case, and a variable set to empty
    // expands to nothing.
    const struct
    {
        const char* source;
        const char* expanded;
    } cases[] = {
        { "plain", "plain" },
        { "%VELKA_EXPAND_A%", "alpha" },
        { "x%VELKA_EXPAND_A%y%VELKA_EXPAND_A%", "xalphayalpha" },
        { "%VELKA_EXPAND_EMPTY%|", "|" },
        { "%VELKA_EXPAND_UNSET%", "%VELKA_EXPAND_UNSET%" },
        { "%VELKA_EXPAND_UNSET%VELKA_EXPAND_A%", "%VELKA_EXPAND_UNSETalpha" },
        { "100%", "100%" },
        { "%%", "%%" },
        { "%velka_expand_a%", "%velka_expand_a%" },
        { "", "" },
    };
    for (const auto& c : cases)
    {
        char buffer[64];
        // The filler contains no zero byte, so the string comparison depends on the call writing
        // its own terminator.
        memset(buffer, '#', sizeof(buffer));
        const DWORD needed = ExpandEnvironmentStringsA(c.source, buffer, sizeof(buffer));
        // The count includes the terminator: 6 for "plain" and 1 for an empty source.
        EXPECT_EQ(needed, strlen(c.expanded) + 1) << c.source;
        EXPECT_STREQ(buffer, c.expanded) << c.source;
    }
    // Too small: the size is answered and nothing is written.
    char small[4] = { '#', '#', '#', '#' };
    EXPECT_EQ(ExpandEnvironmentStringsA("%VELKA_EXPAND_A%", small, sizeof(small)), 6u);
    EXPECT_EQ(small[0], '#');
    EXPECT_EQ(ExpandEnvironmentStringsA(nullptr, small, sizeof(small)), 0u);
    unsetenv("VELKA_EXPAND_A");
    unsetenv("VELKA_EXPAND_EMPTY");
}

// The Windows directory: the chosen folder when one is set, else our own
// folder whose Fonts entry leads to Debian's shared fonts.
TEST(Win32WindowsDirectory, AnswersTheChosenFolderOrOneWithTheSystemFonts)
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char base[] = "/tmp/velka-windows-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    const std::string chosen = std::string(base) + "/W\xc3\xa9";
    ASSERT_EQ(setenv("VELKA_WINDOWS_DIRECTORY", chosen.c_str(), 1), 0);
    char16_t buffer[260];
    const UINT length = GetWindowsDirectoryW(buffer, 260);
    ASSERT_EQ(length, chosen.size() - 1); // "é" is one UTF-16 unit
    EXPECT_EQ(buffer[length], u'\0');
    EXPECT_EQ(buffer[length - 1], u'\u00e9');
    char16_t small[4];
    EXPECT_EQ(GetWindowsDirectoryW(small, 4), length + 1); // too small: the size it needs
    ASSERT_EQ(unsetenv("VELKA_WINDOWS_DIRECTORY"), 0);

    const char* savedData = std::getenv("XDG_DATA_HOME");
    // Copied now because a later setenv may invalidate the pointer getenv returned. Afterwards the
    // pointer serves just to tell unset from empty.
    const std::string saved = savedData != nullptr ? savedData : "";
    // Moves the default folder below the temporary one, so the user's real data folder is left
    // alone.
    ASSERT_EQ(setenv("XDG_DATA_HOME", (std::string(base) + "/data").c_str(), 1), 0);
    const UINT defaultLength = GetWindowsDirectoryW(buffer, 260);
    ASSERT_GT(defaultLength, 0u);
    std::string folder;
    // Narrowing a unit to a char is enough here because this path is plain ASCII.
    for (UINT i = 0; i < defaultLength; ++i)
        folder.push_back(char(buffer[i]));
    EXPECT_EQ(folder, std::string(base) + "/data/velka-windows");
    // readlink adds no terminator; the zeroed array and the size less one guarantee it.
    char target[256] = {};
    ASSERT_GT(readlink((folder + "/Fonts").c_str(), target, sizeof(target) - 1), 0);
    EXPECT_STREQ(target, "/usr/share/fonts");
    if (savedData != nullptr)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    std::error_code error;
    // Removes the Fonts link itself without following it, so the shared font folder is untouched.
    std::filesystem::remove_all(base, error);
    EXPECT_FALSE(error);
}
