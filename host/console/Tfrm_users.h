#pragma once

#include <QDialog>

class QTableView;
class UserTable;

// The online users window "在线用户": the connected contestant programs with each one's result
// in the current rush, a live view of the user table the window's thread keeps.
class Tfrm_users : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_users(UserTable &users, QWidget *parent = nullptr);

    static constexpr int kDesignWidth = 795;
    static constexpr int kDesignHeight = 788;

    QTableView *DBGridUsers = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
};
