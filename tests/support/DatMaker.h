#pragma once

// A small DAT made at test time from files the test holds, its digests
// reckoned here apart from the program's own: the judge a verify is held to.

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QPair>
#include <QString>
#include <array>

struct DatGameEntry
{
    QString name;
    QList<QPair<QString, QByteArray>> files; // name, bytes
};

inline QString testCrc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return QStringLiteral("%1").arg(~crc, 8, 16, QLatin1Char('0'));
}

inline QString testSha1(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

inline QString testMd5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// A Logiqx DAT of `games`, with the DOCTYPE line real ones carry; the
// digests in upper case, as some groups write them.
inline QByteArray makeDat(const QList<DatGameEntry>& games)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n"
                     "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
                     "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
                     "<datafile>\n\t<header>\n\t\t<name>Test &amp; Co - Console</name>\n"
                     "\t\t<version>2024-01-01</version>\n\t</header>\n";
    for (const DatGameEntry& game : games) {
        xml += "\t<game name=\"" + game.name.toHtmlEscaped().toUtf8() + "\">\n\t\t<description>" +
               game.name.toHtmlEscaped().toUtf8() + "</description>\n";
        for (const auto& [name, bytes] : game.files) {
            xml += QStringLiteral("\t\t<rom name=\"%1\" size=\"%2\" crc=\"%3\" md5=\"%4\" "
                                  "sha1=\"%5\"/>\n")
                       .arg(name.toHtmlEscaped())
                       .arg(bytes.size())
                       .arg(testCrc32(bytes).toUpper(), testMd5(bytes), testSha1(bytes).toUpper())
                       .toUtf8();
        }
        xml += "\t</game>\n";
    }
    return xml + "</datafile>\n";
}
