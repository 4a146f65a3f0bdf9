#include "Tfrm_users.h"

#include "UserTable.h"

#include <QEvent>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QFont songti(int pixels)
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixels);
    return font;
}

} // namespace

Tfrm_users::Tfrm_users(UserTable &users, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("在线用户"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(songti(20));
    resize(kDesignWidth, kDesignHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    DBGridUsers = new QTableView(this);
    DBGridUsers->setFrameShape(QFrame::NoFrame);
    DBGridUsers->setModel(&users);
    DBGridUsers->setFont(songti(21));
    DBGridUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridUsers->setShowGrid(true);
    DBGridUsers->setWordWrap(false);
    QHeaderView *titles = DBGridUsers->horizontalHeader();
    titles->setFont(songti(21));
    titles->setDefaultAlignment(Qt::AlignCenter);
    titles->setSectionsMovable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    // The row indicator.
    DBGridUsers->verticalHeader()->setVisible(true);
    DBGridUsers->verticalHeader()->setDefaultSectionSize(28);
    const int widths[UserTable::ColumnCount] = {194, 316, 224, 183};
    for (int column = 0; column < UserTable::ColumnCount; ++column)
        DBGridUsers->setColumnWidth(column, widths[column]);
    DBGridUsers->setColumnHidden(UserTable::ColConnectedSince, true);
    layout->addWidget(DBGridUsers);
}

void Tfrm_users::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The window holds the main window's keys while it is open: minimised out of sight it would
    // leave the quiz master without F9 and F12. Minimising it closes it; F4 brings it back.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        QTimer::singleShot(0, this, &QDialog::reject);
}

void Tfrm_users::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred, and no larger than the screen it opens on.
    if (const QScreen *screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        resize(std::min(width(), available.width()), std::min(height(), available.height()));
        move(available.center() - rect().center());
    }
}
