// The dialog model without a display: templates, control messages, modal
// dialogs answered by the answer source, keyboard navigation, and the BMP
// reader of banner pictures.
#include "External/Win32/Dialog.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "TestSupport/NamedPipeWatchdog.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Filled by RecordingDialogProc and shared by the tests of the fixture, which empties it before
// each one. A test that counts messages clears it again just before the action it counts.
std::vector<std::pair<UINT, WPARAM>> s_DialogLog;

// Logs first and ends the dialog afterwards, so the command that closes it is in the log too. The
// results 11 and 22 differ from IDOK (1) and IDCANCEL (2), which shows that a modal call returned
// the value given to EndDialog and not the button's id.
INT_PTR RecordingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG || message == WM_COMMAND || message == WM_NOTIFY)
        s_DialogLog.push_back({ message, wParam });
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
        EndDialog(dialog, LOWORD(wParam) == IDOK ? 11 : 22);
    // Other messages, WM_CLOSE among them, answer FALSE and so fall to the dialog's default
    // handling. The close box test depends on that: the default has to turn WM_CLOSE into the
    // IDCANCEL command seen above.
    return message == WM_INITDIALOG || message == WM_COMMAND ? TRUE : FALSE;
}

constexpr WORD kTestDialog = 500;

// Sizes and places are in dialog units, not pixels. The tests find the controls by their ids, and
// the keyboard test also depends on the order of the items, because TAB walks them in that order:
// moving a row changes which control its keys reach.
void RegisterTestDialog()
{
    Win32DialogTemplate t;
    t.caption = "Test";
    t.cx = 200;
    t.cy = 100;
    t.items = {
        { Win32ControlKind::kButton, IDOK, "OK", 10, 80, 50, 14, BS_DEFPUSHBUTTON },
        { Win32ControlKind::kButton, IDCANCEL, "Cancel", 70, 80, 50, 14, 0 },
        { Win32ControlKind::kCheckBox, 10, "Check", 10, 10, 60, 10, BS_AUTOCHECKBOX },
        { Win32ControlKind::kComboBox, 11, "", 10, 25, 60, 12, CBS_DROPDOWNLIST },
        { Win32ControlKind::kListView, 12, "", 80, 10, 110, 60, LVS_REPORT },
        { Win32ControlKind::kTabControl, 13, "", 10, 40, 60, 30, 0 },
        { Win32ControlKind::kStatic, 14, "Label", 10, 72, 60, 8, 0 },
    };
    Win32RegisterDialogTemplate(kTestDialog, t);
}

class Win32DialogModel : public testing::Test
{
protected:
    void SetUp() override
    {
        s_DialogLog.clear();
        RegisterTestDialog();
    }
    // The answer source outlives a test unless it is removed, and the tests install lambdas that
    // capture their locals by reference. Left in place, it would be called by the next modal
    // dialog with references to dead variables.
    void TearDown() override { Win32SetDialogAnswerSource(nullptr); }
};

