#pragma once

#include <QDialog>

// The About box: program name, version and what the program is.
class Tfrm_about : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_about(QWidget *parent = nullptr);
};
