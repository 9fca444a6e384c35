/*
 * Runs one spreadsheet conversion behind a small progress window and turns its outcome into an
 * exit code. Paint and show events both queue StartConversion, and m_started lets just the first
 * call through. The conversion runs on the window's own thread, so the progress callback has to
 * repaint and process events itself. The outcome is left in m_exitCode and m_finished before
 * jobEnded is emitted.
 */
#include "TForm1.h"

#include "CommandLine.h"

#include "common/sheetimport/SheetToDbf.h"
#include "platform/ui/MessageService.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace sheetconv {

namespace {

const QString Caption = QStringLiteral("数据转换中");
// How long the job waits for the window's first paint.
constexpr int NoPaintStartMs = 1000;

} // namespace

TForm1::TForm1(platform::ui::MessageService& messages, QStringList arguments, QWidget* parent)
    : QWidget(parent)
    , m_messages(messages)
    , m_arguments(std::move(arguments))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Caption);
    resize(360, 120);

    sfrm1 = new QGroupBox(Caption, this);
    sfrm1->setObjectName(QStringLiteral("sfrm1"));
    lbl1 = new QLabel(sfrm1);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl1->setAlignment(Qt::AlignCenter);
    // A QLabel has no clicked signal, so the form watches the label's events and calls lbl1Click
    // itself.
    lbl1->installEventFilter(this);
    progressBar1 = new QProgressBar(sfrm1);
    progressBar1->setObjectName(QStringLiteral("progressBar1"));
    progressBar1->setRange(0, 100);
    progressBar1->setTextVisible(true);
    progressBar1->setVisible(false);

    auto* inner = new QVBoxLayout(sfrm1);
    inner->addWidget(lbl1);
    inner->addWidget(progressBar1);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(sfrm1);

    // The window's first paint shows what the job is about to do; the job
    // starts once it is on the screen.
    if (const auto paths = parseCommandLine(m_arguments); paths) {
        lbl1->setText(QStringLiteral("正在导入..."));
        progressBar1->setVisible(true);
        progressBar1->setValue(0);
    } else {
        lbl1->setWordWrap(true);
        lbl1->setText(paths.error().message);
    }
}

void TForm1::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // The zero timer lets painting finish before the job starts from the event loop; run directly
    // here, the job would call repaint() inside a paint event. Later paints queue further calls,
    // which m_started turns away.
    QTimer::singleShot(0, this, &TForm1::StartConversion);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window that is never painted (shown minimised) still runs its job.
    QTimer::singleShot(NoPaintStartMs, this, &TForm1::StartConversion);
}

void TForm1::StartConversion()
{
    if (m_started)
        return;
    // Set before show() and the conversion, because events processed during the job can deliver
    // more queued calls while this one is still running.
    m_started = true;
    show();
    auto paths = parseCommandLine(m_arguments);
    if (!paths) {
        // Nothing is converted; the window stays until the operator closes it.
        m_exitCode = BadCommandLine;
        showFailure(paths.error().message);
        return;
    }

    ConvertSheet(paths->spreadsheet, paths->table);

    progressBar1->setValue(100);
    lbl1->setText(QStringLiteral("导入完成!"));
    // Set before the signal, so that a directly connected slot already reads the final state.
    m_finished = true;
    emit jobEnded();
}

void TForm1::ConvertSheet(const QString& spreadsheetPath, const QString& dbfPath)
{
    common::sheetimport::Options options;
    options.acceptLongHeader = [this](const QString& header) {
        const platform::ui::MessageRequest question{QStringLiteral("系统提示"),
                                                    QStringLiteral("字段名") + header +
                                                        QStringLiteral("太长，如继续操作，系统将自动\n") +
                                                        QStringLiteral("截取前10个字符作为字段名，是否继续操作？"),
                                                    platform::ui::MessageIcon::Question,
                                                    platform::ui::MessageButtons::YesNo,
                                                    {}};
        // Any answer other than Yes, including a dismissed question, counts as a refusal.
        return m_messages.show(question, this) == platform::ui::Answer::Yes;
    };
    options.progress = [this](int percent) {
        // A repeated percentage is skipped: if 42 is reported ten times in a row, the bar is
        // painted and events are processed once.
        if (progressBar1->value() != percent) {
            progressBar1->setValue(percent);
            progressBar1->repaint();
            // The window keeps painting (uncovered, moved) while the job runs;
            // the operator's input waits for its end.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    };

    auto result = common::sheetimport::convertSpreadsheet(spreadsheetPath, dbfPath, options);
    if (result) {
        m_exitCode = Converted;
    } else if (result.error().code == common::sheetimport::Cancelled) {
        // No message here, since the operator made this choice and already knows of it.
        m_exitCode = CancelledByOperator;
    } else {
        showFailure(result.error().message);
        m_exitCode = ConversionFailed;
    }
}

void TForm1::lbl1Click()
{
    // m_exitCode stays as it is, so after a wrong command line a click still ends with
    // BadCommandLine.
    m_finished = true;
    emit closeRequested();
    close();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lbl1 && event->type() == QEvent::MouseButtonRelease) {
        lbl1Click();
        // Returning true keeps the release from the label; the button isn't checked, so a right
        // click counts too.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::showFailure(const QString& text)
{
    m_messages.inform(QCoreApplication::applicationName(), text, platform::ui::MessageIcon::Critical, this);
}

} // namespace sheetconv