TEST_F(Win32DialogModel, TemplateSizesAreDialogUnitsOfTheShellFont)
{
    // Across, 4 units are 6 pixels; down, 8 units are 13, both rounded to nearest with halves
    // going up. So 309 gives 463.5, hence 464, across and 502.125, hence 502, down; 4 units down
    // give 6.5, hence 7.
    const struct
    {
        int units;
        int x;
        int y;
    } cases[] = { { 0, 0, 0 }, { 4, 6, 7 }, { 8, 12, 13 }, { 309, 464, 502 }, { 250, 375, 406 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Win32DialogUnitsToPixelsX(c.units), c.x) << c.units;
        EXPECT_EQ(Win32DialogUnitsToPixelsY(c.units), c.y) << c.units;
    }
    HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTestDialog), nullptr, &RecordingDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    RECT rect = {};
    GetWindowRect(dialog, &rect);
    // The template's 200 by 100 units: 200 * 6 / 4 = 300, and 100 * 13 / 8 = 162.5, rounded up to
    // 163.
    EXPECT_EQ(rect.right - rect.left, 300);
    EXPECT_EQ(rect.bottom - rect.top, 163);
    HWND button = GetDlgItem(dialog, IDOK);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(GetDlgCtrlID(button), IDOK);
    GetWindowRect(button, &rect);
    // The button's 10 and 80 units become 15 and 130 pixels, with nothing added for a frame or a
    // caption.
    EXPECT_EQ(rect.left, 15);
    EXPECT_EQ(rect.top, 130);
    EXPECT_EQ(GetDlgItem(dialog, 999), nullptr);
    // A modeless dialog is shown only when its template says so.
    EXPECT_FALSE(IsWindowVisible(dialog));
    ASSERT_FALSE(s_DialogLog.empty());
    EXPECT_EQ(s_DialogLog.front().first, UINT(WM_INITDIALOG));
    DestroyWindow(dialog);
    // The handle is dead by now; a lookup through it has to answer null. The next line asks for
    // template 501, which the fixture does not register.
    EXPECT_EQ(GetDlgItem(dialog, IDOK), nullptr);
    EXPECT_EQ(CreateDialogParamA(nullptr, MAKEINTRESOURCEA(501), nullptr, &RecordingDialogProc, 0), nullptr);
}

