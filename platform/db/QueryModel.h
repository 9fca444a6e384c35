#pragma once

#include <QAbstractTableModel>

namespace platform::db {

class Query;

// A table model for grids, fed from an open Query. Rows are handed to the
// view as it scrolls (canFetchMore/fetchMore), so a 100 000-row roster shows
// at once. Editing (when allowed) goes through the query's own Edit/Post:
// a changed cell puts its row in edit state, and moving to another row
// posts the edit first, as a data-aware grid does. The model listens to the
// query, so posts, appends, deletes and requeries made elsewhere show.
// User-interface thread; the query must outlive the model or be detached
// with setQuery(nullptr).
class QueryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit QueryModel(QObject* parent = nullptr);
    ~QueryModel() override;

    void setQuery(Query* query);
    Query* query() const { return m_query; }
    void setEditable(bool editable) { m_editable = editable; }
    // Rows handed to the view per fetch while the query is still reading.
    void setBatchSize(int rows) { m_batch = rows > 0 ? rows : 1; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;

    // The last refused edit, for the form to show.
    const QString& lastError() const { return m_lastError; }

private:
    void listen();
    void endReset();
    void queryChanged(int change, int row);

    Query* m_query = nullptr;
    int m_rows = 0; // rows shown to the view so far
    int m_batch = 256;
    bool m_editable = false;
    bool m_changing = false;
    bool m_removing = false;
    QString m_lastError;
};

} // namespace platform::db
