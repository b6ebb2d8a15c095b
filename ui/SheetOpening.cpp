/*
 * Opens a cue sheet from disk and helps the user pick one. openSheetFile checks the file's length
 * through the host against SheetLimits::MaxBytes, reads the whole file, lets readSheet find the
 * encoding and the sheet, decodes the text the same way, and rebuilds it with CR LF line ends
 * beside the files the sheet lists. Every failure comes back as a warning notice in place of a
 * sheet. The picking helpers fill a FileDialogRequest with "label|patterns" filters and return the
 * dialog's file name, and offerFolderSheet reads a folder listing before asking whether to open or
 * choose a sheet.
 */
#include "ui/SheetOpening.h"

#include "core/SheetFiles.h"
#include "core/SheetReader.h"
#include "host/Host.h"
#include "host/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Filters pair a label with its patterns, separated by '|'; chooseDisc appends this pair after its
// own, behind a trailing '|'.
const QString CueFilter = QStringLiteral("Cue Sheets (*.cue)|*.cue");

// The sheet's text in the encoding the reader found it in.
QString decodeSheet(const QByteArray& bytes, const SheetReading& reading)
{
    // A fresh decoder for each call, so no state carries over between encodings.
    const auto decodeAs = [&bytes](QStringConverter::Encoding encoding) {
        // The byte-order mark is dropped by the decoder.
        QStringDecoder decoder(encoding);
        return QString(decoder.decode(bytes));
    };
    switch (reading.encoding) {
    case SheetEncoding::Utf8:
        return decodeAs(QStringConverter::Utf8);
    case SheetEncoding::Utf16LE:
        return decodeAs(QStringConverter::Utf16LE);
    case SheetEncoding::Utf16BE:
        return decodeAs(QStringConverter::Utf16BE);
    case SheetEncoding::Utf32LE:
        return decodeAs(QStringConverter::Utf32LE);
    case SheetEncoding::Utf32BE:
        return decodeAs(QStringConverter::Utf32BE);
    case SheetEncoding::Legacy:
        // Where the system's page is UTF-8 the reader takes Latin-1, which
        // every byte is.
        if (reading.legacyEncodingName == QLatin1String("Latin-1"))
            return QString::fromLatin1(bytes);
        return decodeAs(QStringConverter::System);
    }
    // Reached only for a value outside the enumerators, which gives an empty text.
    return {};
}

// The reason follows the path in the message, under the "Cue Sheet Not Read" title.
Notice unreadable(const QString& path, const QString& reason)
{
    return {QStringLiteral("Error: The cue sheet %1 cannot be opened: %2").arg(path, reason),
            NoticeWarning, QStringLiteral("Cue Sheet Not Read")};
}

} // namespace

Noticed<OpenedSheet> openSheetFile(const QString& path, const HostServices& host)
{
    // The absolute native path serves the messages, the read and the folder that listed files are
    // resolved against.
    const QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    const Result<qint64> length = host.fileLength(native);
    if (!length)
        return unreadable(native, length.reason());
    // The size is checked before reading, so an oversized file is never loaded; the C locale
    // groups its digits the same on every system.
    if (*length > SheetLimits::MaxBytes) {
        return unreadable(native, QStringLiteral("at %1 bytes it is far larger than any cue sheet")
                                      .arg(QLocale::c().toString(*length)));
    }
    const QByteArray bytes = host.readFileStart(native, *length);
    // A short read, for example from a file that shrank after its length was taken, is refused
    // rather than parsed in part.
    if (bytes.size() != *length)
        return unreadable(native, QStringLiteral("it cannot be read"));

    const SheetReading reading = readSheet(bytes);
    // "\r\n" comes first in the alternation so a CR LF pair counts as one break, not two. Example:
    // "A\r\nB\n" splits into "A", "B", "", and after the trailing "" is dropped the text is
    // "A\r\nB\r\n".
    QStringList lines =
        decodeSheet(bytes, reading).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // An empty file splits into a single empty string, which is dropped here, so its text stays
    // empty.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast(); // the last line's own end
    OpenedSheet opened;
    opened.path = native;
    for (const QString& line : lines)
        opened.text += line + QStringLiteral("\r\n");
    // Listed files are resolved against the sheet's own folder, not against the working directory.
    opened.listedFiles = sheetListedFiles(reading.sheet, QFileInfo(native).absolutePath(), host);
    opened.listedNames = sheetListedNames(reading.sheet);
    return opened;
}

bool isSheetPath(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("cue"), Qt::CaseInsensitive) == 0;
}

QString chooseSheet(const QString& folder, Host& host)
{
    FileDialogRequest request;
    request.kind = FileDialogRequest::Open;
    request.InitDir = folder;
    request.Filter = CueFilter;
    return host.showFileDialog(request).FileName;
}

QString chooseDisc(const QString& folder, Host& host)
{
    FileDialogRequest request;
    request.kind = FileDialogRequest::Open;
    request.InitDir = folder;
    request.Filter = QStringLiteral("Disc Images (*.cue *.chd *.zip *.7z *.rar)|"
                                    "*.cue;*.chd;*.zip;*.7z;*.rar|") +
                     CueFilter;
    return host.showFileDialog(request).FileName;
}

QString offerFolderSheet(const QString& folder, Host& host)
{
    const Result<std::vector<QStringList>> listed =
        host.listFolder(folder, {QStringLiteral("iso"), QStringLiteral("raw"),
                                 QStringLiteral("cue"), QStringLiteral("bin")});
    // The lists come back in the order of the extensions asked for: 0 ISO, 1 RAW, 2 cue, 3 BIN. A
    // failed listing, or any ISO or RAW image, means no offer is made.
    if (!listed || !(*listed)[0].isEmpty() || !(*listed)[1].isEmpty())
        return {};
    const QStringList& sheets = (*listed)[2];
    const QStringList& bins = (*listed)[3];

    Question question;
    question.title = QStringLiteral("Open Cue Sheet");
    if (sheets.size() == 1) {
        question.text = QStringLiteral("This folder holds the cue sheet %1. Open it?\n"
                                       "Check Disc and Prepare Disc then work on that sheet.")
                            .arg(sheets.constFirst());
        question.buttons = {QStringLiteral("Open"), QStringLiteral("Cancel")};
        // ask gives the index of the pressed button; 0 is Open, and anything else returns empty.
        return host.ask(question) == 0 ? joinPath(folder, sheets.constFirst()) : QString();
    }
    if (sheets.size() > 1) {
        question.text = QStringLiteral("This folder holds %1 cue sheets. Choose the one to open?")
                            .arg(sheets.size());
    } else if (!bins.isEmpty()) {
        question.text = QStringLiteral("This folder holds BIN files, but no cue sheet to open "
                                       "them with. Choose a cue sheet elsewhere?");
    } else {
        // With neither sheets nor BIN files there is nothing to offer, and no question is asked.
        return {};
    }
    question.buttons = {QStringLiteral("Choose..."), QStringLiteral("Cancel")};
    return host.ask(question) == 0 ? chooseSheet(folder, host) : QString();
}