TEST_F(Win32DialogModel, ControlMessages)
{
    HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTestDialog), nullptr, &RecordingDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    // Check box.
    EXPECT_EQ(SendDlgItemMessageA(dialog, 10, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SendDlgItemMessageA(dialog, 10, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 10, BM_GETCHECK, 0, 0), BST_CHECKED);
    // Drops what opening the dialog and setting the check left in the log, so that the single
    // entry expected below is the click's.
    s_DialogLog.clear();
    // A click on an automatic check box flips its state by itself, here from checked to unchecked,
    // and then reports to the dialog with the control's id in the low word and BN_CLICKED in the
    // high word.
    SendDlgItemMessageA(dialog, 10, BM_CLICK, 0, 0);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 10, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    ASSERT_EQ(s_DialogLog.size(), 1u);
    EXPECT_EQ(s_DialogLog[0].second, MAKEWPARAM(10, BN_CLICKED));
    // Combo box.
    EXPECT_EQ(SendDlgItemMessageA(dialog, 11, CB_GETCURSEL, 0, 0), CB_ERR);
    // The answer is the index of the new entry, so the two strings get 0 and 1. Adding them
    // selects neither.
    EXPECT_EQ(SendDlgItemMessageA(dialog, 11, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("first")), 0);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 11, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("second")), 1);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 11, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 11, CB_GETCURSEL, 0, 0), 1);
    // An index past the end fails and also clears the selection, so the next query answers CB_ERR
    // and not the earlier 1.
    EXPECT_EQ(SendDlgItemMessageA(dialog, 11, CB_SETCURSEL, 5, 0), CB_ERR);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 11, CB_GETCURSEL, 0, 0), CB_ERR);
    char text[16] = {};
    // Reading an entry needs no selection. The answer is the length without the terminator, 5 for
    // "first".
    EXPECT_EQ(SendDlgItemMessageA(dialog, 11, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text)), 5);
    EXPECT_STREQ(text, "first");
    // List view: columns, rows, cells, the hit test.
    const char* titles[] = { "A", "B", "C" };
    for (int i = 0; i < 3; ++i)
    {
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = 50;
        column.pszText = const_cast<char*>(titles[i]);
        EXPECT_EQ(SendDlgItemMessageA(dialog, 12, LVM_INSERTCOLUMNA, WPARAM(i), reinterpret_cast<LPARAM>(&column)), i);
    }
    // The answer is the style before the change, still 0 here. A mask of 0 in wParam replaces the
    // whole style instead of chosen bits.
    EXPECT_EQ(SendDlgItemMessageA(dialog, 12, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_BORDERSELECT), 0);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 12, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), LVS_EX_FULLROWSELECT | LVS_EX_BORDERSELECT);
    // The rows come from the count alone: no item is inserted, yet the cells of rows 0 and 1 can
    // be written from here on.
    SendDlgItemMessageA(dialog, 12, LVM_SETITEMCOUNT, 2, 0);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 12, LVM_GETITEMCOUNT, 0, 0), 2);
    LVITEMA item = {};
    item.iSubItem = 2;
    item.pszText = const_cast<char*>("cell");
    // wParam names the row and iSubItem the column, so this fills the third cell of the second
    // row. Row 2 on the next line lies just past the count of 2 and is refused.
    EXPECT_TRUE(SendDlgItemMessageA(dialog, 12, LVM_SETITEMTEXTA, 1, reinterpret_cast<LPARAM>(&item)));
    EXPECT_FALSE(SendDlgItemMessageA(dialog, 12, LVM_SETITEMTEXTA, 2, reinterpret_cast<LPARAM>(&item)));
    char cell[16] = {};
    item.pszText = cell;
    // The limit counts the terminator: 3 leaves room for two characters, so "cell" comes back as
    // "ce" with the length 2. iSubItem is still 2 from the write above.
    item.cchTextMax = 3;
    EXPECT_EQ(SendDlgItemMessageA(dialog, 12, LVM_GETITEMTEXTA, 1, reinterpret_cast<LPARAM>(&item)), 2);
    EXPECT_STREQ(cell, "ce");
    // With columns 50 pixels wide, x = 10, 60 and 110 fall in columns 0, 1 and 2, and 160 lies
    // past the last one at 150. y = 5 is above the first row, 20 and 40 hit rows 0 and 1, and 60
    // is below the last row. A miss sets both the item and the subitem to -1.
    const struct
    {
        int x, y, item, subItem;
    } hits[] = { { 10, 5, -1, -1 }, { 10, 20, 0, 0 }, { 60, 20, 0, 1 }, { 110, 40, 1, 2 }, { 160, 40, -1, -1 }, { 10, 60, -1, -1 } };
    for (const auto& h : hits)
    {
        LVHITTESTINFO info = {};
        info.pt = { h.x, h.y };
        SendDlgItemMessageA(dialog, 12, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(info.iItem, h.item) << h.x << "," << h.y;
        EXPECT_EQ(info.iSubItem, h.subItem) << h.x << "," << h.y;
    }
    // Tab control: items, selection, item rectangles sized by their text.
    TCITEMA tab = {};
    tab.mask = TCIF_TEXT;
    tab.pszText = const_cast<char*>("Graphics");
    EXPECT_EQ(SendDlgItemMessageA(dialog, 13, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&tab)), 0);
    tab.pszText = const_cast<char*>("Input");
    EXPECT_EQ(SendDlgItemMessageA(dialog, 13, TCM_INSERTITEMA, 1, reinterpret_cast<LPARAM>(&tab)), 1);
    // The first tab is selected as soon as it is inserted, without a TCM_SETCURSEL.
    EXPECT_EQ(SendDlgItemMessageA(dialog, 13, TCM_GETCURSEL, 0, 0), 0);
    // Answers the selection before the change, hence 0 and not 1. An index without a tab, such as
    // 7 below, answers -1.
    EXPECT_EQ(SendDlgItemMessageA(dialog, 13, TCM_SETCURSEL, 1, 0), 0);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 13, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 13, TCM_SETCURSEL, 7, 0), -1);
    RECT first = {};
    RECT second = {};
    SendDlgItemMessageA(dialog, 13, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    SendDlgItemMessageA(dialog, 13, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    // Both widths fit 6 pixels a character plus 12: "Graphics" gives 8 * 6 + 12 = 60 and "Input"
    // gives 5 * 6 + 12 = 42. The second tab starts where the first ends, without a gap.
    EXPECT_EQ(first.right - first.left, 60);
    EXPECT_EQ(first.bottom - first.top, 20);
    EXPECT_EQ(second.left, first.right);
    EXPECT_EQ(second.right - second.left, 42);
    // Enabling answers the previous state.
    HWND check = GetDlgItem(dialog, 10);
    EXPECT_FALSE(EnableWindow(check, FALSE));
    EXPECT_FALSE(IsWindowEnabled(check));
    EXPECT_TRUE(EnableWindow(check, TRUE));
    EXPECT_TRUE(IsWindowEnabled(check));
    // Written through the narrow call and read back through the wide one, so the text has to be
    // converted on the way.
    EXPECT_TRUE(SetDlgItemTextA(dialog, 14, "Changed"));
    WCHAR label[16] = {};
    GetWindowTextW(GetDlgItem(dialog, 14), label, 16);
    EXPECT_EQ(std::u16string(label), u"Changed");
    DestroyWindow(dialog);
}

TEST_F(Win32DialogModel, ModalDialogTakesTheAnswerSourceOrTheDefaultButton)
{
    // No source: the default button ends it.
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kTestDialog), nullptr, &RecordingDialogProc, 0), 11);
    HWND seen = nullptr;
    bool visible = false;
    // The source runs while the modal call is still inside DialogBoxParamW. Visibility has to be
    // noted there, because the window is gone once the call returns; the handle is kept only to
    // show that.
    Win32SetDialogAnswerSource([&](HWND dialog) {
        seen = dialog;
        visible = IsWindowVisible(dialog) != FALSE;
        SendDlgItemMessageA(dialog, IDCANCEL, BM_CLICK, 0, 0);
    });
    // The click on Cancel reaches RecordingDialogProc as a command, which ends the dialog with 22.
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kTestDialog), nullptr, &RecordingDialogProc, 0), 22);
    EXPECT_TRUE(visible);
    EXPECT_FALSE(IsWindow(seen));
    // The close box is Cancel; an unknown template answers -1.
    Win32SetDialogAnswerSource([](HWND dialog) { SendMessageW(dialog, WM_CLOSE, 0, 0); });
    // The same 22 as for a click on Cancel, since the close message ends up as the IDCANCEL
    // command.
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kTestDialog), nullptr, &RecordingDialogProc, 0), 22);
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(777), nullptr, &RecordingDialogProc, 0), -1);
}

