#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QString>

// One row per open connection, logged in or not, in ascending order of Handle.
struct UserRow
{
    QString IPAddress;      // peer address ":" port
    QString Username;       // empty until the log-in is accepted
    QDateTime ConnectedSince;
    QString ApplicationName; // the result in the current rush: empty, an elapsed time or "犯规"
    QString Version;
    qintptr Handle = -1;
    int Seat = 0; // the contestant number taken at log-in, 0 for none
};
bool operator==(const UserRow &a, const UserRow &b);

// The user table, with a Qt table model on top for the online users window: its column titles
// are the window's, its cells centred.
// Texts are kept whole: a long team name must still match its contestant.
class UserTable : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColIPAddress, ColUsername, ColConnectedSince, ColCost, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    const QList<UserRow> &rows() const { return m_rows; }
    qsizetype size() const { return m_rows.size(); }
    const UserRow *findByHandle(qintptr handle) const;

    void append(const UserRow &row); // keeps Handle order
    void setLogin(qintptr handle, const QString &userName, const QString &version, int seat);
    void setResult(qintptr handle, const QString &result);
    void clearResults();
    // Removes and returns the row of that handle, if any.
    bool take(qintptr handle, UserRow *row);
    void clear();
    // Becomes a copy of another table's rows (the window's mirror of the service's table),
    // telling views row by row what left, came and changed.
    void replaceRows(const QList<UserRow> &rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    qsizetype indexOf(qintptr handle) const;

    QList<UserRow> m_rows;
};

// One row per closed connection that had a user row, oldest first, at most 250 rows.
struct HistoryRow
{
    QString IPAddress;
    QString Username;
    QDateTime Connect;
    QDateTime Disconnect;
    QString ApplicationName;
    QString Version;
};

class HistoryTable
{
public:
    static constexpr qsizetype kMaxRows = 250;

    const QList<HistoryRow> &rows() const { return m_rows; }
    qsizetype size() const { return m_rows.size(); }
    void append(const HistoryRow &row); // drops the oldest row first when full

private:
    QList<HistoryRow> m_rows;
};
