/*
 * Builds a dialog whose read-only grid shows a workbook through a model. The model is brought up
 * to date by refresh(): at once when the dialog is shown or an area is selected, and from the
 * event loop after a reported change. Changes reported while the dialog is hidden are skipped,
 * because showing it refreshes anyway.
 */
#include "TForm2.h"

#include "SheetTableModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace gridbook {

TForm2::TForm2(const SpreadsheetBook& book, QWidget* parent)
    : QDialog(parent)
    , Sheet(new QTableView(this))
    , Button1(new QPushButton(QStringLiteral("确定"), this))
    , Panel1(new QFrame(this))
    , Label1(new QLabel(this))
    , m_model(new SheetTableModel(book, this))
{
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(QStringLiteral("读写excel文件结果"));
    Sheet->setObjectName(QStringLiteral("Sheet"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Label1->setObjectName(QStringLiteral("Label1"));

    Sheet->setModel(m_model);
    Sheet->horizontalHeader()->hide();
    Sheet->verticalHeader()->hide();
    Sheet->setFont(QFont(QStringLiteral("MS Sans Serif")));
    Sheet->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Explicitly hidden children stay hidden when show() shows the dialog.
    Button1->hide();
    Label1->hide();

    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->addWidget(Label1);
    panelLayout->addStretch();
    panelLayout->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Sheet, 1);
    layout->addWidget(Panel1);

    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
}

void TForm2::showBook()
{
    m_model->refresh();
    show();
}

void TForm2::bookChanged()
{
    if (!isVisible() || m_updateQueued)
        return;
    m_updateQueued = true;
    // With `this` as context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that a change reported during the refresh queues another.
        m_updateQueued = false;
        m_model->refresh();
    });
}

void TForm2::selectArea(int column, int row, int endColumn, int endRow)
{
    m_model->refresh();
    // Model indexes take the row first: arguments (1, 2, 3, 2) select columns 1 to 3 of row 2.
    Sheet->selectionModel()->select(QItemSelection(m_model->index(row, column), m_model->index(endRow, endColumn)),
                                    QItemSelectionModel::ClearAndSelect);
}

} // namespace gridbook