TEST_F(Win32DialogModel, KeyboardNavigation)
{
    std::vector<std::pair<UINT, WPARAM>> afterKeys;
    // Every DialogBoxParamW builds a new dialog, so the combo box is empty at this point and has
    // to be filled here, before the keys are sent.
    Win32SetDialogAnswerSource([&](HWND dialog) {
        SendDlgItemMessageA(dialog, 11, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"));
        SendDlgItemMessageA(dialog, 11, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("b"));
        // Starting at the first of two entries gives the first VK_DOWN somewhere to go and leaves
        // the second one at the end.
        SendDlgItemMessageA(dialog, 11, CB_SETCURSEL, 0, 0);
        // Passes a key press to the dialog the way a message loop would, and requires that the
        // dialog takes it.
        auto key = [&](UINT virtualKey) {
            MSG message = { dialog, WM_KEYDOWN, virtualKey, 1, 0, {} };
            EXPECT_TRUE(IsDialogMessageW(dialog, &message));
        };
        // Focus order: OK, Cancel, check box, combo, list, tab (creation order).
        key(VK_TAB);
        // The focus starts on OK, so the first TAB reaches Cancel and this one the check box.
        key(VK_TAB);
        key(VK_SPACE); // the check box
        EXPECT_EQ(SendDlgItemMessageA(dialog, 10, BM_GETCHECK, 0, 0), BST_CHECKED);
        key(VK_TAB);
        key(VK_DOWN); // the combo
        EXPECT_EQ(SendDlgItemMessageA(dialog, 11, CB_GETCURSEL, 0, 0), 1);
        // The selection already stands on the last entry. It stays at 1 and neither wraps to 0 nor
        // becomes empty.
        key(VK_DOWN);
        EXPECT_EQ(SendDlgItemMessageA(dialog, 11, CB_GETCURSEL, 0, 0), 1);
        // A message of another window is not the dialog's.
        MSG other = { nullptr, WM_KEYDOWN, VK_ESCAPE, 1, 0, {} };
        // The key is Escape on purpose: if the dialog took it, the run would end with Cancel's 22
        // and not with the 11 expected below.
        EXPECT_FALSE(IsDialogMessageW(dialog, &other));
        key(VK_RETURN); // no push button focused: the default one
    });
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kTestDialog), nullptr, &RecordingDialogProc, 0), 11);
    Win32SetDialogAnswerSource([&](HWND dialog) {
        // Escape acts as Cancel wherever the focus is; no control was given the focus first, and
        // the answer is 22.
        MSG message = { dialog, WM_KEYDOWN, VK_ESCAPE, 1, 0, {} };
        IsDialogMessageW(dialog, &message);
    });
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kTestDialog), nullptr, &RecordingDialogProc, 0), 22);
}

