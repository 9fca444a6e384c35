/*
 * Prints cards either for the current record, through a job file and a detached program, or for a
 * set of records, through a PrintJob on a worker thread. The confirm button first replaces the
 * active template and then takes one of these routes; the second one queries the roster, copies
 * the records out and starts the thread. The worker's callbacks only post messages, which
 * jobMessage sorts by job number. A job lives from startJob to jobEnded, but the printing flag
 * already drops on cancelling or on the last progress report, so the dialog can look idle while a
 * thread is still ending.
 */
#include "TPrintSetFrm.h"

#include "TaboutFrm.h"
#include "snapdesk/shell/TmainFrm.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/paths/Paths.h"
#include "platform/process/Launcher.h"
#include "platform/textfile/TextFile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageService.h"
#include "platform/winmsg/qt/QtMessageTarget.h"
#include "platform/winmsg/winmsg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <array>

namespace snapdesk {

namespace {

using platform::ui::MessageIcon;
using platform::ui::named;
using platform::ui::namedText;

const QString WarningCaption = u"警告信息"_qs;
const QString OkCaption = u"确定"_qs;
const QString CancelCaption = u"取消"_qs;
const QString JobFileName = u"picprintset.ini"_qs;
// Shown when "确定" is pressed while a cancelled job still waits for the card
// it was printing: one job prints at a time.
const QString JobStillEnding = u"上一个打印任务正在结束,请稍候再打印!"_qs;

// What the job thread posts to the dialog: wParam the job's number; progress
// carries the records done, the end the count of timed-out cards and, in its
// top bit, whether the job was cancelled.
constexpr UINT WM_PRINT_PROGRESS = 0x8110;
constexpr UINT WM_PRINT_ENDED = 0x8111;
// The bit lies above any 32-bit count, so count and flag share one LPARAM without touching. This
// needs an LPARAM of 64 bits.
constexpr LPARAM CancelledBit = LPARAM(1) << 40;

} // namespace

TPrintSetFrm::TPrintSetFrm(Services& services, Forms& forms)
    : TForm(services, forms, u"PrintSetFrm"_qs, u"打印设置"_qs)
    , exeDir(platform::paths::exeDir())
{
    buildControls();
    connectHandlers();
    // Made before any job can start, because startJob takes the handle it posts to from here.
    m_jobTarget = new platform::winmsg::QtMessageTarget(
        [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) { return jobMessage(message, wParam, lParam); }, this);
}

TPrintSetFrm::~TPrintSetFrm()
{
    // The job thread finishes the card it is printing (bounded by the
    // printing program's time-out) and stops.
    if (m_job)
        m_job->cancelRequested.store(1);
    // The worker holds a raw pointer to m_job, and destroying a std::thread that is still joinable
    // ends the process. The join must therefore come before the members are destroyed.
    if (m_worker.joinable())
        m_worker.join();
}

void TPrintSetFrm::buildControls()
{
    setFixedSize(560, 420);

    // Radio buttons exclude one another among siblings, so the parent group box decides what forms
    // one choice: the templates, the ranges or the sides. Moving a button to another parent would
    // change which ones it switches off.
    templateGroup = named<QGroupBox>(this, "templateGroup", {10, 8, 250, 300});
    templateGroup->setTitle(u"模板选择"_qs);
    rbMode1 = namedText<QRadioButton>(templateGroup, "rbMode1", u"模板1"_qs, {10, 22, 56, 22});
    rbMode2 = namedText<QRadioButton>(templateGroup, "rbMode2", u"模板2"_qs, {68, 22, 56, 22});
    rbMode3 = namedText<QRadioButton>(templateGroup, "rbMode3", u"模板3"_qs, {126, 22, 56, 22});
    rbMode4 = namedText<QRadioButton>(templateGroup, "rbMode4", u"模板4"_qs, {184, 22, 56, 22});
    rbMode1->setChecked(true);
    plPic = named<QWidget>(templateGroup, "plPic", {10, 50, 230, 210});
    ImgMode = named<QLabel>(plPic, "ImgMode", {0, 0, 230, 210});
    // The label stretches its picture to its own size. The proportions are kept only because
    // FitPreview sets the label's geometry to match the picture.
    ImgMode->setScaledContents(true);
    customLabel = namedText<QLabel>(templateGroup, "customLabel", u"(各单位模板可自行定制)"_qs, {10, 268, 230, 22});

    rangeGroup = named<QGroupBox>(this, "rangeGroup", {270, 8, 280, 200});
    rangeGroup->setTitle(u"数据范围"_qs);
    rbCurrent = namedText<QRadioButton>(rangeGroup, "rbCurrent", u"当前"_qs, {10, 22, 60, 22});
    rbAll = namedText<QRadioButton>(rangeGroup, "rbAll", u"全部"_qs, {80, 22, 60, 22});
    rbCurrent->setChecked(true);
    rbSerial = namedText<QRadioButton>(rangeGroup, "rbSerial", u"顺序号"_qs, {10, 50, 70, 22});
    edtSerial1 = namedText<QLineEdit>(rangeGroup, "edtSerial1", u"1"_qs, {84, 50, 70, 22});
    serialToLabel = namedText<QLabel>(rangeGroup, "serialToLabel", u"到"_qs, {160, 50, 20, 22});
    edtSerial2 = namedText<QLineEdit>(rangeGroup, "edtSerial2", u"1"_qs, {184, 50, 70, 22});
    rbCondition = namedText<QRadioButton>(rangeGroup, "rbCondition", u"条件范围"_qs, {10, 78, 90, 22});
    gbCondition = named<QGroupBox>(rangeGroup, "gbCondition", {10, 102, 260, 90});
    fieldLabel = namedText<QLabel>(gbCondition, "fieldLabel", u"字段"_qs, {8, 10, 40, 22});
    cbConditionField = named<QComboBox>(gbCondition, "cbConditionField", {50, 10, 130, 22});
    cbConditionField->setEditable(true);
    cbLike = namedText<QCheckBox>(gbCondition, "cbLike", u"模糊"_qs, {190, 10, 60, 22});
    valueLabel = namedText<QLabel>(gbCondition, "valueLabel", u"取值"_qs, {8, 50, 40, 22});
    edtFieldData1 = named<QLineEdit>(gbCondition, "edtFieldData1", {50, 50, 85, 22});
    valueToLabel = namedText<QLabel>(gbCondition, "valueToLabel", u"到"_qs, {140, 50, 20, 22});
    edtFieldData2 = named<QLineEdit>(gbCondition, "edtFieldData2", {164, 50, 85, 22});

    gbPageSelect = named<QGroupBox>(this, "gbPageSelect", {270, 214, 280, 64});
    gbPageSelect->setTitle(u"设置"_qs);
    rbZM = namedText<QRadioButton>(gbPageSelect, "rbZM", u"正面"_qs, {10, 22, 56, 22});
    rbFM = namedText<QRadioButton>(gbPageSelect, "rbFM", u"反面"_qs, {70, 22, 56, 22});
    rbSM = namedText<QRadioButton>(gbPageSelect, "rbSM", u"双面"_qs, {130, 22, 56, 22});
    rbZM->setChecked(true);
    cbNoPicPrint = namedText<QCheckBox>(gbPageSelect, "cbNoPicPrint", u"无照片不打印"_qs, {10, 42, 120, 20});
    cbNoPicPrint->setChecked(true);
    cbAutoSizePic = namedText<QCheckBox>(this, "cbAutoSizePic", u"照片等比例缩放"_qs, {280, 284, 140, 22});
    cbAutoSizePic->setChecked(true);

    pbProcess = named<QProgressBar>(this, "pbProcess", {10, 318, 540, 20});
    pbProcess->setRange(0, 100);
    pbProcess->setValue(0);
    suiButton1 = namedText<QPushButton>(this, "suiButton1", OkCaption, {360, 360, 86, 30});
    suiButton2 = namedText<QPushButton>(this, "suiButton2", u"返回"_qs, {460, 360, 86, 30});

    // rbCurrent was checked before connectHandlers ran, so its handler did not fire; the matching
    // enabled state is set by hand.
    enableRange(false, false, false);
}

void TPrintSetFrm::connectHandlers()
{
    // toggled comes both from the button that gains the check and from the one that loses it, so
    // only the gaining one runs its handler. Unlike clicked, it also answers to checks set by
    // code.
    auto onChecked = [this](QRadioButton* button, void (TPrintSetFrm::*handler)()) {
        connect(button, &QRadioButton::toggled, this, [this, handler](bool checked) {
            if (checked)
                (this->*handler)();
        });
    };
    onChecked(rbMode1, &TPrintSetFrm::rbMode1Click);
    onChecked(rbMode2, &TPrintSetFrm::rbMode2Click);
    onChecked(rbMode3, &TPrintSetFrm::rbMode3Click);
    onChecked(rbMode4, &TPrintSetFrm::rbMode4Click);
    onChecked(rbZM, &TPrintSetFrm::rbZMClick);
    onChecked(rbFM, &TPrintSetFrm::rbFMClick);
    onChecked(rbCurrent, &TPrintSetFrm::rbCurrentClick);
    onChecked(rbAll, &TPrintSetFrm::rbAllClick);
    onChecked(rbSerial, &TPrintSetFrm::rbSerialClick);
    onChecked(rbCondition, &TPrintSetFrm::rbConditionClick);
    connect(suiButton1, &QPushButton::clicked, this, &TPrintSetFrm::suiButton1Click);
    connect(suiButton2, &QPushButton::clicked, this, &TPrintSetFrm::suiButton2Click);

    // A running job reads the sides and the two options as they stand when
    // it reaches each record.
    for (QRadioButton* side : {rbZM, rbFM, rbSM})
        connect(side, &QRadioButton::toggled, this, &TPrintSetFrm::pushChoices);
    for (QCheckBox* option : {cbNoPicPrint, cbAutoSizePic})
        connect(option, &QCheckBox::toggled, this, &TPrintSetFrm::pushChoices);
}

void TPrintSetFrm::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    FormShow();
}

