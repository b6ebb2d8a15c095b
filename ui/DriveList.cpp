#include "ui/DriveList.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QDir>
#include <QShortcut>
#include <QSignalBlocker>

namespace {

// A combo box's own interface names it after its current entry on Linux, so
// a screen reader says "/": this one says the list's name, and the entry as
// its value.
class DriveListAccessible : public QAccessibleWidget
{
public:
    explicit DriveListAccessible(DriveList* list) : QAccessibleWidget(list, QAccessible::ComboBox)
    {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return list()->currentText();
        // Without a caption, the list's access key is a shortcut of its own.
        if (kind == QAccessible::Accelerator) {
            const QList<QShortcut*> keys =
                list()->findChildren<QShortcut*>(Qt::FindDirectChildrenOnly);
            if (!keys.isEmpty())
                return keys.constFirst()->key().toString(QKeySequence::NativeText);
        }
        return QAccessibleWidget::text(kind);
    }

    // The choices, as the combo box's own interface has them.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(list()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == list()->view() ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction())
            list()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    DriveList* list() const { return static_cast<DriveList*>(widget()); }
};

QAccessibleInterface* driveListAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("DriveList") && object && object->isWidgetType())
        return new DriveListAccessible(static_cast<DriveList*>(object));
    return nullptr;
}

} // namespace

DriveList::DriveList(Host& host, QWidget* parent) : QComboBox(parent), m_host(host)
{
    static const bool accessible = [] {
        QAccessible::installFactory(driveListAccessible);
        return true;
    }();
    static_cast<void>(accessible);
    refresh();
    connect(this, &QComboBox::currentIndexChanged, this, &DriveList::driveChanged);
}

QString DriveList::drive() const
{
    return currentData().toString();
}

void DriveList::setDrive(const QString& root)
{
    setCurrentIndex(findData(root));
}

QString DriveList::driveOf(const QString& folder) const
{
    QString best;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemData(i).toString();
        const bool holds =
            folder == root ||
            folder.startsWith(root.endsWith(QDir::separator()) ? root : root + QDir::separator());
        if (holds && root.size() > best.size())
            best = root;
    }
    return best;
}

void DriveList::refresh()
{
    const QSignalBlocker blocker(this);
    const QString chosen = drive();
    clear();
    for (const Volume& volume : m_host.volumes()) {
        const QString shown = volume.label.isEmpty()
                                  ? volume.root
                                  : QStringLiteral("%1 [%2]").arg(volume.root, volume.label);
        addItem(shown, volume.root);
    }
    setCurrentIndex(findData(chosen));
}

void DriveList::showPopup()
{
    refresh();
    QComboBox::showPopup();
}