// A BMP file of the given size and depth, pixel (x, y) = (x * 10, y * 20, 7).
std::vector<uint8_t> MakeBmp(int width, int height, int bits, bool topDown)
{
    // Rows in a BMP are padded to a multiple of 4 bytes. Three pixels of 24 bits take 9 bytes and
    // become 12; at 32 bits they take 12 and need no padding.
    const int stride = (width * bits / 8 + 3) & ~3;
    std::vector<uint8_t> bytes(54 + size_t(stride) * size_t(height), 0);
    // Writes the bytes lowest first, as the format wants, whatever the byte order of the machine.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, uint32_t(bytes.size()));
    // The pixels start after the 14 bytes of the file header and the 40 of the info header.
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    // A negative height marks rows stored from the top down; a positive one means the bottom row
    // comes first.
    put32(22, uint32_t(topDown ? -height : height));
    bytes[26] = 1;
    bytes[28] = uint8_t(bits);
    for (int y = 0; y < height; ++y)
    {
        // With two rows stored bottom up, the picture's row 0 lands in file row 1.
        const int fileRow = topDown ? y : height - 1 - y;
        for (int x = 0; x < width; ++x)
        {
            // A pixel is stored as blue, green, red. At 32 bits the fourth byte keeps the 0 it was
            // filled with, so the opaque alpha that the test expects has to come from the reader.
            uint8_t* p = &bytes[54 + size_t(fileRow) * size_t(stride) + size_t(x) * size_t(bits / 8)];
            p[0] = 7;
            p[1] = uint8_t(y * 20);
            p[2] = uint8_t(x * 10);
        }
    }
    return bytes;
}

TEST(Win32Bitmap, ReadsBmpFilesOfBothDepthsAndRowOrders)
{
    const struct
    {
        int bits;
        bool topDown;
    } cases[] = { { 24, false }, { 24, true }, { 32, false }, { 32, true } };
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> bytes = MakeBmp(3, 2, c.bits, c.topDown);
        HBITMAP bitmap = Win32CreateBitmapFromBmp(bytes.data(), bytes.size());
        ASSERT_NE(bitmap, nullptr) << c.bits << " " << c.topDown;
        BITMAP info = {};
        EXPECT_EQ(GetObjectW(bitmap, sizeof(info), &info), int(sizeof(info)));
        EXPECT_EQ(info.bmWidth, 3);
        EXPECT_EQ(info.bmHeight, 2);
        int width = 0;
        int height = 0;
        // The pixels come as 0xAARRGGBB from the top row down, whichever order the file had. Pixel
        // (2, 1) has red 20 and green 20, so it reads 0xFF141407.
        const uint32_t* pixels = Win32BitmapPixels(bitmap, &width, &height);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(pixels[y * 3 + x], 0xFF000000u | uint32_t(x * 10) << 16 | uint32_t(y * 20) << 8 | 7u)
                    << c.bits << " " << c.topDown << " " << x << "," << y;
        EXPECT_TRUE(DeleteObject(bitmap));
    }
}

