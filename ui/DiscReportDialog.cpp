#include "ui/DiscReportDialog.h"

#include "forms/FormGeometry.h"
#include "forms/Twips.h"
#include "ui/CapacityMeter.h"

#include <QAbstractButton>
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

enum Column
{
    TrackColumn,
    TypeColumn,
    ModeColumn,
    LengthColumn,
    SectorsColumn,
    FileColumn
};

// The length's unit in its heading: "01:08:57" alone reads as hours.
const QStringList Headers = {QStringLiteral("Track"),   QStringLiteral("Type"),
                             QStringLiteral("Mode"),    QStringLiteral("Length (min:sec:frames)"),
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
    // The application's font, as Repair Cue Sheet and Prepare Disc have it.

    // A line edit shows a long path whole by scrolling, where a label would
    // widen the dialog.
    auto* folder = new QLineEdit(report.folder, this);
    folder->setObjectName(QStringLiteral("folderPath"));
    folder->setReadOnly(true);
    folder->setFrame(false);
    folder->setToolTip(report.folder);
    // Said as it is: a sheet's report must not pass for its folder's.
    folder->setAccessibleName(report.fromSheet ? QStringLiteral("Sheet")
                                               : QStringLiteral("Folder"));
    folder->setAccessibleDescription(report.fromSheet
                                         ? QStringLiteral("The cue sheet whose disc was checked")
                                         : QStringLiteral("The folder whose disc was checked"));
    auto* folderCaption =
        new QLabel(report.fromSheet ? QStringLiteral("&Sheet:") : QStringLiteral("&Folder:"), this);
    folderCaption->setBuddy(folder);

    m_tracks = new QTableWidget(this);
    m_tracks->setObjectName(QStringLiteral("trackTable"));
    m_tracks->setAccessibleName(QStringLiteral("Tracks"));
    m_tracks->setAccessibleDescription(
        QStringLiteral("The tracks with the gaps between them, in the disc's order. ") +
        DiscReport::timeUnitText());
    fillTracks(report);
    auto* tracksCaption = new QLabel(QStringLiteral("&Tracks and gaps:"), this);
    tracksCaption->setBuddy(m_tracks);
    // The select-all button in the table's corner is a control of its own.
    if (auto* corner = m_tracks->findChild<QAbstractButton*>()) {
        corner->setAccessibleName(QStringLiteral("Select all rows"));
        corner->setAccessibleDescription(QStringLiteral("Selects every row of the tracks"));
    }

    auto* meter = new CapacityMeter(this);
    meter->setObjectName(QStringLiteral("capacityMeter"));
    meter->setReport(report);
    // On screen in words too: the bar's marks alone say no times.
    QLabel* sentence = valueLabel(this, "capacitySentence", report.capacityText());
    sentence->setWordWrap(true);

    auto* totals = new QGridLayout;
    const auto addTotal = [&](int row, const QString& caption, QLabel* value) {
        totals->addWidget(new QLabel(caption, this), row, 0);
        totals->addWidget(value, row, 1);
    };
    totals->addWidget(valueLabel(this, "timeUnit", DiscReport::timeUnitText()), 0, 0, 1, 2);
    addTotal(1, QStringLiteral("Total:"), valueLabel(this, "totalLength", report.totalText()));
    addTotal(2, DiscReport::blankCaption(DiscReport::Blank74Sectors) + QLatin1Char(':'),
             valueLabel(this, "blank74", report.roomText(DiscReport::Blank74Sectors)));
    addTotal(3, DiscReport::blankCaption(DiscReport::Blank80Sectors) + QLatin1Char(':'),
             valueLabel(this, "blank80", report.roomText(DiscReport::Blank80Sectors)));
    totals->setColumnStretch(1, 1);

    QLabel* unknown = valueLabel(this, "unknownLengths", report.unknownLengthText());
    unknown->setWordWrap(true);
    unknown->setVisible(!unknown->text().isEmpty());
    // Named while hidden too, since screen readers may list hidden labels.
    unknown->setAccessibleName(
        unknown->text().isEmpty() ? QStringLiteral("No track of unknown length") : unknown->text());

    m_problems = new QListWidget(this);
    m_problems->setObjectName(QStringLiteral("problemList"));
    m_problems->setAccessibleName(QStringLiteral("Problems, worst first"));
    m_problems->setAccessibleDescription(
        QStringLiteral("What would keep the disc from burning or playing, worst first"));
    fillProblems(report);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setText(QStringLiteral("&Close"));
    // Enter closes the dialog too: nothing in it takes Enter for itself.
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folderCaption);
    folderRow->addWidget(folder, 1);

    // On a small screen at a large scale the table and the list give way
    // first, down to a row or two each, so that all else shows whole.
    const int fewRows = 3 * fontMetrics().height();
    m_tracks->setMinimumHeight(fewRows);
    m_problems->setMinimumHeight(fewRows);

    auto* problemsCaption = new QLabel(QStringLiteral("&Problems, worst first:"), this);
    problemsCaption->setBuddy(m_problems);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(folderRow);
    layout->addWidget(tracksCaption);
    layout->addWidget(m_tracks, 3);
    layout->addWidget(meter);
    layout->addWidget(sentence);
    layout->addLayout(totals);
    layout->addWidget(unknown);
    layout->addWidget(problemsCaption);
    layout->addWidget(m_problems, 2);
    layout->addWidget(buttons);

    resize(twipsSize(*this, 9600, 6600));
}

void DiscReportDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    placeOnFirstShow(*this, parentWidget(), [this] { shrinkToScreen(*this); });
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
    m_tracks->horizontalHeaderItem(LengthColumn)->setToolTip(DiscReport::timeUnitText());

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
    const QList<DiscReport::Row> rows = report.rows();
    // A gap row carries the number of its track: the pregap's is the next
    // track, the postgap's the one before.
    const auto owner = [&rows](qsizetype at) {
        const bool pregap = rows[at].type == QLatin1String("pregap");
        for (qsizetype i = at; i >= 0 && i < rows.size(); i += pregap ? 1 : -1) {
            if (rows[i].track > 0)
                return rows[i].number;
        }
        return QString();
    };
    for (qsizetype at = 0; at < rows.size(); ++at) {
        const DiscReport::Row& texts = rows[at];
        const QString number = texts.track > 0 ? texts.number : owner(at);
        const int row =
            addRow({number, texts.type, texts.mode, texts.length, texts.sectors, texts.file});
        const QList<DiscReport::Problem> problems =
            texts.track > 0 ? report.problemsOf(texts.track) : QList<DiscReport::Problem>();
        if (problems.isEmpty())
            continue;
        QStringList lines;
        for (const DiscReport::Problem& problem : problems)
            lines.append(problem.text);
        m_tracks->item(row, TrackColumn)->setIcon(severityIcon(*style(), problems[0].severity));
        for (int column = 0; column < m_tracks->columnCount(); ++column)
            m_tracks->item(row, column)->setToolTip(lines.join(QLatin1Char('\n')));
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
        m_problems->addItem(DiscReport::noProblemsText());
        return;
    }
    for (const DiscReport::Problem& problem : report.problems) {
        auto* item =
            new QListWidgetItem(severityIcon(*style(), problem.severity), problem.text, m_problems);
        item->setData(Qt::AccessibleDescriptionRole, DiscReport::severityName(problem.severity));
        item->setToolTip(DiscReport::severityName(problem.severity));
    }
}
