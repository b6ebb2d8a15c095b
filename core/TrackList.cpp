#include "core/TrackList.h"

#include "host/HostServices.h"

TrackList::TrackList(const HostServices& host) : AudioNames(AudioSlots), m_host(&host) {}

bool TrackList::FillArray(const QString& folder)
{
    AudioCount = 0;
    notices.clear();

    // One pass over the folder serves all four listings.
    const Result<std::vector<QStringList>> listed =
        m_host->listFolder(folder, {QStringLiteral("iso"), QStringLiteral("raw"),
                                    QStringLiteral("wav"), QStringLiteral("mp3")});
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
    OtherImages.removeOne(DataImageName);

    LeftOut.clear();
    for (const QStringList* names : {&(*listed)[2], &(*listed)[3]}) {
        for (const QString& name : *names) {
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
