/*
 * Presents a Query to Qt views as a table whose row count is the number of rows announced so far,
 * not the number the query holds. Row numbers are 0-based here, while the query's current record
 * is 1-based. The query reports its changes through one listener, which turns them into the
 * matching model signals; growth comes separately, when the view calls fetchMore. While a reset,
 * insertion or removal is being announced, a shared flag makes canFetchMore refuse, so the view's
 * requests wait. Edits go into the query's buffer and reach the table when the query posts.
 */
#include "QueryModel.h"

#include "Query.h"

namespace platform::db {

namespace {

// Views ask for rows from within the signals of a change; rows are handed
// out only once it is over, so that no change runs inside another.
class Changing
{
public:
    explicit Changing(bool& flag)
        : m_flag(flag)
        , m_was(flag)
    {
        m_flag = true;
    }
    // Puts back the earlier value instead of false, so an inner guard that ends leaves an outer
    // one in force.
    ~Changing() { m_flag = m_was; }
    Changing(const Changing&) = delete;
    Changing& operator=(const Changing&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

} // namespace

QueryModel::QueryModel(QObject* parent)
    : QAbstractTableModel(parent)
{}

QueryModel::~QueryModel()
{
    // The listener captures this model, so it has to be gone before the model is.
    if (m_query)
        m_query->setListener(nullptr);
}

void QueryModel::setQuery(Query* query)
{
    beginResetModel();
    if (m_query)
        m_query->setListener(nullptr);
    m_query = query;
    m_rows = 0;
    listen();
    endReset();
}

void QueryModel::endReset()
{
    const Changing changing(m_changing);
    endResetModel();
}

void QueryModel::listen()
{
    if (!m_query)
        return;
    // The change travels as an int because the header only forward-declares Query and so cannot
    // name its nested enum.
    m_query->setListener([this](Query::Change change, int row) { queryChanged(static_cast<int>(change), row); });
}

void QueryModel::queryChanged(int change, int row)
{
    switch (static_cast<Query::Change>(change)) {
    case Query::Change::Reset:
        beginResetModel();
        m_rows = 0;
        endReset();
        break;
    case Query::Change::Destroyed:
        beginResetModel();
        // Cleared inside the reset, so that neither the view's questions nor the destructor reach
        // the query that is going away.
        m_query = nullptr;
        m_rows = 0;
        endReset();
        break;
    case Query::Change::RowsFetched:
        // The view asks for them through fetchMore.
        break;
    case Query::Change::RowChanged:
        if (row < m_rows)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        break;
    case Query::Change::RowInserted:
        // A row directly after the last announced one still counts as visible: with 256 rows
        // shown, row 256 is inserted here, while row 300 is left for fetchMore to deliver.
        if (row <= m_rows) {
            const Changing changing(m_changing);
            beginInsertRows({}, row, row);
            ++m_rows;
            endInsertRows();
        }
        break;
    case Query::Change::RowAboutToBeRemoved:
        // Decided before the row goes and kept for RowRemoved, so that beginRemoveRows and
        // endRemoveRows run as a pair or not at all.
        m_removing = row < m_rows;
        if (m_removing)
            beginRemoveRows({}, row, row);
        break;
    case Query::Change::RowRemoved:
        if (m_removing) {
            const Changing changing(m_changing);
            --m_rows;
            m_removing = false;
            endRemoveRows();
        }
        break;
    }
}

int QueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_query ? 0 : m_rows;
}

int QueryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_query ? 0 : m_query->fieldCount();
}

QVariant QueryModel::data(const QModelIndex& index, int role) const
{
    if (!m_query || !index.isValid() || index.row() >= m_rows)
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // The row under edit shows the buffer's unposted values; the others show their rows as read.
    const bool editing = m_query->state() == Query::State::Edit && m_query->recNo() == index.row() + 1;
    const QVariant v = editing ? m_query->value(index.column()) : m_query->valueAt(index.row(), index.column());
    if (role == Qt::DisplayRole && v.metaType().id() == QMetaType::QByteArray)
        return v.isNull() ? QVariant() : QVariant(QStringLiteral("(BLOB)"));
    return v;
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_query)
        return {};
    if (orientation == Qt::Horizontal)
        return m_query->fieldName(section);
    return section + 1;
}

Qt::ItemFlags QueryModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_editable && index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}

bool QueryModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_editable || !m_query || role != Qt::EditRole || !index.isValid() || index.row() >= m_rows)
        return false;
    const bool sameRow = m_query->recNo() == index.row() + 1;
    if (m_query->state() == Query::State::Edit && !sameRow) {
        // Leaving an edited row posts it, as a data-aware grid does.
        const Status posted = m_query->post();
        if (!posted.ok()) {
            m_lastError = posted.error().message;
            return false;
        }
    }
    // Only now may the current record change, since the edit buffer belongs to the row being left.
    if (!m_query->moveTo(index.row() + 1))
        return false;
    Status s = m_query->edit();
    if (s.ok())
        s = m_query->setFieldValue(m_query->fieldName(index.column()), value);
    if (!s.ok()) {
        m_lastError = s.error().message;
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

bool QueryModel::canFetchMore(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_query || !m_query->isOpen() || m_changing)
        return false;
    // Either the query has read rows the view has not been told of, or its cursor is still open
    // and may yield more.
    return m_rows < m_query->fetchedRowCount() || !m_query->isComplete();
}

void QueryModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // A query that knows all its rows (a keyed one) hands them over at once:
    // the view asks only for the values it shows.
    const int wanted = m_query->isComplete() ? m_query->fetchedRowCount() : m_rows + m_batch;
    // With 256 rows shown, a batch of 256 and 300 rows read, wanted is 512 and 212 more are
    // requested. If the source ends at 400, rows 256 to 399 are announced.
    if (m_query->fetchedRowCount() < wanted)
        m_query->fetchMore(wanted - m_query->fetchedRowCount());
    const int available = std::min(wanted, m_query->fetchedRowCount());
    if (available <= m_rows)
        return;
    const Changing changing(m_changing);
    beginInsertRows({}, m_rows, available - 1);
    m_rows = available;
    endInsertRows();
}

} // namespace platform::db
