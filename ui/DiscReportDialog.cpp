#include "ui/DiscReportDialog.h"

#include "ui/MainFormFont.h"
#include "forms/FormGeometry.h"
#include "forms/Twips.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

enum Column { TrackColumn, TypeColumn, ModeColumn, LengthColumn, SectorsColumn, FileColumn };

const QStringList Headers = {QStringLiteral("Track"),   QStringLiteral("Type"),
                             QStringLiteral("Mode"),    QStringLiteral("Length"),
                             QStringLiteral("Sectors"), QStringLiteral("File")};

bool isNumber(int column)
{
    return column == TrackColumn || column == LengthColumn || column == SectorsColumn;
}

QIcon severityIcon(const QStyle& style, DiscReport::Severity severity)
{
    switch (severity) {
    case DiscReport::Error:
        return style.standardIcon(QStyle::SP_MessageBoxCritical);
    case DiscReport::Warning:
        return style.standardIcon(QStyle::SP_MessageBoxWarning);
    case DiscReport::Information:
        break;
    }
    return style.standardIcon(QStyle::SP_MessageBoxInformation);
}

QString lengthText(qint64 sectors)
{
    return QStringLiteral("%1 (%2)").arg(DiscReport::sectorTime(sectors),
                                         DiscReport::sectorCount(sectors));
}

// With a length unknown the total is a lower bound, so the room left is an
// upper one and an overrun again a lower one.
QString roomText(const DiscReport& report, qint64 capacity)
{
    const bool known = report.totalKnown();
    const qint64 room = report.roomLeft(capacity);
    if (room < 0) {
        return (known ? QString() : QStringLiteral("at least ")) +
               QStringLiteral("%1 too long (%2 over)")
                   .arg(DiscReport::sectorTime(room), DiscReport::sectorCount(-room));
    }
    return (known ? QString() : QStringLiteral("at most ")) +
           QStringLiteral("%1 left (%2)")
               .arg(DiscReport::sectorTime(room), DiscReport::sectorCount(room));
}

QString unknownText(const DiscReport& report)
{
    QStringList unknown;
    for (const DiscReport::Track& track : report.tracks) {
        if (!track.sectors)
            unknown.append(QStringLiteral("%1").arg(track.number, 2, 10, QLatin1Char('0')));
    }
    if (unknown.isEmpty())
        return {};
    return (unknown.size() == 1 ? QStringLiteral("The disc is longer still: the total leaves out "
                                                 "track %1, whose length is unknown.")
                                : QStringLiteral("The disc is longer still: the total leaves out "
                                                 "tracks %1, whose lengths are unknown."))
        .arg(unknown.join(QStringLiteral(", ")));
}

QLabel* valueLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

DiscReportDialog::DiscReportDialog(const DiscReport& report, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DiscReportDialog"));
    setWindowTitle(QStringLiteral("Check Disc"));
    setFont(mainFormFont());

    // A line edit shows a long path whole by scrolling, where a label would
    // widen the dialog.
    auto* folder = new QLineEdit(report.folder, this);
    folder->setObjectName(QStringLiteral("folderPath"));
    folder->setReadOnly(true);
    folder->setFrame(false);
    folder->setToolTip(report.folder);
    auto* folderCaption = new QLabel(QStringLiteral("Folder:"), this);

    m_tracks = new QTableWidget(this);
    m_tracks->setObjectName(QStringLiteral("trackTable"));
    fillTracks(report);

    auto* totals = new QGridLayout;
    const auto addTotal = [&](int row, const QString& caption, QLabel* value) {
        totals->addWidget(new QLabel(caption, this), row, 0);
        totals->addWidget(value, row, 1);
    };
    addTotal(0, QStringLiteral("Total:"),
             valueLabel(this, "totalLength",
                        (report.totalKnown() ? QString() : QStringLiteral("at least ")) +
                            lengthText(report.totalSectors)));
    addTotal(1,
             QStringLiteral("74-minute blank (%1):")
                 .arg(DiscReport::sectorCount(DiscReport::Blank74Sectors)),
             valueLabel(this, "blank74", roomText(report, DiscReport::Blank74Sectors)));
    addTotal(2,
             QStringLiteral("80-minute blank (%1):")
                 .arg(DiscReport::sectorCount(DiscReport::Blank80Sectors)),
             valueLabel(this, "blank80", roomText(report, DiscReport::Blank80Sectors)));
    totals->setColumnStretch(1, 1);

    QLabel* unknown = valueLabel(this, "unknownLengths", unknownText(report));
    unknown->setWordWrap(true);
    unknown->setVisible(!unknown->text().isEmpty());

    m_problems = new QListWidget(this);
    m_problems->setObjectName(QStringLiteral("problemList"));
    fillProblems(report);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("closeButton"));
    // Enter closes the dialog too: nothing in it takes Enter for itself.
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folderCaption);
    folderRow->addWidget(folder, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(folderRow);
    layout->addWidget(m_tracks, 3);
    layout->addLayout(totals);
    layout->addWidget(unknown);
    layout->addWidget(new QLabel(QStringLiteral("Problems, worst first:"), this));
    layout->addWidget(m_problems, 2);
    layout->addWidget(buttons);

    resize(twipsSize(*this, 9600, 6600));
}

void DiscReportDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    shrinkToScreen(*this);
    centreWindow(*this, parentWidget());
}

void DiscReportDialog::fillTracks(const DiscReport& report)
{
    m_tracks->setColumnCount(static_cast<int>(Headers.size()));
    m_tracks->setHorizontalHeaderLabels(Headers);
    m_tracks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tracks->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tracks->setWordWrap(false);
    m_tracks->setShowGrid(false);
    m_tracks->setAlternatingRowColors(true);
    m_tracks->verticalHeader()->hide();
    // Rows as high as their text, not the header's roomier default.
    m_tracks->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tracks->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tracks->horizontalHeader()->setStretchLastSection(true);
    // Headings line up with their column's cells.
    for (int column = 0; column < m_tracks->columnCount(); ++column) {
        m_tracks->horizontalHeaderItem(column)->setTextAlignment(
            (isNumber(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }

    const auto addRow = [this](const QStringList& texts) {
        const int row = m_tracks->rowCount();
        m_tracks->insertRow(row);
        for (int column = 0; column < static_cast<int>(texts.size()); ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (isNumber(column))
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_tracks->setItem(row, column, item);
        }
        return row;
    };
    const auto addGap = [&](const QString& name, qint64 sectors) {
        addRow({QString(), name, QString(), DiscReport::sectorTime(sectors),
                DiscReport::grouped(sectors), QString()});
    };

    for (const DiscReport::Track& track : report.tracks) {
        if (track.number == 2 && report.pregapSectors > 0)
            addGap(QStringLiteral("pregap"), report.pregapSectors);
        const bool known = track.sectors.has_value();
        const int row =
            addRow({QStringLiteral("%1").arg(track.number, 2, 10, QLatin1Char('0')), track.type,
                    track.mode, known ? DiscReport::sectorTime(*track.sectors)
                                      : QStringLiteral("unknown"),
                    known ? DiscReport::grouped(*track.sectors) : QStringLiteral("?"),
                    track.file});
        const QList<DiscReport::Problem> problems = report.problemsOf(track.number);
        if (!problems.isEmpty()) {
            QStringList texts;
            for (const DiscReport::Problem& problem : problems)
                texts.append(problem.text);
            m_tracks->item(row, TrackColumn)->setIcon(severityIcon(*style(), problems[0].severity));
            for (int column = 0; column < m_tracks->columnCount(); ++column)
                m_tracks->item(row, column)->setToolTip(texts.join(QLatin1Char('\n')));
        }
        if (track.number == 1)
            addGap(QStringLiteral("postgap"), report.postgapSectors);
    }
}

void DiscReportDialog::fillProblems(const DiscReport& report)
{
    m_problems->setWordWrap(true);
    m_problems->setTextElideMode(Qt::ElideNone);
    // Lays the items out again on a resize, so long texts wrap to the new width.
    m_problems->setResizeMode(QListView::Adjust);
    m_problems->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Small icons, as in the table; the list's own default is larger.
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    m_problems->setIconSize(QSize(side, side));
    m_problems->setSpacing(2);
    if (report.problems.isEmpty()) {
        m_problems->addItem(QStringLiteral("No problems found."));
        return;
    }
    for (const DiscReport::Problem& problem : report.problems) {
        auto* item = new QListWidgetItem(severityIcon(*style(), problem.severity), problem.text,
                                         m_problems);
        item->setData(Qt::AccessibleDescriptionRole, DiscReport::severityName(problem.severity));
        item->setToolTip(DiscReport::severityName(problem.severity));
    }
}