void TPrintSetFrm::FormShow()
{
    pbProcess->setValue(0);
    // Refilling the box loses its text, so the field is remembered here and looked up again below.
    const QString shown = cbConditionField->currentText();
    cbConditionField->clear();
    if (m_forms.mainFrm) {
        const QComboBox* keys = m_forms.mainFrm->ComboBox5;
        for (int i = 0; i < keys->count(); ++i)
            cbConditionField->addItem(keys->itemText(i));
    }
    // Only a whole, case-sensitive match restores the earlier field. Otherwise, as with typed text
    // that is no listed field, the first entry is taken, or -1 when the list is empty.
    const int kept = cbConditionField->findText(shown, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    cbConditionField->setCurrentIndex(kept >= 0 ? kept : (cbConditionField->count() > 0 ? 0 : -1));
    // rbMode1 was checked before its handler was connected, so the first showing has to load a
    // picture itself. Later showings keep the one already there.
    if (!m_previewShown)
        rbMode1Click();
}

// ---- templates and previews

int TPrintSetFrm::chosenTemplate() const
{
    // Numbers count from 1 and go straight into file names: the third button gives 3, and so
    // Card3.xcc and 3.bmp.
    const std::array<QRadioButton*, 4> modes{rbMode1, rbMode2, rbMode3, rbMode4};
    for (int i = 0; i < 4; ++i) {
        if (modes[static_cast<std::size_t>(i)]->isChecked())
            return i + 1;
    }
    return 1;
}

void TPrintSetFrm::showPreview(int number, bool back)
{
    // The back of template n is "n2.bmp".
    const QString name = QString::number(number) + (back ? u"2.bmp"_qs : u".bmp"_qs);
    // A file that cannot be read gives a null pixmap, which empties the label; FitPreview then
    // leaves the geometry alone.
    ImgMode->setPixmap(QPixmap(platform::paths::inProgramDir(u"xCardPrint/"_qs + name)));
    m_previewShown = true;
}

// Gives the label the largest size that fits the panel in the picture's proportions and centres it
// on the other axis. In a panel of 230 by 210 a picture of 400 by 200 fills the width: its height
// is 200 * 230 / 400 = 115 and its top (210 - 115) / 2 = 47. A picture of 200 by 400 fills the
// height instead, 105 wide with its left edge at 62.
void TPrintSetFrm::FitPreview()
{
    const QPixmap picture = ImgMode->pixmap();
    const int W = plPic->width();
    const int H = plPic->height();
    const int w = picture.width();
    const int h = picture.height();
    // Without a picture its size is 0 by 0, and the ratios below would divide by zero.
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0)
        return;
    if (static_cast<double>(W) / H > static_cast<double>(w) / h) {
        // Multiplying before dividing, in 64 bits, keeps the precision and cannot overflow an int
        // on a large picture.
        const int width = static_cast<int>(static_cast<qint64>(w) * H / h);
        ImgMode->setGeometry((W - width) / 2, 0, width, H);
    } else {
        const int height = static_cast<int>(static_cast<qint64>(h) * W / w);
        ImgMode->setGeometry(0, (H - height) / 2, W, height);
    }
}

