#include "tests/support/TestLibrary.h"

#include "tests/support/CdAudioFixtures.h"
#include "tests/support/SheetSets.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"

#include <QFile>

namespace {

QByteArray image(int variant)
{
    QByteArray iso(320 * 2048, '\0');
    for (qsizetype i = 0; i < iso.size(); ++i)
        iso[i] = static_cast<char>((i * 7 + i / 2048 + variant) % 251);
    return iso;
}

} // namespace

QStringList writeTestLibrary(TempFolder& folder, const QString& name)
{
    const QString root = name + QLatin1Char('/');
    folder.write(root + "Arcade/Mp3 Game/game.iso", image(1));
    writeSineMp3(folder.path(root + "Arcade/Mp3 Game/02 song.mp3"), 4);
    folder.write(root + "Arcade/Wide Game/game.iso", image(2));
    writeSine(folder.path(root + "Arcade/Wide Game/02 a.wav"), 48000, 2, 16, 4);
    folder.write(root + "Broken/game.iso", image(3));
    // Named as a WAV, but no audio: found by the scan, refused by the decoder.
    folder.write(root + "Broken/02 broken.wav", "RIFF, but nothing more");
    folder.write(root + "Notes/readme.txt", "no disc here");
#ifndef _WIN32
    QFile::link(QStringLiteral(".."), folder.path(root + "Notes/up"));
#endif
    for (const QString& disc : {QStringLiteral("1"), QStringLiteral("2")}) {
        const QString game = root + "Two Disc Game (Disc " + disc + ")/";
        folder.write(game + "game.iso", image(3 + disc.toInt()));
        writeSine(folder.path(game + "02 a.wav"), 44100, 2, 16, 4);
    }
    // Sheets others wrote: one BIN a track, and a game on two discs whose
    // sheets share a folder.
    writeDiscSet(folder, root + "Sets/Per Track", perTrackBins());
    DiscSet first = singleBinTwoDataTracks();
    first.sheetName = QStringLiteral("Saga (Disc 1).cue");
    writeDiscSet(folder, root + "Sets/Saga", first);
    DiscSet second = dataAfterAudio();
    second.sheetName = QStringLiteral("Saga (Disc 2 of 2).cue");
    writeDiscSet(folder, root + "Sets/Saga", second);
    return {"Arcade/Mp3 Game",
            "Arcade/Wide Game",
            "Broken",
            "Sets/Per Track/" + perTrackBins().sheetName,
            "Sets/Saga/Saga (Disc 1).cue",
            "Sets/Saga/Saga (Disc 2 of 2).cue",
            "Two Disc Game (Disc 1)",
            "Two Disc Game (Disc 2)"};
}

void writeStoppableLibrary(TempFolder& folder, const QString& name, int longMinutes)
{
    const QString root = name + QLatin1Char('/');
    const QByteArray iso(320 * 2048, 'd');
    for (const char* game : {"A Short", "B Long", "C Short"}) {
        folder.write(root + game + "/game.iso", iso);
        writeAudio(folder, root + game + "/02 a.wav", {TestAudio::WavPcm16, 48000, 1, 4 * 48000});
    }
    writeAudio(folder, root + "B Long/03 long.wav",
               {TestAudio::WavPcm16, 48000, 1, longMinutes * 60 * 48000, true});
}
