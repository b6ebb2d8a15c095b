#include "tools/BatchFile.h"

#include <utility>

namespace {

// cmd.exe expands %NAME% even between double quotes.
QString cmdQuoted(QString path)
{
    return QLatin1Char('"') + path.replace(QLatin1Char('%'), QLatin1String("%%")) +
           QLatin1Char('"');
}

// Nothing is special between single quotes but the quote itself.
QString shQuoted(QString path)
{
    return QLatin1Char('\'') + path.replace(QLatin1Char('\''), QLatin1String("'\\''")) +
           QLatin1Char('\'');
}

} // namespace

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
                          HostFlavour flavour)
{
    const QString converter =
        paths.programFolder + separatorOf(flavour) + QStringLiteral("iso2raw.exe");
    QString text;
    if (flavour == HostFlavour::Windows) {
        const QString end = QStringLiteral("\r\n");
        text = cmdQuoted(converter) + QLatin1Char(' ') + cmdQuoted(paths.tempIsoPath) +
               QLatin1Char(' ') + cmdQuoted(paths.tempRawPath) + QLatin1Char(' ') +
               switchText(switches) + end;
        // %errorlevel% is expanded when this line is read, after the converter ran.
        text += QStringLiteral("if errorlevel 1 exit /b %errorlevel%") + end;
        if (paths.replaceOutput) {
            text += QStringLiteral("if exist ") + cmdQuoted(paths.outputPath) +
                    QStringLiteral(" del ") + cmdQuoted(paths.outputPath) + end;
        }
        text += QStringLiteral("rename ") + cmdQuoted(paths.tempRawPath) + QLatin1Char(' ') +
                cmdQuoted(paths.outputName) + end;
        bool ascii = true;
        for (const QChar c : std::as_const(text))
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            return text.toLatin1();
        // The console is the batch's own, so its code page needs no restoring.
        return QByteArrayLiteral("@chcp 65001 >nul\r\n") + text.toUtf8();
    }
    // A CR would end up inside the last argument.
    const QString end = QStringLiteral("\n");
    text = shQuoted(converter) + QLatin1Char(' ') + shQuoted(paths.tempIsoPath) + QLatin1Char(' ') +
           shQuoted(paths.tempRawPath) + QLatin1Char(' ') + switchText(switches) + end;
    text += QStringLiteral("status=$?; [ \"$status\" -eq 0 ] || exit \"$status\"") + end;
    // A bare name would land in the current folder, not beside the result.
    text += QStringLiteral("mv -f -- ") + shQuoted(paths.tempRawPath) + QLatin1Char(' ') +
            shQuoted(paths.outputPath) + end;
    return text.toLocal8Bit();
}
