/*
 * Builds the fixed-size area-code dialog from twips and lets the user pick an ISO image and one of
 * eight areas. On Patch it starts the area-code tool detached. A radio button's click stores its
 * letter in AreaCode, and Command1_Click stores the picked path in IsoPath; OKButton_Click reads
 * both to build the command. toolPresent builds the same command only to learn the program's path,
 * so AreaCode must be set before it is asked.
 */
#include "tools/Dialog.h"

#include "forms/Artwork.h"
#include "forms/Fonts.h"
#include "forms/FormGeometry.h"
#include "forms/Twips.h"
#include "host/Host.h"
#include "tools/PickedIso.h"
#include "tools/SatConvCommand.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The outer window size and the part its controls fill, in twips; both fitFixedDialog calls below
// pass this same pair.
const QSize OuterTwips(3975, 5745);
const QSize ControlsTwips(3855, 5655);

// One radio button: its object name, its top in twips inside Frame1, its caption with the & access
// key, and the letter AreaCode takes when it is clicked.
struct Area
{
    const char* name;
    int top;
    const char* caption;
    const char* letter;
};

// Top to bottom, as the user reads them; each caption's first letter is its
// access key, none taken twice in the dialog.
const Area Areas[] = {
    {"Option1", 480, "&Japan", "J"},           {"Option2", 960, "&Taiwan and Philipines", "T"},
    {"Option3", 1440, "&USA and Canada", "U"}, {"Option4", 1920, "&Brazil", "B"},
    {"Option6", 2400, "&Korea", "K"},          {"Option5", 2880, "&Asia PAL area", "A"},
    {"Option7", 3360, "&Europe", "E"},         {"Option8", 3840, "&Latin America", "L"},
};

// A flag picture placed left of a choice; `area` only feeds its accessible name, and top and
// height are in twips.
struct Flag
{
    const char* name;
    const char* area; // the choice it stands beside
    const char* picture;
    int top;
    int height;
    Qt::AspectRatioMode mode;
};

// Only five areas have a flag. Taiwan's is 315 twips tall, level with its option at 960, and
// stretched to fill. The others are 480 tall and start 120 twips above their options, so Japan's
// spans 360 to 840 around the option at 480.
const Flag Flags[] = {
    {"Image1", "Japan", "flag-japan", 360, 480, Qt::KeepAspectRatio},
    {"Image5", "Taiwan", "flag-taiwan", 960, 315, Qt::IgnoreAspectRatio},
    {"Image2", "USA", "flag-usa", 1320, 480, Qt::KeepAspectRatio},
    {"Image3", "Brazil", "flag-brazil", 1800, 480, Qt::KeepAspectRatio},
    {"Image4", "Korea", "flag-korea", 2280, 480, Qt::KeepAspectRatio},
};

} // namespace

