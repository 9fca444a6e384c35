#include "TFrmMain.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QScrollBar>
#include <QVBoxLayout>

namespace photorelay {

namespace {

const QString Caption = QString::fromUtf8("传输监听");
const QString ListeningCaption = QString::fromUtf8("正在监听客户端...");

} // namespace

TFrmMain::TFrmMain(QString exeDirectory,
                   const ListenerSettings& settings,
                   platform::clock::Clock& clock,
                   QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , exeDir(std::move(exeDirectory))
    , udlPath(exeDir + QLatin1String("cssodbc.udl"))
    , TCPServer(std::make_unique<TransferListener>(exeDir, settings, clock))
    , m_binding(platform::success())
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(Caption);
    setFixedSize(520, 360);

    sFrmMain = new QGroupBox(Caption, this);
    sFrmMain->setObjectName(QStringLiteral("sFrmMain"));
    sListBox = new QListWidget(sFrmMain);
    sListBox->setObjectName(QStringLiteral("sListBox"));
    m_unusedLabel = new QLabel(sFrmMain);
    m_unusedLabel->setObjectName(QStringLiteral("Label1"));
    m_unusedLabel->hide();
    auto* inner = new QVBoxLayout(sFrmMain);
    inner->addWidget(sListBox);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(sFrmMain);

    // The listener calls this under its lock, in log order; queued calls keep
    // that order and never wait for this thread.
    TCPServer->setLineSink([this](const QString& line) {
        QMetaObject::invokeMethod(
            this, [this, line] { addLine(line); }, Qt::QueuedConnection);
    });
    m_binding = TCPServer->start();
}

void TFrmMain::addLine(const QString& line)
{
    // The list follows the newest line unless the operator has scrolled up.
    const QScrollBar* bar = sListBox->verticalScrollBar();
    const bool following = bar->value() == bar->maximum();
    sListBox->addItem(line);
    if (following)
        sListBox->scrollToBottom();
}

TFrmMain::~TFrmMain()
{
    FormClose();
}

void TFrmMain::FormShow()
{
    setWindowTitle(ListeningCaption);
    sFrmMain->setTitle(ListeningCaption);
}

void TFrmMain::FormClose()
{
    // Waits for every connection thread, so no line is queued to a window that is gone.
    TCPServer->stop();
}

void TFrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFrmMain::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

} // namespace photorelay