// With rbSM checked no new picture is loaded and the present one is only fitted again; otherwise
// rbFM decides between back and front. The handlers of the other three templates work the same
// way.
void TPrintSetFrm::rbMode1Click()
{
    if (!rbSM->isChecked())
        showPreview(1, rbFM->isChecked());
    FitPreview();
}

void TPrintSetFrm::rbMode2Click()
{
    if (!rbSM->isChecked())
        showPreview(2, rbFM->isChecked());
    FitPreview();
}

void TPrintSetFrm::rbMode3Click()
{
    if (!rbSM->isChecked())
        showPreview(3, rbFM->isChecked());
    FitPreview();
}

void TPrintSetFrm::rbMode4Click()
{
    if (!rbSM->isChecked())
        showPreview(4, rbFM->isChecked());
    FitPreview();
}

void TPrintSetFrm::rbZMClick()
{
    // Changing the side keeps the template, so its number is read back from the buttons.
    showPreview(chosenTemplate(), false);
    FitPreview();
}

void TPrintSetFrm::rbFMClick()
{
    showPreview(chosenTemplate(), true);
    FitPreview();
}

// ---- the range choice

void TPrintSetFrm::enableRange(bool sides, bool condition, bool serial)
{
    // printCurrentRecord reads neither the sides nor cbNoPicPrint, so they are off for the current
    // record. It does read cbAutoSizePic, which is why that box is not in this list.
    for (QWidget* w : std::initializer_list<QWidget*>{gbPageSelect, rbZM, rbFM, rbSM, cbNoPicPrint})
        w->setEnabled(sides);
    for (QWidget* w :
         std::initializer_list<QWidget*>{gbCondition, cbConditionField, cbLike, edtFieldData1, edtFieldData2})
        w->setEnabled(condition);
    edtSerial1->setEnabled(serial);
    edtSerial2->setEnabled(serial);
}

