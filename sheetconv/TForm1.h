#pragma once

#include <QStringList>
#include <QWidget>

class QGroupBox;
class QLabel;
class QProgressBar;

namespace platform::ui {
class MessageService;
}

namespace sheetconv {

// The converter's only window. Built with the command line, it shows what it
// is about to do (or why the command line is wrong); once shown and painted
// it runs the whole conversion, shows its progress and reports failures
// through the message service, then says jobEnded and the program ends. A
// wrong command line is reported and the window waits for the operator to
// close it.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    enum ExitCode
    {
        Converted = 0,
        ConversionFailed = 1,
        BadCommandLine = 2,
        CancelledByOperator = 3,
    };

    TForm1(platform::ui::MessageService& messages, QStringList arguments, QWidget* parent = nullptr);

    // True once the job has run through (or the operator closed the window)
    // and the program should end.
    bool finished() const { return m_finished; }
    int exitCode() const { return m_exitCode; }

    // Runs the job once: the first call after the window is painted (or a
    // while after it is shown) does it, later calls do nothing.
    void StartConversion();
    void ConvertSheet(const QString& spreadsheetPath, const QString& dbfPath);
    void lbl1Click();

    QGroupBox* sfrm1 = nullptr;
    QLabel* lbl1 = nullptr;
    QProgressBar* progressBar1 = nullptr;

signals:
    void closeRequested();
    // The job has run through; the program ends.
    void jobEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showFailure(const QString& text);

    platform::ui::MessageService& m_messages;
    QStringList m_arguments;
    bool m_started = false;
    bool m_finished = false;
    int m_exitCode = Converted;
};

} // namespace sheetconv
