#include "ui/frmAbout.h"

#include "forms/Artwork.h"
#include "forms/FormGeometry.h"
#include "forms/Twips.h"
#include "ui/MainFormFont.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace {

// The window's outer size, and how far the controls over the background reach
// (cmdOK's right and bottom edges), in twips.
const QSize OuterTwips(5535, 3000);
const QSize ControlsTwips(5460, 2865);

// The labels sit on a light picture whatever the desktop's colours are.
void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Where no Arial-sized face is installed, a wider one would cut the line off.
void shrinkToFit(QLabel* label)
{
    QFont font = label->font();
    while (QFontMetrics(font).horizontalAdvance(label->text()) > label->width() &&
           font.pointSizeF() > 8.0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    label->setFont(font);
}

} // namespace

frmAbout::frmAbout(Host& host, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_host(host), MMControl1(host.createWaveAudio())
{
    setObjectName(QStringLiteral("frmAbout"));
    setModal(true);
    setWindowIcon(programIcon());
    setFont(mainFormFont());

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(twipsRect(*this, 0, 0, 6240, 3000));
    Image1->setPixmap(artwork(QStringLiteral("about-back"), Image1->size(), devicePixelRatioF()));
    Image1->setAccessibleName(QStringLiteral("A compact disc against a pale sky"));
    Image1->setAccessibleDescription(QStringLiteral("The box's background picture"));

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(twipsRect(*this, 720, 120, 4500, 750));
    Image2->setPixmap(artwork(QStringLiteral("about-title"), Image2->size(), devicePixelRatioF()));
    Image2->setAccessibleName(QStringLiteral("Pellidor"));
    Image2->setAccessibleDescription(QStringLiteral("The program's name beside a disc"));

    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setGeometry(twipsRect(*this, 810, 960, 3885, 345));
    lblVersion->setFont(largeFont());
    setTextColour(lblVersion, QColor(0x1c, 0x26, 0x40));

    lblDescription = new QLabel(QStringLiteral("The Pellidor developers"), this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setGeometry(twipsRect(*this, 810, 1320, 3165, 330));
    lblDescription->setFont(largeFont());
    setTextColour(lblDescription, Qt::black);
    shrinkToFit(lblDescription);

    Label1 = new QLabel(QStringLiteral("Built with Qt, the free toolkit for cross-platform "
                                       "programs. Our thanks to the Qt developers."),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twipsRect(*this, 720, 1680, 4575, 615));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextColour(Label1, QColor(0x2a, 0x33, 0x48));

    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twipsRect(*this, 4080, 2400, 1380, 465));
    cmdOK->setFont(largeFont());
    const QSize iconSize = twipsSize(*this, 300, 300);
    cmdOK->setIconSize(iconSize);
    cmdOK->setIcon(artwork(QStringLiteral("ok"), iconSize, devicePixelRatioF()));
    // Enter presses it; Escape and the close box close the box the same way.
    cmdOK->setDefault(true);

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    fitFixedDialog(*this, OuterTwips, ControlsTwips);
}

frmAbout::~frmAbout()
{
    if (m_loaded)
        Form_Unload();
}

void frmAbout::setVisible(bool visible)
{
    // Every way of showing or closing the box (exec, OK, Escape, the close
    // box, hide) passes here.
    if (visible && !m_loaded)
        Form_Load();
    QDialog::setVisible(visible);
    if (!visible && m_loaded)
        Form_Unload();
}

void frmAbout::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a shown window knows its frame. The background is wider than the
    // window on purpose and does not count among the controls.
    placeOnFirstShow(*this, parentWidget(), [this] {
        fitFixedDialog(*this, OuterTwips, ControlsTwips);
        shrinkFixedToScreen(*this);
    });
}

void frmAbout::Form_Load()
{
    m_loaded = true;
    setWindowTitle(QStringLiteral("About Pellidor"));
    const ProgramVersion version = m_host.programVersion();
    lblVersion->setText(QStringLiteral("Version %1.%2.%3")
                            .arg(version.major)
                            .arg(version.minor)
                            .arg(version.revision));
    MMControl1->open(joinPath(m_host.programFolder(), QStringLiteral("data1.bnk")));
    MMControl1->play();
}

void frmAbout::Form_Unload()
{
    m_loaded = false;
    MMControl1->close();
}

void frmAbout::cmdOK_Click()
{
    accept();
}