TEST(Win32Bitmap, RefusesFilesWhoseHeadersPassTheirEnd)
{
    // Four pixels of 24 bits fill a row of 12 bytes exactly, so the whole file is 54 + 48 = 102
    // bytes. Each case below damages a fresh copy in one place only.
    const std::vector<uint8_t> good = MakeBmp(4, 4, 24, false);
    struct Damage
    {
        const char* what;
        size_t offset;
        uint32_t value;
        size_t cutTo;
    };
    // The large values aim at the arithmetic: a width of 0x7FFFFFFF overflows 32 bits once
    // multiplied by the bytes of a pixel, and INT_MIN has no positive counterpart when the sign of
    // the height is dropped. 0x4D41 stores the letters "AM" in place of "BM".
    const Damage cases[] = {
        { "cut pixels", 0, 0, good.size() - 1 },
        { "cut header", 0, 0, 40 },
        { "pixel offset past the end", 10, uint32_t(good.size()), 0 },
        { "pixel offset inside the header", 10, 20, 0 },
        { "info header larger than the file", 14, 0x7FFFFFFF, 0 },
        { "small info header", 14, 12, 0 },
        { "huge width", 18, 0x7FFFFFFF, 0 },
        { "zero height", 22, 0, 0 },
        { "height of INT_MIN", 22, 0x80000000u, 0 },
        { "8 bits", 28, 8, 0 },
        { "compressed", 30, 1, 0 },
        { "no signature", 0, 0x4D41, 0 },
    };
    for (const Damage& d : cases)
    {
        std::vector<uint8_t> bytes = good;
        // A cutTo other than 0 only shortens the file; offset and value are not used then.
        // Otherwise the value is written lowest byte first over the field's width: one byte for
        // the depth at 28, two for the signature at 0, four elsewhere.
        if (d.cutTo != 0)
            bytes.resize(d.cutTo);
        else if (d.offset == 28)
            bytes[28] = uint8_t(d.value);
        else
            for (int i = 0; i < (d.offset == 0 ? 2 : 4); ++i)
                bytes[d.offset + size_t(i)] = uint8_t(d.value >> (8 * i));
        EXPECT_EQ(Win32CreateBitmapFromBmp(bytes.data(), bytes.size()), nullptr) << d.what;
    }
    EXPECT_EQ(LoadImageW(nullptr, u"/nonexistent/ScreenSelector.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
}

// The banner lies in the data folder, where anything may stand in its place:
// only a regular file (a link to one too) is read, and a named pipe without
// a writer is refused at once instead of holding the selector for ever.
TEST(Win32Bitmap, LoadsOnlyARegularFileFromThePath)
{
    TemporaryFolder folder("velka-banner");
    ASSERT_TRUE(folder.IsValid());
    const std::vector<uint8_t> good = MakeBmp(4, 3, 24, false);
    const std::string goodPath = folder.PathOf("good.bmp");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // cases below link to it.
    std::ofstream(goodPath, std::ios::binary).write(reinterpret_cast<const char*>(good.data()), std::streamsize(good.size()));
    const struct
    {
        const char* what;
        // Puts the case's entry at the given path and tells whether that worked. The first case
        // uses a hard link, which makes the path itself a regular file, while the second has to be
        // followed to reach one.
        std::function<bool(const std::string&)> plant;
        bool loads;
    } cases[] = {
        { "regular file", [&](const std::string& p) { return link(goodPath.c_str(), p.c_str()) == 0; }, true },
        { "link to a regular file", [&](const std::string& p) { return symlink(goodPath.c_str(), p.c_str()) == 0; }, true },
        { "named pipe", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, false },
        { "folder", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }, false },
        { "empty file", [](const std::string& p) { return std::ofstream(p).good(); }, false },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new name for each case, because link, symlink, mkfifo and mkdir fail on a path that
        // exists.
        const std::string path = folder.PathOf("ScreenSelector" + std::to_string(n++) + ".bmp");
        ASSERT_TRUE(c.plant(path));
        // Widening byte by byte is right for ASCII paths only.
        const std::u16string wide(path.begin(), path.end());
        // Set up before the load, since a reader stuck on the pipe would not return to let the
        // test report it. Finish then tells whether the reader had to be released.
        NamedPipeWatchdog watchdog(path);
        HBITMAP bitmap = reinterpret_cast<HBITMAP>(LoadImageW(nullptr, wide.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
        EXPECT_FALSE(watchdog.Finish()) << "the reader waited on the pipe";
        EXPECT_EQ(bitmap != nullptr, c.loads);
        // A refused file has no bitmap to measure or delete.
        if (bitmap == nullptr)
            continue;
        int width = 0;
        int height = 0;
        ASSERT_NE(Win32BitmapPixels(bitmap, &width, &height), nullptr);
        EXPECT_EQ(width, 4);
        EXPECT_EQ(height, 3);
        EXPECT_TRUE(DeleteObject(bitmap));
    }
}
} // namespace

namespace
{
LRESULT KeyStateTestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(Win32KeyState, HeadlessModifiersFollowTheKeysTheQueueDelivered)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &KeyStateTestProc;
    windowClass.lpszClassName = u"VelkaKeyStateTest";
    ASSERT_NE(RegisterClassExW(&windowClass), 0);
    HWND window = CreateWindowExW(0, u"VelkaKeyStateTest", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Each row holds the state after its own step, with the earlier keys still held: after Shift
    // and Control go down both read as down, and releasing Shift leaves Control alone.
    const struct
    {
        UINT key;
        bool down;
        SHORT shift, control, alt;
    } steps[] = {
        { VK_SHIFT, true, SHORT(0x8000), 0, 0 },    { VK_CONTROL, true, SHORT(0x8000), SHORT(0x8000), 0 },
        { VK_SHIFT, false, 0, SHORT(0x8000), 0 },   { VK_MENU, true, 0, SHORT(0x8000), SHORT(0x8000) },
        { VK_CONTROL, false, 0, 0, SHORT(0x8000) }, { VK_MENU, false, 0, 0, 0 },
    };
    for (const auto& step : steps)
    {
        Win32HeadlessKey(window, step.key, step.down, false);
        MSG message;
        // Taking the messages out is what moves the key state on, so the queue is emptied before
        // GetKeyState is asked. Nothing needs to be dispatched for that.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
        // The mask keeps the bit for "down" and drops the toggle bit: a held key that is also
        // toggled, 0x8001, still compares equal to 0x8000.
        EXPECT_EQ(GetKeyState(VK_SHIFT) & SHORT(0x8000), step.shift) << step.key << " " << step.down;
        EXPECT_EQ(GetKeyState(VK_CONTROL) & SHORT(0x8000), step.control) << step.key << " " << step.down;
        EXPECT_EQ(GetKeyState(VK_MENU) & SHORT(0x8000), step.alt) << step.key << " " << step.down;
    }
    // Neither -1 nor 1000 is a virtual key code; they have to answer 0 instead of reading outside
    // the key table.
    EXPECT_EQ(GetKeyState(-1), 0);
    EXPECT_EQ(GetKeyState(1000), 0);
    // The window goes first, because a class cannot be unregistered while one of its windows
    // exists.
    DestroyWindow(window);
    UnregisterClassW(u"VelkaKeyStateTest", nullptr);
}
} // namespace
