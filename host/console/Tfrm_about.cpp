/*
 * Builds the modal About dialog: a bold centred program name, the version fixed at build time, a
 * wrapped one-line description and a close button that accepts the dialog, stacked in a vertical
 * layout.
 */
#include "Tfrm_about.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef RUSH_PROJECT_VERSION
// A build that does not define the version shows "1.0".
#define RUSH_PROJECT_VERSION "1.0"
#endif

Tfrm_about::Tfrm_about(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("关于"));
    setModal(true);

    auto *name = new QLabel(QStringLiteral("Ventrel网络抢答器"), this);
    QFont nameFont = name->font();
    nameFont.setPixelSize(18);
    nameFont.setBold(true);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignCenter);

    auto *version = new QLabel(QStringLiteral("版本 ") + QStringLiteral(RUSH_PROJECT_VERSION), this);
    version->setAlignment(Qt::AlignCenter);

    auto *what = new QLabel(QStringLiteral("网络抢答器的主持端：为每位选手亮一盏灯，判定谁先抢答并计时。"), this);
    what->setAlignment(Qt::AlignCenter);
    what->setWordWrap(true);

    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btn_close"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 14);
    layout->setSpacing(10);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addWidget(what);
    layout->addWidget(close, 0, Qt::AlignCenter);
    // Only the width is fixed; the height follows the layout, so a wrapped description makes the
    // box taller.
    setFixedWidth(440);
}
