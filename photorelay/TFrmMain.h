#pragma once

#include "ListenerSettings.h"
#include "TransferListener.h"

#include "platform/base/Result.h"

#include <QWidget>

#include <memory>

class QGroupBox;
class QLabel;
class QListWidget;

namespace photorelay {

// The listener's only window: a list of one line per request, in the order of
// log.log. It owns the listener, which is listening from the moment the window
// is made until it is closed. Window thread only; the connection threads reach
// the list through queued calls.
class TFrmMain : public QWidget
{
    Q_OBJECT

public:
    // exeDir: the program folder with its trailing "/". The clock dates the
    // log lines and must outlive the window.
    TFrmMain(QString exeDir,
             const ListenerSettings& settings,
             platform::clock::Clock& clock,
             QWidget* parent = nullptr);
    ~TFrmMain() override;

    // Whether the binding could be opened when the window was made; the
    // program ends when it could not.
    const platform::Status& bindingStatus() const { return m_binding; }

    void FormShow();
    void FormClose();

    const QString exeDir;
    const QString udlPath;
    QGroupBox* sFrmMain = nullptr;
    QListWidget* sListBox = nullptr;
    std::unique_ptr<TransferListener> TCPServer;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void addLine(const QString& line);

    QLabel* m_unusedLabel = nullptr; // kept hidden, as the window always had it
    platform::Status m_binding;
};

} // namespace photorelay
