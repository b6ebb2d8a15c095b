#pragma once

#include <QList>
#include <QString>
#include <optional>

// What checking a disc found: one row per track in the sheet's order, the
// disc's length against the two common blanks, and every problem, worst
// first. Lengths are in CD sectors (75 a second; 2,352 bytes of audio).
class DiscReport
{
public:
    enum Severity
    {
        Error,       // the disc will not burn, or will not play as the game expects
        Warning,     // it may burn, but not on every blank or with every program
        Information, // nothing wrong, something to know before choosing a program
    };

    struct Problem
    {
        Severity severity = Information;
        int track = 0; // the track's number; 0 for the disc as a whole
        QString text;  // one or two sentences that name the file
        int line = 0;  // the sheet's line it is about ("line 7: …" in the text); 0 for none
    };

    struct Track
    {
        int number = 0;
        QString file; // bare name, as in the sheet
        QString type; // the sheet's file type: BINARY, WAVE or MP3
        QString mode; // the sheet's track mode: MODE1/2048, MODE1/2352 or AUDIO
        // Sectors the track takes on the disc, a partial last one counted
        // whole; nothing when the file cannot be read or decoded.
        std::optional<qint64> sectors;
        // The gaps a sheet gives this track itself: silence and the INDEX 00
        // stretch before it, silence after it (a composed sheet's gaps are
        // the report's own, below).
        qint64 pregap = 0;
        qint64 postgap = 0;
    };

    // One line of the table of tracks, as texts: a track, or the gap before
    // or after one.
    struct Row
    {
        int track = 0;  // the track's number; 0 for a gap
        QString number; // "01"; empty for a gap
        QString type;   // the file type, or "postgap" / "pregap"
        QString mode;
        QString length;  // "mm:ss:ff", or "unknown"
        QString sectors; // "1,207", or "?"
        QString file;    // empty for a gap
    };

    // One stretch of the disc in its order, for drawing the disc: a track or
    // the gap before or after one.
    struct Span
    {
        enum Kind
        {
            Data,
            Audio,
            Gap,
        };
        Kind kind = Data;
        int track = 0; // the track's number; 0 for a gap
        // Nothing when the track's length is unknown.
        std::optional<qint64> sectors;
        QString text; // "Track 02, audio, 3 min 05 s", "Pregap, 2 s"
    };

    static constexpr qint64 SectorsPerSecond = 75;
    static constexpr qint64 GapSectors = 2 * SectorsPerSecond;
    static constexpr qint64 ShortestTrackSectors = 4 * SectorsPerSecond;
    static constexpr qint64 Blank74Sectors = 74 * 60 * SectorsPerSecond;
    static constexpr qint64 Blank80Sectors = 80 * 60 * SectorsPerSecond;

    QString folder; // the folder checked, or the sheet where fromSheet
    bool fromSheet = false;
    QList<Track> tracks;
    qint64 postgapSectors = 0; // after the data track
    qint64 pregapSectors = 0;  // before the first audio track; 0 without audio
    // Data track, gaps and audio tracks together. When a track's length is
    // unknown it counts as 0 and the total is only a lower bound.
    qint64 totalSectors = 0;
    QList<Problem> problems;

    bool totalKnown() const;
    // Sectors left on a blank of `capacity` sectors; negative when the disc is longer.
    qint64 roomLeft(qint64 capacity) const { return capacity - totalSectors; }
    // No errors and no warnings; information alone is nothing wrong.
    bool nothingWrong() const;
    // The problems of track `number` (0: of the disc as a whole), worst first.
    QList<Problem> problemsOf(int number) const;

    // Adds a problem where the order puts it: worst first, then by track (the
    // disc's own first), then in the order found.
    void addProblem(Severity severity, int track, const QString& text, int line = 0);

    // The texts of the report, for every way of showing it.
    // The table: the tracks in the sheet's order with the gaps between them.
    QList<Row> rows() const;
    // The same stretches as the table's rows, as the disc lays them out.
    QList<Span> spans() const;
    // "00:16:07 (1,207 sectors)"; "at least ..." when a length is unknown.
    QString totalText() const;
    // "74-minute blank (333,000 sectors)".
    static QString blankCaption(qint64 capacity);
    // The room left on a blank or the disc's overrun: "73:43:68 left (331,793
    // sectors)", "00:02:00 too long (150 sectors over)". With a length unknown
    // the room is an upper bound ("at most") and an overrun a lower one ("at least").
    QString roomText(qint64 capacity) const;
    // The sentence naming the tracks whose length is unknown; empty when none is.
    QString unknownLengthText() const;
    // Shown instead of the problems when there are none.
    static QString noProblemsText();
    // How full an 80-minute blank the disc makes, in words rather than
    // mm:ss:ff, which reads too easily as hours: "Disc 63% of an 80-minute
    // blank: 50 min 12 s used, 29 min 48 s left." A disc longer than that says
    // by how much ("2 min 00 s too long"); with a length unknown, "at least".
    QString capacityText() const;

    // The whole report as plain text, lines ended by '\n': the table of
    // tracks and gaps, the total against both blanks, the problems, then the
    // capacity sentence.
    QString toText() const;

    // The one line that says what the lengths of the table and the totals
    // count, since "01:08:57" reads as hours.
    static QString timeUnitText();

    // "mm:ss:ff", 75 frames a second, as a cue sheet writes times; a
    // negative length is written without its sign.
    static QString sectorTime(qint64 sectors);
    // A length in words, "3 min 05 s" or "49 s", a started second counted
    // whole so that a disc that does not fit never reads as fitting.
    static QString minutesAndSeconds(qint64 sectors);
    // A count with its thousands grouped by commas, whatever the locale: "1,207".
    static QString grouped(qint64 count);
    // "1 sector", "1,207 sectors".
    static QString sectorCount(qint64 sectors);
    static QString severityName(Severity severity);
};