void TPrintSetFrm::rbCurrentClick()
{
    enableRange(false, false, false);
}

void TPrintSetFrm::rbAllClick()
{
    enableRange(true, false, false);
}

void TPrintSetFrm::rbSerialClick()
{
    enableRange(true, false, true);
}

void TPrintSetFrm::rbConditionClick()
{
    enableRange(true, true, false);
}

// ---- printing

void TPrintSetFrm::warn(const QString& text, QWidget* focus)
{
    m_services.messages.show(
        {WarningCaption, text, MessageIcon::Warning, platform::ui::MessageButtons::Ok, {OkCaption}}, this);
    if (focus)
        focus->setFocus();
}

void TPrintSetFrm::tellMain(const QString& text)
{
    m_services.messages.inform(mainMessageCaption(), text, MessageIcon::Warning, m_forms.mainFrm);
}

// Only asks the job to stop and makes the dialog look idle at once. The thread and m_job stay
// until the end message reaches jobEnded, so suiButton1Click has to test for a job that is still
// ending.
void TPrintSetFrm::cancelJob()
{
    suiButton1->setText(OkCaption);
    printing = false;
    if (m_job)
        m_job->cancelRequested.store(1);
}

void TPrintSetFrm::suiButton1Click()
{
    // While a job prints, this button carries the cancel caption, so a press means stop and not a
    // second start.
    if (printing) {
        cancelJob();
        return;
    }
    // Starting now would replace m_job while the old thread still uses it, and assigning to a
    // joinable std::thread ends the process.
    if (jobRunning()) {
        warn(JobStillEnding);
        return;
    }
    // The active template is replaced in one piece: a missing template or a
    // failed copy leaves the last active one in use.
    const QString chosen = platform::paths::inProgramDir(u"xCardPrint/Card%1.xcc"_qs.arg(chosenTemplate()));
    // The name is appended without a separator, so exeDir must end in a slash.
    const QString active = exeDir + u"Card.xcc"_qs;
    if (QFileInfo(chosen).isFile()) {
        if (const platform::Status copied = platform::textfile::replaceWithCopy(chosen, active); !copied)
            qWarning("snapdesk: card print: cannot copy %s to %s: %s",
                     qUtf8Printable(chosen),
                     qUtf8Printable(active),
                     qUtf8Printable(copied.error().message));
    }
    // The current card can be printed from its photo alone, so only the record set demands an open
    // roster.
    if (rbCurrent->isChecked())
        printCurrentRecord();
    else if (m_forms.mainFrm && m_forms.mainFrm->roster.rosterOpen())
        printRecordSet();
    else
        tellMain(u"请先连接数据库!!"_qs);
}

