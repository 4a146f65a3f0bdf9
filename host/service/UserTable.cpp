/*
 * Keeps the host's open connections as rows sorted by Handle and shows them as a four-column Qt
 * table model, beside a second table of closed connections capped at 250 rows. Every lookup by
 * handle goes through indexOf, a binary search that works only while append and replaceRows keep
 * the Handle order. Each change is wrapped in the model's begin/end calls or followed by
 * dataChanged, so attached views update row by row; only clear resets the whole model.
 */
#include "UserTable.h"

#include <algorithm>

const UserRow *UserTable::findByHandle(qintptr handle) const
{
    const qsizetype i = indexOf(handle);
    return i < 0 ? nullptr : &m_rows.at(i);
}

qsizetype UserTable::indexOf(qintptr handle) const
{
    // lower_bound finds the first row whose Handle is not below handle, and the comparison after
    // it confirms the match, so a missing handle or an empty table gives -1.
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), handle,
                                     [](const UserRow &r, qintptr h) { return r.Handle < h; });
    return (it != m_rows.end() && it->Handle == handle) ? it - m_rows.begin() : -1;
}

void UserTable::append(const UserRow &row)
{
    // The new row goes to its sorted place: with handles 5 and 9 present, handle 7 lands at row 1,
    // and beginInsertRows is told that same row.
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), row.Handle,
                                     [](const UserRow &r, qintptr h) { return r.Handle < h; });
    const int at = static_cast<int>(it - m_rows.begin());
    beginInsertRows({}, at, at);
    m_rows.insert(at, row);
    endInsertRows();
}

void UserTable::setLogin(qintptr handle, const QString &userName, const QString &version, int seat)
{
    const qsizetype i = indexOf(handle);
    if (i < 0)
        return;
    m_rows[i].Username = userName;
    m_rows[i].Version = version;
    m_rows[i].Seat = seat;
    emit dataChanged(index(int(i), 0), index(int(i), ColumnCount - 1));
}

void UserTable::setResult(qintptr handle, const QString &result)
{
    const qsizetype i = indexOf(handle);
    if (i < 0)
        return;
    m_rows[i].ApplicationName = result;
    // ApplicationName is displayed only in the result column, so only that one cell is reported as
    // changed.
    emit dataChanged(index(int(i), ColCost), index(int(i), ColCost));
}

void UserTable::clearResults()
{
    for (UserRow &row : m_rows)
        row.ApplicationName.clear();
    // An empty table would give a last row of -1, so it emits nothing.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, ColCost), index(int(m_rows.size()) - 1, ColCost));
}

bool UserTable::take(qintptr handle, UserRow *row)
{
    const qsizetype i = indexOf(handle);
    if (i < 0)
        return false;
    beginRemoveRows({}, int(i), int(i));
    *row = m_rows.takeAt(i);
    endRemoveRows();
    return true;
}

void UserTable::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int UserTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int UserTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant UserTable::data(const QModelIndex &index, int role) const
{
    // A view holding an index from before a removal can ask for a row past the end; it gets no
    // data.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    if (role != Qt::DisplayRole)
        return {};
    const UserRow &row = m_rows.at(index.row());
    switch (index.column()) {
    case ColIPAddress: return row.IPAddress;
    case ColUsername: return row.Username;
    case ColConnectedSince: return row.ConnectedSince.toString(QStringLiteral("hh:mm:ss"));
    case ColCost: return row.ApplicationName;
    default: return {};
    }
}

QVariant UserTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColIPAddress: return QStringLiteral("IP地址");
    case ColUsername: return QStringLiteral("参赛队");
    case ColConnectedSince: return QStringLiteral("连接时间");
    case ColCost: return QStringLiteral("耗时");
    default: return {};
    }
}

void HistoryTable::append(const HistoryRow &row)
{
    // At 250 rows the oldest row goes first, so the 251st append still leaves 250 rows.
    if (m_rows.size() >= kMaxRows)
        m_rows.removeFirst();
    m_rows.append(row);
}

bool operator==(const UserRow &a, const UserRow &b)
{
    // All seven fields count, including Version and Handle, which no column shows; replaceRows
    // relies on this to skip rows that did not change.
    return a.IPAddress == b.IPAddress && a.Username == b.Username && a.ConnectedSince == b.ConnectedSince &&
           a.ApplicationName == b.ApplicationName && a.Version == b.Version && a.Handle == b.Handle && a.Seat == b.Seat;
}

void UserTable::replaceRows(const QList<UserRow> &rows)
{
    // Both lists are in Handle order: rows that left are removed, rows that came are inserted,
    // rows that changed are told as changed, so that a view keeps its selection and scrolling.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < m_rows.size() || j < rows.size()) {
        // A removal leaves i where it is, because the next row moves into its place, and leaves j
        // so the same incoming row is compared again. The incoming list must be sorted by Handle
        // too, or equal handles are never paired.
        if (j == rows.size() || (i < m_rows.size() && m_rows.at(i).Handle < rows.at(j).Handle)) {
            beginRemoveRows({}, int(i), int(i));
            m_rows.removeAt(i);
            endRemoveRows();
        } else if (i == m_rows.size() || rows.at(j).Handle < m_rows.at(i).Handle) {
            beginInsertRows({}, int(i), int(i));
            m_rows.insert(i, rows.at(j));
            endInsertRows();
            ++i;
            ++j;
        } else {
            if (!(m_rows.at(i) == rows.at(j))) {
                m_rows[i] = rows.at(j);
                emit dataChanged(index(int(i), 0), index(int(i), ColumnCount - 1));
            }
            ++i;
            ++j;
        }
    }
}
