#pragma once

#include "host/Notice.h"

#include <QList>
#include <QString>
#include <QStringList>

class HostServices;

// The tracks of one disc in a folder: one data image and the audio tracks that
// follow it.
class TrackList
{
public:
    static constexpr int AudioSlots = 101;
    // Track 1 is always the data image and a sheet holds at most 99 tracks.
    static constexpr int AudioLimit = 98;

    // Starts as the window's load leaves it: 101 empty slots and a total of 100
    // until the first successful scan.
    explicit TrackList(const HostServices& host);

    // Scans `folder` for the first ISO (else the first RAW) image and for all
    // WAV, then all MP3 names, noting audio of other formats in the same pass.
    // Without an image, or when the folder is missing, is a file or cannot be
    // read, it records a notice saying which and returns false, leaving the
    // audio names and total as they were. More than 98 audio names record one
    // notice and keep the first 98; LeftOut names the rest. The caller shows
    // the notices.
    bool FillArray(const QString& folder);

    // Orders the first AudioTotal audio names ordinally by their 16-bit codes.
    void SortTracks();

    QString DataImageName;
    QStringList AudioNames;
    qint16 AudioCount = 0;
    qint16 AudioTotal = 100;
    // Audio names past the 98th, in the order the scan met them (WAV first).
    QStringList LeftOut;
    // The folder's other images (ISO, then RAW), which no sheet can hold.
    QStringList OtherImages;
    // Audio in other formats than WAV and MP3, which no sheet here lists,
    // ordered as the lists show them.
    QStringList UnlistedAudio;
    // What the last scan has to tell the user, in order.
    QList<Notice> notices;

private:
    const HostServices* m_host;
};

// Extensions (lower case, no dot) of the audio files a cue sheet leaves out:
// audio in other formats than WAV and MP3.
QStringList unlistedAudioExtensions();