void TPrintSetFrm::suiButton2Click()
{
    // Cancelling is only a request: the worker may still be busy after the dialog has closed, and
    // is joined by jobEnded or the destructor.
    if (printing)
        cancelJob();
    reject();
}

PrintChoices TPrintSetFrm::currentChoices() const
{
    // Widgets may be read only on the user-interface thread, so a job is given a snapshot of plain
    // values. A window that does not exist leaves its value at the default.
    PrintChoices choices;
    if (m_forms.mainFrm)
        choices.keyColumn = m_forms.mainFrm->ComboBox5->currentText();
    if (m_forms.aboutFrm)
        choices.targetFolder = m_forms.aboutFrm->Edit1->text();
    choices.side = rbFM->isChecked() ? CardSide::Back : (rbSM->isChecked() ? CardSide::Both : CardSide::Front);
    choices.skipWithoutPhoto = cbNoPicPrint->isChecked();
    choices.zoomPhoto = cbAutoSizePic->isChecked();
    return choices;
}

void TPrintSetFrm::pushChoices()
{
    // Without a job there is nothing to update, as startJob takes a fresh snapshot itself.
    if (m_job)
        m_job->setChoices(currentChoices());
}

void TPrintSetFrm::printCurrentRecord()
{
    TmainFrm* main = m_forms.mainFrm;
    const QString folder = m_forms.aboutFrm ? m_forms.aboutFrm->Edit1->text().trimmed() : QString();
    const QString photoName = main ? main->lbPicName->text() : QString();
    // The two texts are joined as they stand, so the folder needs its trailing slash. With an
    // empty photo name the result is the folder itself, which the isFile test below turns down.
    const QString photo = folder + photoName;
    const bool rosterOpen = main && main->roster.rosterOpen();
    // Decides what the card carries. Without an open roster it is the photo path alone. With a
    // roster and an existing photo file, the record belonging to the photo is looked up first.
    // With a roster but no such file, the record the query already stands on is used.
    bool withRoster = rosterOpen;

    if (rosterOpen && QFileInfo(photo).isFile()) {
        if (main->ComboBox5->currentText().trimmed().isEmpty() || main->ComboBox6->currentText().trimmed().isEmpty()) {
            tellMain(u"请选择命名字段和姓名字段!!"_qs);
            return;
        }
        // The photo is named after the key value, and chopped(4) takes off a dot and three
        // letters: 1001.jpg is looked up as 1001. The name must therefore have at least four
        // characters. A hit leaves the query on the record that is copied further down.
        const bool found = main->roster.query()->locate(
            main->ComboBox5->currentText(), photoName.chopped(4), platform::db::LocateOption::CaseInsensitive);
        if (!found) {
            const platform::ui::MessageRequest question(WarningCaption,
                                                        u"未在数据库中发现该照片对应的基本信息，是否继续打印？"_qs,
                                                        MessageIcon::Warning,
                                                        platform::ui::MessageButtons::YesNo,
                                                        {u"是"_qs, u"否"_qs});
            if (m_services.messages.show(question, this) != platform::ui::Answer::Yes)
                return;
            // The user agreed to print without a matching record. Leaving this true would put the
            // data of whichever record the query stands on beside this photo.
            withRoster = false;
        }
    }

    // The zoom option and the record stay unset unless the roster is used, which tells a
    // photo-only card from a full one.
    CardJobFile card{photo, {}, std::nullopt, std::nullopt};
    if (withRoster) {
        card.roles.emplace_back(u"namingfield"_qs, main->ComboBox5->currentText());
        const std::pair<const char16_t*, QComboBox*> roles[] = {{u"namefield", main->ComboBox6},
                                                                {u"sexfield", main->ComboBox1},
                                                                {u"add1field", main->ComboBox2},
                                                                {u"add2field", main->ComboBox3}};
        // The naming field was written unconditionally above; these roles are left out when no
        // field is chosen for them.
        for (const auto& [key, box] : roles) {
            if (!box->currentText().trimmed().isEmpty())
                card.roles.emplace_back(QString::fromUtf16(key), box->currentText());
        }
        card.zoomPhoto = cbAutoSizePic->isChecked();
        const platform::db::Query* query = main->roster.query();
        // A query standing before the first or past the last row, as with an empty table, has no
        // record to copy.
        if (!query->bof() && !query->eof())
            card.record = cardRecordOf(*query);
    }
    // An older job file must never print in place of this card.
    if (const auto written = writeCardJobFile(exeDir + JobFileName, card); !written) {
        qWarning("snapdesk: card print: %s", qUtf8Printable(written.error().message));
        return;
    }
    // The program gets no arguments, so the job file must be complete before it starts. It is not
    // waited for: only a failure to start is noticed here, and there is no progress or cancelling
    // on this route.
    const platform::process::Command command{platform::paths::join(exeDir, u"printcard"), {}, exeDir};
    if (const auto started = m_services.launcher.startDetached(command); !started)
        qWarning("snapdesk: card print: %s", qUtf8Printable(started.error().message));
}

