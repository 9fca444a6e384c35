#pragma once

#include "CardPrintJob.h"
#include "snapdesk/core/TForm.h"

#include "platform/winmsg/wintypes.h"

#include <QMetaObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QShowEvent;

namespace platform::db {
class Query;
}
namespace platform::winmsg {
class QtMessageTarget;
}

namespace snapdesk {

// The card-print set-up "打印设置": the operator picks a card template and
// the records (the current photo, all, a range of sequence numbers or a
// condition on one column) and prints their cards through the card printing
// program. The current record prints at once; a set prints on a job thread
// that runs the program once per record while the dialog shows the progress
// and offers to cancel. One job at a time: a new print starts only after the
// previous job's thread has ended. Created once at start-up and reused;
// user-interface thread only (the job thread reaches it through queued calls).
class TPrintSetFrm : public TForm
{
    Q_OBJECT

public:
    TPrintSetFrm(Services& services, Forms& forms);
    ~TPrintSetFrm() override;

    // Handlers.
    void FormShow();
    void rbMode1Click();
    void rbMode2Click();
    void rbMode3Click();
    void rbMode4Click();
    void rbZMClick();
    void rbFMClick();
    void rbCurrentClick();
    void rbAllClick();
    void rbSerialClick();
    void rbConditionClick();
    void suiButton1Click();
    void suiButton2Click();
    void OnPrintProgress(std::uint32_t total, std::uint32_t done);

    // Fits the preview picture into its panel, centred, keeping its proportions.
    void FitPreview();

    // A job thread is still running (printing, or finishing the card it was
    // printing when it was cancelled).
    bool jobRunning() const { return m_worker.joinable(); }

    // Template.
    QGroupBox* templateGroup;
    QRadioButton* rbMode1;
    QRadioButton* rbMode2;
    QRadioButton* rbMode3;
    QRadioButton* rbMode4;
    QLabel* customLabel;
    QWidget* plPic;
    QLabel* ImgMode;

    // Records.
    QGroupBox* rangeGroup;
    QRadioButton* rbCurrent;
    QRadioButton* rbAll;
    QRadioButton* rbSerial;
    QLineEdit* edtSerial1;
    QLabel* serialToLabel;
    QLineEdit* edtSerial2;
    QRadioButton* rbCondition;
    QGroupBox* gbCondition;
    QLabel* fieldLabel;
    QComboBox* cbConditionField;
    QCheckBox* cbLike;
    QLabel* valueLabel;
    QLineEdit* edtFieldData1;
    QLabel* valueToLabel;
    QLineEdit* edtFieldData2;

    // Sides and options.
    QGroupBox* gbPageSelect;
    QRadioButton* rbZM;
    QRadioButton* rbFM;
    QRadioButton* rbSM;
    QCheckBox* cbNoPicPrint;
    QCheckBox* cbAutoSizePic;

    QPushButton* suiButton1;
    QPushButton* suiButton2;
    QProgressBar* pbProcess;

    // The program folder, ending in "/".
    QString exeDir;
    // A job thread is printing a set of records; suiButton1 reads "取消".
    bool printing = false;

signals:
    // The job thread has ended and been joined.
    void printJobEnded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void connectHandlers();
    int chosenTemplate() const;
    void showPreview(int number, bool back);
    void enableRange(bool sides, bool condition, bool serial);
    void warn(const QString& text, QWidget* focus = nullptr);
    void tellMain(const QString& text);
    void cancelJob();
    void printCurrentRecord();
    void printRecordSet();
    bool openPrintQuery();
    platform::Status runPrintQuery(bool asNumbers);
    PrintChoices currentChoices() const;
    void pushChoices();
    void startJob(std::vector<CardRecord> records);
    void jobEnded(std::uint64_t id, const PrintJobOutcome& outcome);
    LRESULT jobMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // The print query, bound to the roster's connection while a set is read.
    std::unique_ptr<platform::db::Query> qryPrintSet;

    std::unique_ptr<PrintJob> m_job;
    std::thread m_worker;
    // The job whose reports count; reports of a cancelled job are ignored.
    std::uint64_t m_jobId = 0;
    std::uint64_t m_activeJob = 0;
    std::vector<QMetaObject::Connection> m_choiceWatch;
    // Where the job thread posts its progress and its end.
    platform::winmsg::QtMessageTarget* m_jobTarget = nullptr;
    bool m_previewShown = false;
};

} // namespace snapdesk
