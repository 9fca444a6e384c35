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

// The converter's only window. Built with the command line, it runs the whole
// conversion at once (before any event loop runs), shows its progress and
// reports failures through the message service; the program then ends unless
// the command line was wrong, in which case the window waits for the
// operator to close it.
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

    // True once the job has run through and the program should end.
    bool finished() const { return m_finished; }
    int exitCode() const { return m_exitCode; }

    void StartConversion();
    void ConvertSheet(const QString& spreadsheetPath, const QString& dbfPath);
    void lbl1Click();

    QGroupBox* sfrm1 = nullptr;
    QLabel* lbl1 = nullptr;
    QProgressBar* progressBar1 = nullptr;

signals:
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFailure(const QString& text);

    platform::ui::MessageService& m_messages;
    QStringList m_arguments;
    bool m_finished = false;
    int m_exitCode = Converted;
};

} // namespace sheetconv