// Selects the whole table and adds a condition only when that range is chosen and a field is
// named. Table and column names cannot be bound as parameters, so the connection quotes them; the
// values are bound. On success qryPrintSet is left open for printRecordSet, which resets it.
platform::Status TPrintSetFrm::runPrintQuery(bool asNumbers)
{
    TmainFrm* main = m_forms.mainFrm;
    platform::db::Connection* connection = main->roster.connection();
    if (!connection)
        return platform::makeError(u"no roster source is connected"_qs);
    const QString table = main->cardPrintTable();
    const auto quotedTable = connection->quotedTable(table);
    if (!quotedTable)
        return quotedTable.error();
    QString sql = u"select * from "_qs + *quotedTable;
    QVariantList values;
    const QString column = cbConditionField->currentText().trimmed();
    if (rbCondition->isChecked() && !column.isEmpty()) {
        const auto quotedColumn = connection->quotedColumn(table, column);
        if (!quotedColumn)
            return quotedColumn.error();
        const QString first = edtFieldData1->text().trimmed();
        const QString second = edtFieldData2->text().trimmed();
        // As text any value passes. As a number 12a yields nothing, and so does an empty box,
        // which makes the numeric attempt fail for an empty first value.
        auto bound = [asNumbers](const QString& text) -> std::optional<QVariant> {
            if (!asNumbers)
                return QVariant(text);
            bool ok = false;
            const double number = text.toDouble(&ok);
            return ok ? std::optional<QVariant>(number) : std::nullopt;
        };
        const auto low = bound(first);
        const auto high = bound(second);
        // An empty second box is no error but means that there is no range, so high matters only
        // when the box is filled.
        if (!low || (!second.isEmpty() && !high))
            return platform::makeError(u"the condition's values are no numbers"_qs);
        // A second value makes an inclusive range, even with cbLike ticked: 18 and 30 find both 18
        // and 30. With one value, cbLike searches for it anywhere in the text, and otherwise it
        // must be equal. The numeric attempt has no like form and compares for equality. The
        // escape character named in the SQL must be the one likeContains uses.
        if (!second.isEmpty()) {
            sql += u" where %1 >= ? and %1 <= ?"_qs.arg(*quotedColumn);
            values = {*low, *high};
        } else if (cbLike->isChecked() && !asNumbers) {
            sql += u" where %1 like ? escape '\\'"_qs.arg(*quotedColumn);
            values = {platform::db::likeContains(first)};
        } else {
            sql += u" where %1 = ?"_qs.arg(*quotedColumn);
            values = {*low};
        }
    }
    qryPrintSet = std::make_unique<platform::db::Query>(*connection);
    qryPrintSet->setSql(sql);
    qryPrintSet->setParams(values);
    return qryPrintSet->open();
}

