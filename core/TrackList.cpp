/*
 * Scans a disc folder for one data image and its audio tracks. FillArray makes one folder listing
 * and picks the image from it. It sets aside other images and audio that no sheet here holds, then
 * fills the fixed AudioNames slots up to AudioLimit and sets AudioTotal. SortTracks then orders
 * those slots in place.
 */
#include "core/TrackList.h"

#include "host/HostServices.h"
#include "host/Paths.h"

TrackList::TrackList(const HostServices& host) : AudioNames(AudioSlots), m_host(&host) {}

bool TrackList::FillArray(const QString& folder)
{
    // Count and notices are reset before any early return, so a failed scan leaves AudioCount at 0
    // while AudioNames and AudioTotal keep their old values.
    AudioCount = 0;
    notices.clear();

    // One pass over the folder serves every listing.
    constexpr int Listed = 4;
    // The result is read as one list per extension in the order asked: iso at 0, raw at 1, wav at
    // 2, mp3 at 3, and unlisted audio from Listed on.
    const Result<std::vector<QStringList>> listed =
        m_host->listFolder(folder, QStringList{QStringLiteral("iso"), QStringLiteral("raw"),
                                               QStringLiteral("wav"), QStringLiteral("mp3")} +
                                       unlistedAudioExtensions());
    if (!listed) {
        notices.append({QStringLiteral("Error: ") + listed.reason(), NoticeWarning,
                        QStringLiteral("Folder Not Read")});
        return false;
    }
    const QStringList& isos = (*listed)[0];
    const QStringList& raws = (*listed)[1];

    DataImageName = isos.isEmpty() ? QString() : isos.constFirst();
    if (DataImageName.isEmpty())
        DataImageName = raws.isEmpty() ? QString() : raws.constFirst();
    if (DataImageName.isEmpty()) {
        notices.append({QStringLiteral("Error: There are no iso's or raw's in this directory"),
                        NoticeWarning, QStringLiteral("No Iso Found")});
        return false;
    }

    OtherImages = isos + raws;
    // removeOne drops only the chosen image; every other ISO and RAW name stays in OtherImages.
    OtherImages.removeOne(DataImageName);

    UnlistedAudio.clear();
    for (std::size_t k = Listed; k < listed->size(); ++k)
        UnlistedAudio += (*listed)[k];
    sortForListing(UnlistedAudio);

    LeftOut.clear();
    for (const QStringList* names : {&(*listed)[2], &(*listed)[3]}) {
        for (const QString& name : *names) {
            // Past the limit, names go to LeftOut and only the first of them adds a notice: 100
            // WAV names keep 98 and leave 2 out.
            if (AudioCount == AudioLimit) {
                if (LeftOut.isEmpty()) {
                    notices.append({QStringLiteral("Error: Cue Sheet can only contain 99 tracks"),
                                    NoticeWarning, QStringLiteral("Too Many Tracks")});
                }
                LeftOut.append(name);
                continue;
            }
            AudioNames[AudioCount] = name;
            ++AudioCount;
        }
    }

    AudioTotal = AudioCount;
    return true;
}

void TrackList::SortTracks()
{
    // QString's operator< compares the UTF-16 code units ordinally.
    for (int i = 0; i < AudioTotal; ++i) {
        for (int j = i + 1; j < AudioTotal; ++j) {
            if (AudioNames[j] < AudioNames[i])
                AudioNames.swapItemsAt(i, j);
        }
    }
}

QStringList unlistedAudioExtensions()
{
    // By name alone: opening every file of a large folder to ask the audio
    // library would cost far more than the check itself.
    return {QStringLiteral("aac"),  QStringLiteral("aif"),  QStringLiteral("aifc"),
            QStringLiteral("aiff"), QStringLiteral("ape"),  QStringLiteral("au"),
            QStringLiteral("caf"),  QStringLiteral("flac"), QStringLiteral("m4a"),
            QStringLiteral("mka"),  QStringLiteral("mp2"),  QStringLiteral("mpc"),
            QStringLiteral("oga"),  QStringLiteral("ogg"),  QStringLiteral("opus"),
            QStringLiteral("w64"),  QStringLiteral("wma"),  QStringLiteral("wv")};
}