Dialog::Dialog(Host& host, const QString& currentFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_host(host),
      m_currentFolder(currentFolder), CommonDialog1(host)
{
    setObjectName(QStringLiteral("Dialog"));
    setWindowTitle(QStringLiteral("SatConv - area code tool, by its authors"));
    // The font is chosen with the Select Iso caption and 1095 twips, the width Command1 gets
    // below.
    setFont(formFont(QStringLiteral("Select Iso"), 1095));

    Label3 = borderedLabel(this, "Label3", twipsRect(*this, 120, 120, 2505, 615));
    showImage(QString());
    Label3->setAccessibleDescription(QStringLiteral("The image Select Iso chose"));
    // Stands in the empty path box until an image is chosen, when the tool is missing.
    lblToolMissing = new QLabel(Label3);
    lblToolMissing->setObjectName(QStringLiteral("lblToolMissing"));
    // As a child of Label3 sized to its contents rectangle, the message covers the path box
    // instead of taking space of its own.
    lblToolMissing->setGeometry(Label3->contentsRect());
    lblToolMissing->setWordWrap(true);
    lblToolMissing->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblToolMissing->hide();

    Command1 = new QPushButton(QStringLiteral("&Select Iso"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twipsRect(*this, 2760, 240, 1095, 375));

    Frame1 = new QGroupBox(QStringLiteral("New Country Code"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twipsRect(*this, 120, 840, 3735, 4335));

    for (const Area& area : Areas) {
        auto* option = new QRadioButton(QString::fromLatin1(area.caption), Frame1);
        option->setObjectName(QString::fromLatin1(area.name));
        option->setAccessibleDescription(
            QStringLiteral("Area code %1").arg(QString::fromLatin1(area.letter)));
        option->setGeometry(twipsRect(*this, 1200, area.top, 2415, 255));
        widenToCaption(*option);
        const QString letter = QString::fromLatin1(area.letter);
        // Each option captures its own letter by value, so a click stores that option's area and
        // no other.
        connect(option, &QRadioButton::clicked, this, [this, letter] { AreaCode = letter; });
    }
    for (const Flag& flag : Flags) {
        auto* image = new QLabel(Frame1);
        image->setObjectName(QString::fromLatin1(flag.name));
        image->setAccessibleName(QStringLiteral("Flag of %1").arg(QString::fromLatin1(flag.area)));
        image->setAccessibleDescription(QStringLiteral("Stands beside the area it belongs to"));
        // All flags share left edge 360 and width 480. The pixmap is rendered after the geometry
        // is set, at the label's size and the dialog's device pixel ratio.
        image->setGeometry(twipsRect(*this, 360, flag.top, 480, flag.height));
        image->setPixmap(artwork(QString::fromLatin1(flag.picture), image->size(),
                                 devicePixelRatioF(), flag.mode));
    }

    OKButton = new QPushButton(QStringLiteral("&Patch"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(twipsRect(*this, 720, 5280, 1095, 375));

    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(twipsRect(*this, 2040, 5280, 1095, 375));

    connect(Command1, &QPushButton::clicked, this, &Dialog::Command1_Click);
    connect(OKButton, &QPushButton::clicked, this, &Dialog::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Load
    AreaCode = QStringLiteral("J");
    // setChecked does not emit clicked, so AreaCode is set by hand just above to the J that
    // Option1 would store; the two must agree.
    Frame1->findChild<QRadioButton*>(QStringLiteral("Option1"))->setChecked(true);
    // This runs after AreaCode is set because toolPresent builds the tool's command from it.
    sayIfToolMissing();
    fitFixedDialog(*this, OuterTwips, ControlsTwips);
}

void Dialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a shown window knows its frame.
    placeOnFirstShow(*this, parentWidget(), [this] {
        // The dialog is fitted again now that the frame is known, then shrunk if the screen is
        // smaller.
        fitFixedDialog(*this, OuterTwips, ControlsTwips);
        shrinkFixedToScreen(*this);
    });
}

void Dialog::Command1_Click()
{
    // Whatever the picker returns replaces IsoPath, an empty path included.
    IsoPath = pickIso(CommonDialog1, m_currentFolder).path;
    showImage(IsoPath);
    // The message shows only while no path is chosen and the tool is missing, because a chosen
    // path would be hidden under it.
    lblToolMissing->setVisible(IsoPath.isEmpty() && !toolPresent());
}

void Dialog::showImage(const QString& path)
{
    Label3->setText(path);
    Label3->setToolTip(path);
    // A screen reader reads the name: it must carry the path the box shows.
    Label3->setAccessibleName(path.isEmpty() ? QStringLiteral("Image to patch: none chosen")
                                             : QStringLiteral("Image to patch: %1").arg(path));
}

bool Dialog::toolPresent() const
{
    const HostFlavour flavour = currentHostFlavour();
    const QString program =
        buildSatConvCommand(m_host.programFolder(), QString(), AreaCode, flavour).program;
    // Windows finds the tool with its .exe as well.
    return m_host.exists(program) ||
           (flavour == HostFlavour::Windows && m_host.exists(program + QStringLiteral(".exe")));
}

void Dialog::sayIfToolMissing()
{
    // OK stays enabled: only its tooltip and description change, and the Patch click checks again.
    if (toolPresent())
        return;
    const QString text =
        QStringLiteral("satconv is missing: put it into %1 to patch.").arg(m_host.programFolder());
    lblToolMissing->setText(text);
    lblToolMissing->setToolTip(text);
    lblToolMissing->show();
    OKButton->setToolTip(text);
    OKButton->setAccessibleDescription(text);
}

void Dialog::OKButton_Click()
{
    // Nothing is started without an image, and the dialog stays open.
    if (IsoPath.isEmpty()) {
        m_host.ShowNotice(QStringLiteral("Iso File Not Selected"), NoticePlain,
                          QStringLiteral("Error"));
        return;
    }
    const HostFlavour flavour = currentHostFlavour();
    const SatConvCommand command =
        buildSatConvCommand(m_host.programFolder(), IsoPath, AreaCode, flavour);
    // The tool is looked for again at the click, so one put in place after the dialog opened is
    // found.
    if (!toolPresent()) {
        m_host.ShowNotice(
            QStringLiteral("Error: The area code tool was not found: there is no %1.\n\n"
                           "satconv is not part of Pellidor. Put it into the folder %2, "
                           "then press Patch again.")
                .arg(command.program, m_host.programFolder()),
            NoticeWarning, QStringLiteral("SatConv Not Found"));
        return;
    }
    // Each argument reaches the tool whole: no shell parses the paths. The
    // system's own reason names calls a user never heard of: say it plainly.
    if (!m_host.startDetached(command.program, command.arguments, QString())) {
        m_host.ShowNotice(
            QStringLiteral("Error: The area code tool %1 is there but could not be started.\n\n"
                           "Make sure it is a program for this computer and that you may run "
                           "it, then press Patch again. The command was:\n%2")
                .arg(command.program, command.text),
            NoticeWarning, QStringLiteral("SatConv Not Started"));
        return;
    }
    // The dialog is accepted as soon as the tool starts; the tool runs detached and its result is
    // not awaited.
    accept();
}
