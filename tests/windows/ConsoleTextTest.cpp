// What pellidor-cue's output shows in a console window: the letters of the
// names, not the console's reading of ANSI bytes in its OEM code page. Needs a
// display, where Wine draws the console.

#include "host/console/ConsoleHost.h"

#include <QString>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

QString consoleRow(HANDLE console, SHORT row, int width)
{
    std::wstring text(static_cast<std::size_t>(width), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, text.data(), static_cast<DWORD>(width), COORD{0, row},
                                &read);
    return QString::fromWCharArray(text.data(), static_cast<int>(read)).trimmed();
}

TEST(ConsoleWindow, ShowsTheLettersOfSheetAndNotices)
{
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << GetLastError();
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console, INVALID_HANDLE_VALUE);
    SetStdHandle(STD_OUTPUT_HANDLE, console);
    SetStdHandle(STD_ERROR_HANDLE, console);

    // A sheet arrives as bytes in the ANSI code page, as it is saved.
    const QString sheetLine = QStringLiteral("FILE \"Caf\u00e9 (Disc 1).iso\" BINARY");
    ASSERT_TRUE(
        ConsoleHost::writeStandardOutput((sheetLine + QStringLiteral("\r\n")).toLocal8Bit()));
    // A notice may name what no 8-bit code page holds.
    const QString notice = QStringLiteral("Bad File Name: \u97f3\u697d.wav");
    ConsoleHost::writeStandardError(notice);

    EXPECT_EQ(consoleRow(console, 0, 80).toStdString(), sheetLine.toStdString());
    EXPECT_EQ(consoleRow(console, 1, 80).toStdString(), notice.toStdString());
    CloseHandle(console);
    FreeConsole();
}

} // namespace
