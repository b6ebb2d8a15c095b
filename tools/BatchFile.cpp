/*
 * Builds the bytes of fileren.bat, the script that runs iso2raw.exe on the temporary paths, stops
 * with its exit code when it fails, and then gives the result the chosen output name. For cmd,
 * paths go through cmdQuoted, and oemBytes encodes the whole text in a known OEM code page, with
 * UTF-8 behind a chcp line as the fallback. For sh, paths go through shQuoted and the text is
 * encoded in the local 8-bit encoding. switchText supplies the same switches to both.
 */
#include "tools/BatchFile.h"

#include <algorithm>
#include <optional>

namespace {

// Characters 0x80 to 0xFF of the OEM code pages Western consoles start in.
const char16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// This table follows the same layout as the 437 one: entry i is the character that byte 0x80 + i
// shows in page 850.
const char16_t Cp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557,
    0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB,
    0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9,
    0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// The text in that OEM code page; nothing when the page is not known here or
// lacks one of the characters.
std::optional<QByteArray> oemBytes(const QString& text, int codePage)
{
    // Only 437 and 850 pick a table; any other page, such as 65001, gives nothing, and the caller
    // then writes UTF-8.
    const char16_t* high = codePage == 437 ? Cp437High : codePage == 850 ? Cp850High : nullptr;
    if (!high)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        // Below 0x80 both pages match ASCII, so these code units are copied unchanged; '%' (0x25)
        // stays 0x25.
        if (c.unicode() < 0x80) {
            bytes.append(static_cast<char>(c.unicode()));
            continue;
        }
        // This is a linear search of the 128 entries, and index i becomes byte 0x80 + i, so a
        // match at index 2 gives 0x82. One character missing from the table, a surrogate half
        // included, fails the whole text rather than writing a wrong byte.
        const char16_t* found = std::find(high, high + 128, c.unicode());
        if (found == high + 128)
            return std::nullopt;
        bytes.append(static_cast<char>(0x80 + (found - high)));
    }
    return bytes;
}

// cmd.exe expands %NAME% even between double quotes.
QString cmdQuoted(QString path)
{
    // Doubling makes each % literal inside the batch: 100%.iso becomes "100%%.iso".
    return QLatin1Char('"') + path.replace(QLatin1Char('%'), QLatin1String("%%")) +
           QLatin1Char('"');
}

// Nothing is special between single quotes but the quote itself.
QString shQuoted(QString path)
{
    // Each quote closes the string, adds an escaped quote and reopens it, so it's becomes
    // 'it'\''s'.
    return QLatin1Char('\'') + path.replace(QLatin1Char('\''), QLatin1String("'\\''")) +
           QLatin1Char('\'');
}

} // namespace

// The order is fixed as MODE2, POSTGAP, SCRAMBLE. With no switches the text is empty, so the
// converter line ends in a space before its line end.
QString switchText(const ConversionSwitches& switches)
{
    QString text;
    if (switches.mode2)
        text += QStringLiteral("/MODE2 ");
    if (switches.postgap)
        text += QStringLiteral("/POSTGAP ");
    if (switches.scramble)
        text += QStringLiteral("/SCRAMBLE");
    return text;
}

QByteArray buildBatchFile(const ConversionPaths& paths, const ConversionSwitches& switches,
                          HostFlavour flavour, int oemCodePage)
{
    const QString converter =
        paths.programFolder + separatorOf(flavour) + QStringLiteral("iso2raw.exe");
    QString text;
    if (flavour == HostFlavour::Windows) {
        const QString end = QStringLiteral("\r\n");
        // The converter line holds the converter, the temporary image, the temporary result and
        // then the switches.
        text = cmdQuoted(converter) + QLatin1Char(' ') + cmdQuoted(paths.tempIsoPath) +
               QLatin1Char(' ') + cmdQuoted(paths.tempRawPath) + QLatin1Char(' ') +
               switchText(switches) + end;
        // %errorlevel% is expanded when this line is read, after the converter ran.
        text += QStringLiteral("if errorlevel 1 exit /b %errorlevel%") + end;
        // The delete comes after the errorlevel check, so a failed conversion leaves an existing
        // output in place.
        if (paths.replaceOutput) {
            text += QStringLiteral("if exist ") + cmdQuoted(paths.outputPath) +
                    QStringLiteral(" del ") + cmdQuoted(paths.outputPath) + end;
        }
        // rename takes a bare new name and keeps the file in the folder of tempRawPath.
        text += QStringLiteral("rename ") + cmdQuoted(paths.tempRawPath) + QLatin1Char(' ') +
                cmdQuoted(paths.outputName) + end;
        // The entire text must fit the page, so a single unmapped character sends every line to
        // UTF-8.
        if (const std::optional<QByteArray> oem = oemBytes(text, oemCodePage))
            return *oem;
        // Only UTF-8 names everything. The console is the batch's own, so its
        // code page needs no restoring.
        return QByteArrayLiteral("@chcp 65001 >nul\r\n") + text.toUtf8();
    }
    // A CR would end up inside the last argument.
    const QString end = QStringLiteral("\n");
    text = shQuoted(converter) + QLatin1Char(' ') + shQuoted(paths.tempIsoPath) + QLatin1Char(' ') +
           shQuoted(paths.tempRawPath) + QLatin1Char(' ') + switchText(switches) + end;
    // The status is saved at once because the test command itself replaces $?, and the script
    // exits with the converter's own code.
    text += QStringLiteral("status=$?; [ \"$status\" -eq 0 ] || exit \"$status\"") + end;
    // A bare name would land in the current folder, not beside the result.
    text += QStringLiteral("mv -f -- ") + shQuoted(paths.tempRawPath) + QLatin1Char(' ') +
            shQuoted(paths.outputPath) + end;
    // Paths the local encoding cannot hold lose characters here.
    return text.toLocal8Bit();
}