bool TPrintSetFrm::openPrintQuery()
{
    // The values are bound as text first and as numbers only if that fails, for a source that will
    // not compare a numeric column with text. The user is warned once, after both attempts; the
    // reasons go to the log.
    if (const auto asText = runPrintQuery(false); asText)
        return true;
    else
        qWarning("snapdesk: card print query: %s", qUtf8Printable(asText.error().message));
    if (const auto asNumbers = runPrintQuery(true); asNumbers)
        return true;
    else
        qWarning("snapdesk: card print query: %s", qUtf8Printable(asNumbers.error().message));
    qryPrintSet.reset();
    warn(u"请确认条件范围是否正确设置!"_qs);
    return false;
}

// Checks the input, opens the query, copies the wanted records and starts the job. From the moment
// the query is open, each early return resets it first, so no query stays open behind a warning.
void TPrintSetFrm::printRecordSet()
{
    TmainFrm* main = m_forms.mainFrm;
    if (main->ComboBox5->currentText().trimmed().isEmpty()) {
        tellMain(u"请选择命名字段!!"_qs);
        return;
    }
    int first = 1;
    int last = 1;
    const bool serial = rbSerial->isChecked();
    if (serial) {
        first = serialNumber(edtSerial1->text());
        last = serialNumber(edtSerial2->text());
        if (first < 1) {
            warn(u"请输入一个合法的正整数!"_qs, edtSerial1);
            return;
        }
        if (last < 1) {
            warn(u"请输入一个合法的正整数!"_qs, edtSerial2);
            return;
        }
        if (last < first) {
            warn(u"顺序号范围的取值下限不能超过取值上限"_qs, edtSerial1);
            return;
        }
    }
    if (!openPrintQuery())
        return;
    qryPrintSet->first();
    const int count = qryPrintSet->recordCount();
    if (count == 0) {
        qryPrintSet.reset();
        warn(u"数据库中无信息!"_qs);
        return;
    }
    if (serial) {
        // A range reaching past the end is not cut silently: with 40 records, 1 to 50 brings the
        // message and puts 40 into the box, and the user has to press the button again.
        if (count < last) {
            qryPrintSet.reset();
            warn(u"顺序号范围的取值上限不能超过记录数"_qs + QString::number(count));
            edtSerial2->setText(QString::number(count));
            edtSerial2->setFocus();
            return;
        }
    } else {
        // Without a serial range, the records from 1 to the last one found are taken, with the
        // condition already applied by the query.
        last = count;
    }
    // The job thread gets the records themselves: a query belongs to the
    // thread of its connection.
    std::vector<CardRecord> records;
    // Both ends belong to the range: 3 to 7 gives 7 + 1 - 3 = 5 records. The eof test in the loop
    // ends the copy early if the query holds fewer rows than it counted.
    records.reserve(static_cast<std::size_t>(last + 1 - first));
    qryPrintSet->moveTo(first);
    for (int n = first; n <= last && !qryPrintSet->eof(); ++n) {
        records.push_back(cardRecordOf(*qryPrintSet));
        qryPrintSet->next();
    }
    qryPrintSet.reset();
    pbProcess->setValue(0);
    startJob(std::move(records));
}

void TPrintSetFrm::startJob(std::vector<CardRecord> records)
{
    // The number travels with the job's messages, so that late ones from an earlier job can be
    // told from those of this one.
    const std::uint64_t id = ++m_jobId;
    m_activeJob = id;
    const HWND target = m_jobTarget->handle();
    // The callbacks run on the job thread. They capture the window handle and the number by value,
    // not the dialog, and leave all work on widgets to jobMessage.
    auto progress = [target, id](std::uint32_t, std::uint32_t done) {
        WinMsg_PostMessage(target, WM_PRINT_PROGRESS, static_cast<WPARAM>(id), static_cast<LPARAM>(done));
    };
    auto ended = [target, id](const PrintJobOutcome& outcome) {
        WinMsg_PostMessage(target,
                           WM_PRINT_ENDED,
                           static_cast<WPARAM>(id),
                           static_cast<LPARAM>(outcome.timedOut) | (outcome.cancelled ? CancelledBit : 0));
    };
    m_job = std::make_unique<PrintJob>(
        m_services.launcher, exeDir, std::move(records), currentChoices(), std::move(progress), std::move(ended));
    // The key column and the photo folder live in other windows; a job
    // follows their changes too.
    if (m_forms.mainFrm)
        m_choiceWatch.push_back(
            connect(m_forms.mainFrm->ComboBox5, &QComboBox::currentTextChanged, this, &TPrintSetFrm::pushChoices));
    if (m_forms.aboutFrm)
        m_choiceWatch.push_back(
            connect(m_forms.aboutFrm->Edit1, &QLineEdit::textChanged, this, &TPrintSetFrm::pushChoices));
    // The thread gets a raw pointer, so m_job must be complete before this line and must not be
    // replaced or freed before the join.
    m_worker = std::thread(PrintJobThread, m_job.get());
    // Setting the state after the start is no race: the job's reports are posted and handled only
    // when control is back in the event loop.
    suiButton1->setText(CancelCaption);
    printing = true;
}

LRESULT TPrintSetFrm::jobMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const std::uint64_t id = wParam;
    if (message == WM_PRINT_PROGRESS) {
        // A cancelled job's reports on the way are ignored, as the dialog
        // went idle when it was cancelled; its final (total, total) report
        // still fills the bar.
        const auto done = static_cast<std::uint32_t>(lParam);
        // m_job is tested too, since a report may be handled when no job is held any more, and
        // total is read from it.
        if (id == m_activeJob && m_job && (m_job->cancelRequested.load() == 0 || done == m_job->total))
            OnPrintProgress(m_job->total, done);
    } else if (message == WM_PRINT_ENDED) {
        PrintJobOutcome outcome;
        // Undoes the packing done in startJob: 2^40 + 3 is read as cancelled with 3 timed-out
        // cards.
        outcome.cancelled = (lParam & CancelledBit) != 0;
        outcome.timedOut = static_cast<int>(lParam & ~CancelledBit);
        jobEnded(id, outcome);
    }
    return 0;
}

void TPrintSetFrm::OnPrintProgress(std::uint32_t total, std::uint32_t done)
{
    if (total == 0)
        return;
    // The product is formed in 64 bits, as a large count times 100 could overflow 32. The division
    // rounds down, so 37 of 120 shows 30, and 100 appears only when done reaches total.
    pbProcess->setValue(static_cast<int>(static_cast<std::uint64_t>(done) * 100 / total));
    // The last report makes the dialog idle, but the job is freed only when its end message
    // arrives in jobEnded.
    if (done == total) {
        printing = false;
        suiButton1->setText(OkCaption);
    }
}

void TPrintSetFrm::jobEnded(std::uint64_t id, const PrintJobOutcome& outcome)
{
    if (id != m_activeJob)
        return;
    // The thread may still be returning from the callback that posted this message. It is joined
    // before the reset, because it works on the job being freed.
    if (m_worker.joinable())
        m_worker.join();
    m_job.reset();
    // Without this, each job would leave further connections behind, and one change in the other
    // windows would call pushChoices several times.
    for (const QMetaObject::Connection& watch : m_choiceWatch)
        disconnect(watch);
    m_choiceWatch.clear();
    if (outcome.timedOut > 0)
        warn(u"有%1张卡片的打印程序超时未结束,已被终止!"_qs.arg(outcome.timedOut));
    // Sent last, when the thread is joined and the job is gone, so that a listener finds the
    // dialog free for a new one.
    emit printJobEnded();
}

} // namespace snapdesk
