/*
 * Builds the main window, takes it through start-up and shuts it down. The constructor makes the
 * controls, connects their signals and binds the camera libraries; settings are read only when the
 * window is first shown, by FormShow, which fills the shared members and the tools dialog and then
 * lists the photo folder. Hot keys and camera messages meet in Dispatch, which hands them to their
 * handlers. Closing runs FormClose, which stops timers, workers and cameras before it frees what
 * they share; the destructor ends what could still call back.
 */
#include "TmainFrm.h"

#include "TloginFrm.h"
#include "snapdesk/capture/TfrmProgress.h"
#include "snapdesk/imaging/TfrmModifyPic.h"
#include "snapdesk/settings/TaboutFrm.h"

#include "common/settings/CameraSettingsFile.h"
#include "common/settings/HeadExtractFile.h"
#include "common/settings/PhotoOptimizeFile.h"
#include "common/settings/TransferSettings.h"
#include "platform/paths/Paths.h"
#include "platform/process/Launcher.h"
#include "platform/profile/Profile.h"
#include "platform/sync/Event.h"
#include "platform/textfile/TextFile.h"
#include "platform/ui/AppShortcuts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageService.h"
#include "platform/winmsg/qt/QtMessageTarget.h"
#include "platform/winmsg/qt/SurfaceWidget.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <exception>

namespace snapdesk {

namespace {

using platform::ui::named;
using platform::ui::namedText;

// The box carries list data under its object name and is not meant for the operator, so its 10 x
// 10 rectangle has no bearing on the layout.
QComboBox* makeHiddenCombo(QWidget* parent, const char* name)
{
    auto* combo = named<QComboBox>(parent, name, {0, 0, 10, 10});
    combo->hide();
    return combo;
}

} // namespace

// The control pointers have no initial value, so buildControls has to come before connectHandlers
// and before Panel4 is asked for its handle. A null `stillCapture` is replaced by a default
// CStillCap, so `stillCap` is set from the start.
TmainFrm::TmainFrm(Services& services, Forms& forms, std::unique_ptr<CStillCap> stillCapture)
    : exeDir(platform::paths::exeDir())
    , stillCap(stillCapture ? std::move(stillCapture) : std::make_unique<CStillCap>())
    , m_services(services)
    , m_forms(forms)
{
    setObjectName(u"mainFrm"_qs);
    buildControls();
    connectHandlers();
    buildRosterControls();
    connectRosterHandlers();

    captureEvent = std::make_unique<platform::sync::Event>(services.clock, platform::sync::Event::Mode::AutoReset);
    previewDC = Panel4->handle();
    // "/opt/desk/" becomes "/opt/desk", and a path without a final slash is taken as it is. File
    // names are appended straight to `exeDir`, whereas `exeDirNoSlash` is for paths that bring
    // their own slash, such as the help page.
    exeDirNoSlash = exeDir.endsWith(QLatin1Char('/')) ? exeDir.chopped(1) : exeDir;

    // The camera libraries are bound by name, after the still-capture one;
    // a missing one leaves its camera kind unavailable, which nothing reports.
    BindLenscap(lenscapApi);
    BindShutterLink(shutterLinkApi);
    // Needs `m_services` and may open a message box over this window, so it runs once the controls
    // exist. A failure is reported and construction goes on.
    startCdSdk();
    cdsdkCamera = 0;
    viewfinderOn = 0;

    FormCreate();
}

TmainFrm::~TmainFrm()
{
    // The still-capture library's graph and the PowerShot viewfinder end
    // first, so that none of their callbacks runs into the members going away.
    stillCap.reset();
    // Only a running viewfinder is told to stop; after a normal close the flag decides whether
    // anything is left to do here.
    if (viewfinderOn != 0)
        CdSdk_StopViewfinder(cdsdkCamera);
    // A std::thread that is still joinable when it is destroyed terminates the program, so the
    // drawing thread has to be joined before the members go.
    EndViewfinderThread();
    // The pause holds a pointer back to this window, so it is ended while the window and its
    // timers are still whole. With no pause pending this does nothing.
    m_autoMovePause.reset();
}

// Everything is placed by fixed coordinates in a window of fixed size, so moving or widening one
// control means checking its neighbours by hand. Controls that share a rectangle depend on the
// order in which they are made or on being hidden.
void TmainFrm::buildControls()
{
    setWindowTitle(u"澈珂证照拍摄录入系统"_qs);
    setFixedSize(1010, 790);

    auto* toolBar = named<QFrame>(this, "ToolBar1", {0, 0, 1010, 62});
    toolBar->setFrameShape(QFrame::StyledPanel);
    int x = 4;
    // `x` is captured by reference and grows by 110 with each call, so the order of the calls is
    // the order on the bar. The ninth button starts at 4 + 8 * 110 = 884 and ends at 988, inside
    // the bar's 1010.
    auto tool = [&](const char* name, const QString& caption) {
        auto* b = namedText<QToolButton>(toolBar, name, caption, {x, 4, 104, 54});
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        x += 110;
        return b;
    };
    ToolButton1 = tool("ToolButton1", u"打开数据文件"_qs);
    ToolButton2 = tool("ToolButton2", u"打开数据链接"_qs);
    ToolButton6 = tool("ToolButton6", u"打开默认设置"_qs);
    btn1 = tool("btn1", u"打印采集表"_qs);
    btn2 = tool("btn2", u"信息录入"_qs);
    ToolButton3 = tool("ToolButton3", u"数据统计"_qs);
    ToolButton4 = tool("ToolButton4", u"系统工具"_qs);
    ToolButton7 = tool("ToolButton7", u"系统帮助"_qs);
    ToolButton5 = tool("ToolButton5", u"退出系统"_qs);

    // Live view and photo, each 336 x 448 as the drawing code expects.
    Panel4 = named<platform::winmsg::SurfaceWidget>(this, "Panel4", {8, 70, 336, 448});
    Panel4->setAutoFillBackground(true);
    Panel4->setPalette(QPalette(Qt::black));
    tbZoom = named<QSlider>(this, "tbZoom", {348, 70, 24, 448});
    tbZoom->setOrientation(Qt::Vertical);
    // Position 0 at the top, as on the track bar the operators know.
    tbZoom->setInvertedAppearance(true);
    tbZoom->setEnabled(false);
    Panel5 = named<QFrame>(this, "Panel5", {378, 70, 336, 448});
    // The member is declared as a plain QWidget; the cast holds because the line above has just
    // made a QFrame.
    static_cast<QFrame*>(Panel5)->setFrameShape(QFrame::Box);
    Image1 = named<QLabel>(Panel5, "Image1", {0, 0, 336, 448});
    // The label stretches its pixmap to its own size, so ShowPhoto controls the proportions
    // through the label's geometry alone.
    Image1->setScaledContents(true);
    lbPicName = named<QLabel>(this, "lbPicName", {378, 522, 336, 20});
    lbNameStyle = namedText<QLabel>(this, "lbNameStyle", u"按数据库字段"_qs, {8, 522, 200, 20});

    // The shot button moves left to 215 when the fingerprint or scanner
    // button is hidden; neither of those reaches that far.
    btnStart = namedText<QPushButton>(this, "btnStart", u"连接相机"_qs, {8, 548, 66, 30});
    buildCameraGlyphs();
    btnFinger = namedText<QPushButton>(this, "btnFinger", u"采集指纹"_qs, {78, 548, 66, 30});
    btnScan = namedText<QPushButton>(this, "btnScan", u"高拍扫描"_qs, {148, 548, 66, 30});
    btnShot = namedText<QPushButton>(this, "btnShot", u"拍摄像片"_qs, {280, 548, 66, 30});
    btnPrev = namedText<QPushButton>(this, "btnPrev", u"前一张"_qs, {378, 548, 60, 30});
    btnNext = namedText<QPushButton>(this, "btnNext", u"后一张"_qs, {442, 548, 60, 30});
    btnModiPic = namedText<QPushButton>(this, "btnModiPic", u"修改像片"_qs, {506, 548, 66, 30});
    btnDeletePic = namedText<QPushButton>(this, "btnDeletePic", u"删除像片"_qs, {576, 548, 66, 30});
    suiButton6 = namedText<QPushButton>(this, "suiButton6", u"打印像片"_qs, {646, 548, 68, 30});
    // Both stay off until UpdatePhotoNavButtons has a filled photo list to judge by.
    btnPrev->setEnabled(false);
    btnNext->setEnabled(false);

    // The current record, the search and the transfer re-sends.
    lblCode = named<QLabel>(this, "lblCode", {722, 70, 280, 22});
    lblName = named<QLabel>(this, "lblName", {722, 96, 280, 22});
    lblSex = named<QLabel>(this, "lblSex", {722, 122, 280, 22});
    lbl1 = named<QLabel>(this, "lbl1", {722, 148, 280, 22});
    lbl2 = named<QLabel>(this, "lbl2", {722, 174, 280, 22});
    // Covers the five record labels exactly: they run from y = 70 to 174 + 22 = 196, which is 70 +
    // 126. It starts hidden so that they can be read.
    LblCSSinfo = named<QLabel>(this, "LblCSSinfo", {722, 70, 280, 126});
    LblCSSinfo->setWordWrap(true);
    LblCSSinfo->hide();
    LblShowID = namedText<QLabel>(this, "LblShowID", u"[可刷二代证]"_qs, {722, 200, 120, 22});
    LblShowID->hide();
    const QString idCaptions[] = {
        u"[身份证号]"_qs, u"[姓名]"_qs, u"[性别]"_qs, u"[民族]"_qs, u"[出生日期]"_qs, u"[住址]"_qs};
    // Three labels to a row. For i = 4 the name is Label20, x is 722 + 1 * 94 = 816 and y is 226 +
    // 1 * 24 = 250, the middle of the second row.
    for (int i = 0; i < 6; ++i) {
        const QByteArray name = "Label" + QByteArray::number(16 + i);
        identityLabels[i] =
            namedText<QLabel>(this, name.constData(), idCaptions[i], {722 + (i % 3) * 94, 226 + (i / 3) * 24, 90, 22});
        identityLabels[i]->hide();
    }
    btnFirst = namedText<QPushButton>(this, "btnFirst", u"第一条"_qs, {722, 280, 66, 30});
    btnPrevRec = namedText<QPushButton>(this, "btnPrevRec", u"前一条"_qs, {792, 280, 66, 30});
    btnNextRec = namedText<QPushButton>(this, "btnNextRec", u"下一条"_qs, {862, 280, 66, 30});
    btnLast = namedText<QPushButton>(this, "btnLast", u"最后条"_qs, {932, 280, 66, 30});
    Label9 = namedText<QLabel>(this, "Label9", u"查询内容"_qs, {722, 320, 60, 24});
    suiEdit1 = named<QLineEdit>(this, "suiEdit1", {786, 320, 150, 24});
    suiButton7 = namedText<QPushButton>(this, "suiButton7", u"查询"_qs, {940, 318, 58, 28});
    sbtnReCss = namedText<QPushButton>(this, "sbtnReCss", u"重新上传"_qs, {722, 356, 88, 28});
    sbtnReCssDel = namedText<QPushButton>(this, "sbtnReCssDel", u"重新删除"_qs, {816, 356, 88, 28});
    sbtnReCssMod = namedText<QPushButton>(this, "sbtnReCssMod", u"重新修改"_qs, {910, 356, 88, 28});
    sbtnReCss->hide();
    sbtnReCssDel->hide();
    sbtnReCssMod->hide();

    // Roster data source and field choices.
    struct FieldBox
    {
        // The address of a member pointer, not of a widget: the loop below stores the new label
        // and box through it, so each row of the table fills two members.
        QLabel** label;
        const char* labelName;
        const char16_t* caption;
        QComboBox** box;
        const char* boxName;
    };
    // The order of the rows is the order on the screen. The numbers in the control names do not
    // follow it, so a control must be found by its caption or use, not by its number.
    const FieldBox fields[] = {
        {&Label11, "Label11", u"数据表名", &cbTableName, "cbTableName"},
        {&Label7, "Label7", u"命名字段", &ComboBox5, "ComboBox5"},
        {&Label8, "Label8", u"姓名字段", &ComboBox6, "ComboBox6"},
        {&Label3, "Label3", u"性别字段", &ComboBox1, "ComboBox1"},
        {&Label4, "Label4", u"辅助字段1", &ComboBox2, "ComboBox2"},
        {&Label5, "Label5", u"辅助字段2", &ComboBox3, "ComboBox3"},
        {&Label15, "Label15", u"辅助字段3", &ComboBox4, "ComboBox4"},
        {&Label6, "Label6", u"查询字段", &cbSelect, "cbSelect"},
        {&Label10, "Label10", u"像片存储字段", &cbImageStoreField, "cbImageStoreField"},
    };
    for (int i = 0; i < static_cast<int>(std::size(fields)); ++i) {
        // The nine rows run from y = 392 to 392 + 8 * 26 = 600, and the last ends at 624, just
        // above the save button at 632. A tenth row would run into that button.
        const int y = 392 + i * 26;
        *fields[i].label =
            namedText<QLabel>(this, fields[i].labelName, QString::fromUtf16(fields[i].caption), {722, y, 90, 24});
        *fields[i].box = named<QComboBox>(this, fields[i].boxName, {814, y, 184, 24});
    }
    suiButton1 = namedText<QPushButton>(this, "suiButton1", u"保存设置"_qs, {904, 632, 94, 28});
    btnRefresh = namedText<QPushButton>(this, "btnRefresh", u"刷新数据"_qs, {8, 588, 80, 28});
    cbCanMody = namedText<QCheckBox>(this, "cbCanMody", u"允许修改数据记录(限DBF,MDB格式)"_qs, {94, 588, 260, 28});
    btnSave = namedText<QPushButton>(this, "btnSave", u"保存"_qs, {360, 588, 60, 28});
    DBGrid1 = named<QTableView>(this, "DBGrid1", {8, 630, 706, 128});
    // Has the same rectangle as DBGrid1 and is made after it, because Qt stacks a later sibling
    // above an earlier one. Made the other way round, the grid would hide the sheet.
    memo = named<QPlainTextEdit>(this, "memo", {8, 630, 706, 128});
    memo->setReadOnly(true);
    // Without this the Tab key could stop on a sheet that takes no input.
    memo->setFocusPolicy(Qt::NoFocus);
    lblState = named<QLabel>(this, "lblState", {8, 764, 990, 22});

    // A hidden store of text: FormShow puts the lines of the camera settings file into it, one
    // line of the file to one line here.
    inimemo = named<QPlainTextEdit>(this, "inimemo", {0, 0, 10, 10});
    inimemo->hide();
    DBEdit1 = named<QLineEdit>(this, "DBEdit1", {0, 0, 10, 10});
    DBEdit1->hide();
    cbExposure2 = makeHiddenCombo(this, "cbExposure2");
    cbFlash2 = makeHiddenCombo(this, "cbFlash2");
    cbISO2 = makeHiddenCombo(this, "cbISO2");
    cbPhoto2 = makeHiddenCombo(this, "cbPhoto2");
    cbAv2 = makeHiddenCombo(this, "cbAv2");
    cbTv2 = makeHiddenCombo(this, "cbTv2");
    cbWb2 = makeHiddenCombo(this, "cbWb2");
    cbWj2 = makeHiddenCombo(this, "cbWj2");
    cbExmode2 = makeHiddenCombo(this, "cbExmode2");
    // These four are never laid out for the operator, but connectHandlers still wires them, so a
    // click() made by code runs their handlers.
    suiButton2 = namedText<QPushButton>(this, "suiButton2", u"显示"_qs, {0, 0, 10, 10});
    suiButton3 = namedText<QPushButton>(this, "suiButton3", u"命名"_qs, {0, 0, 10, 10});
    suiButton4 = namedText<QPushButton>(this, "suiButton4", u"自动命名"_qs, {0, 0, 10, 10});
    suiButton5 = named<QPushButton>(this, "suiButton5", {0, 0, 10, 10});
    for (QPushButton* hidden : {suiButton2, suiButton3, suiButton4, suiButton5})
        hidden->hide();

    // The timers are only configured here and none is started. TmrID, Timer1 and Timer2 repeat
    // every second once started; Timer3 and autoMoveTimer fire once per start and have no interval
    // set here.
    TmrID = new QTimer(this);
    TmrID->setObjectName(u"TmrID"_qs);
    TmrID->setInterval(1000);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_qs);
    Timer1->setInterval(1000);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(u"Timer2"_qs);
    Timer2->setInterval(1000);
    Timer3 = new QTimer(this);
    Timer3->setObjectName(u"Timer3"_qs);
    Timer3->setSingleShot(true);
    autoMoveTimer = new QTimer(this);
    autoMoveTimer->setObjectName(u"autoMoveTimer"_qs);
    autoMoveTimer->setSingleShot(true);

    // The window handle passed to the callback is dropped, as this window has a single target. The
    // callback keeps `this`, so the target is given the window as its parent and must not outlive
    // it.
    m_messageTarget = new platform::winmsg::QtMessageTarget(
        [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) { return Dispatch(message, wParam, lParam); }, this);
}

void TmainFrm::connectHandlers()
{
    // The handlers take no argument; Qt drops the checked state that `clicked` carries. Only
    // members of TmainFrm without parameters fit this helper.
    auto onClick = [this](QAbstractButton* button, void (TmainFrm::*handler)()) {
        connect(button, &QAbstractButton::clicked, this, handler);
    };
    onClick(ToolButton1, &TmainFrm::ToolButton1Click);
    onClick(ToolButton2, &TmainFrm::ToolButton2Click);
    onClick(ToolButton6, &TmainFrm::ToolButton6Click);
    onClick(btn1, &TmainFrm::btn1Click);
    onClick(btn2, &TmainFrm::btn2Click);
    onClick(ToolButton3, &TmainFrm::ToolButton3Click);
    onClick(ToolButton4, &TmainFrm::ToolButton4Click);
    onClick(ToolButton7, &TmainFrm::ToolButton7Click);
    onClick(ToolButton5, &TmainFrm::ToolButton5Click);
    onClick(btnStart, &TmainFrm::btnStartClick);
    onClick(btnShot, &TmainFrm::btnShotClick);
    onClick(btnModiPic, &TmainFrm::btnModiPicClick);
    onClick(btnDeletePic, &TmainFrm::btnDeletePicClick);
    onClick(suiButton6, &TmainFrm::suiButton6Click);
    onClick(btnPrev, &TmainFrm::btnPrevClick);
    onClick(btnNext, &TmainFrm::btnNextClick);
    onClick(btnFirst, &TmainFrm::btnFirstClick);
    onClick(btnPrevRec, &TmainFrm::btnPrevRecClick);
    onClick(btnNextRec, &TmainFrm::btnNextRecClick);
    onClick(btnLast, &TmainFrm::btnLastClick);
    onClick(btnRefresh, &TmainFrm::btnRefreshClick);
    onClick(btnSave, &TmainFrm::btnSaveClick);
    onClick(suiButton1, &TmainFrm::suiButton1Click);
    onClick(suiButton7, &TmainFrm::suiButton7Click);
    onClick(sbtnReCss, &TmainFrm::sbtnReCssClick);
    onClick(sbtnReCssDel, &TmainFrm::sbtnReCssDelClick);
    onClick(sbtnReCssMod, &TmainFrm::sbtnReCssModClick);
    onClick(btnFinger, &TmainFrm::btnFingerClick);
    onClick(btnScan, &TmainFrm::btnScanClick);
    onClick(suiButton2, &TmainFrm::suiButton2Click);
    onClick(suiButton3, &TmainFrm::suiButton3Click);
    onClick(suiButton4, &TmainFrm::suiButton4Click);
    onClick(suiButton5, &TmainFrm::suiButton5Click);
    wireZoomSlider();
    connect(TmrID, &QTimer::timeout, this, &TmainFrm::TmrIDTimer);
    connect(Timer1, &QTimer::timeout, this, &TmainFrm::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TmainFrm::Timer2Timer);
    connect(Timer3, &QTimer::timeout, this, &TmainFrm::Timer3Timer);
    connect(autoMoveTimer, &QTimer::timeout, this, &TmainFrm::autoMoveTimerTimer);
}

void TmainFrm::startCdSdk()
{
    CdSdkVersionRecord version{};
    // The record tells the library its own size, so this is filled in before the call; the braces
    // above have zeroed the other fields.
    version.size = sizeof version;
    version.version = 7;
    const CdSdkStatus status = CdSdk_StartSdk(&version, 0);
    // Only the low 16 bits decide. A status of 0x00010000 counts as started, one of 0x00010002 as
    // failed. After the message start-up continues without this library.
    if ((status & 0xFFFF) != 0)
        m_services.messages.inform(QString(), u"fail"_qs, platform::ui::MessageIcon::None, this);
}

// This is the handle of the message target, not the widget's own winId(): what is sent to it
// arrives in Dispatch.
HWND TmainFrm::Handle() const
{
    return m_messageTarget->handle();
}

// Runs at the end of the constructor, before any settings are read, so nothing here may depend on
// the values FormShow loads.
void TmainFrm::FormCreate()
{
    // Hot keys act while the program has the focus; taking F1 and F11 from
    // every other program would be a fault.
    m_hotKeys = new platform::ui::AppShortcuts(this);
    m_hotKeys->add(HotKeyHelp, QKeySequence(Qt::Key_F1));
    m_hotKeys->add(HotKeyMinimise, QKeySequence(Qt::Key_F11));
    // The shortcut is turned into the same message a system hot key would send, with the
    // identifier in wParam, so WMHotKey stays the one place that acts on it.
    connect(m_hotKeys, &platform::ui::AppShortcuts::activated, this, [this](int id) {
        Dispatch(WM_HOTKEY, static_cast<WPARAM>(id), 0);
    });

    // A helper of the installation; it may be missing, and nothing waits for it.
    const QString helper = platform::paths::inProgramDir(u"RurEdezu");
    // False for a missing file as well as for one without the right to run, so both are passed
    // over silently. Only a failed start is logged.
    if (QFileInfo(helper).isExecutable()) {
        if (const auto started = m_services.launcher.startDetached({helper, {}, exeDirNoSlash}); !started)
            qWarning("snapdesk: %s", qUtf8Printable(started.error().message));
    }

    // Built in place because a mutex can be neither copied nor moved. It has to exist before a
    // viewfinder starts, since an empty optional gives nothing to lock.
    previewLock.emplace();
}

// The return value is 0 in every case, so a sender cannot tell a handled message from an unknown
// one. For example, message 786 with wParam 4097 reaches WMHotKey, which opens the help. The
// camera messages pass both parameters on untouched.
LRESULT TmainFrm::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_HOTKEY:
        WMHotKey(static_cast<int>(wParam));
        return 0;
    case WM_CAMERA_PROPERTY:
        OnShutterLinkPropertyEvent(wParam, lParam);
        return 0;
    case WM_CAMERA_LIVEVIEW:
        OnShutterLinkEvfEvent(wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

void TmainFrm::WMHotKey(int id)
{
    if (id == HotKeyHelp) {
        // Going through click() rather than the handler keeps the button's state in force: a
        // disabled button ignores it.
        ToolButton7->click();
    } else if (id == HotKeyMinimise) {
        if (!isMinimized()) {
            showMinimized();
        } else {
            showNormal();
            // Restoring alone need not bring the window to the front or give it the keyboard, so
            // both are asked for.
            raise();
            activateWindow();
        }
    }
}

void TmainFrm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event again when a minimised window comes back; without the flag the login
    // and all start-up reading would repeat. The flag is set before the call because the login
    // dialog runs its own event loop, in which another show event could arrive.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Start-up in a fixed order with two early ends: a refused login, and a missing camera settings
// file. What comes before the second end, such as the crop and optimise settings, is therefore in
// place even when no photo folder, transfer or naming settings are read.
void TmainFrm::FormShow()
{
    // Used without a check, so the tools dialog must exist before this window is first shown.
    TaboutFrm& about = *m_forms.aboutFrm;
    rosterFromExcel = 0;
    // A login refused at start-up ends the program: nothing more is set up.
    if (!readFeatureSwitches())
        return;

    // Head-crop settings and the tools dialog's switches.
    if (const auto record = common::settings::readHeadExtract(exeDir + u"headextract.cf"_qs)) {
        HeadCropSettings = record->crop;
        simpleMode = record->simpleMode;
        loadAllData = record->loadAllData;
        // The dialog's boxes are set before cbSynIDCard is looked at below, because the decision
        // to probe for a reader is taken from the box and not from the record.
        about.applyStartSwitches(*record);
        cropPresetName = record->presetName;
        if (about.cbSynIDCard->isChecked()) {
            idReaderPort = 0;
            // The result is not needed: when no reader answers, the poll is simply not started.
            probeIdReader();
        }
        if (simpleMode)
            enterSimpleMode();
    } else {
        // Without the file simple mode stays 0, `loadAllData` stays 1 and the preset name stays
        // empty, as the members were initialised, and no card reader is probed for.
        HeadCropSettings = common::settings::HeadCropSettings::defaults();
        about.applyMissingSwitches();
    }

    readPhotoOptimizeSettings();
    // A run that ended without FormClose can leave this file behind. Removing one that does not
    // exist merely returns false.
    QFile::remove(exeDir + QString::fromUtf16(ShotOriginalTemp));

    // The camera settings file; without it start-up stops here, as the
    // remaining steps read its lines.
    const auto lines = common::settings::readCameraSettingsLines(common::settings::cameraSettingsPath());
    if (!lines)
        return;
    inimemo->setPlainText(lines->join(QLatin1Char('\n')));
    using common::settings::cameraSettingAt;

    // A file without the folder's line keeps the program's own folder.
    if (const auto folder = cameraSettingAt(*lines, common::settings::LineTargetFolder))
        about.setTargetFolder(*folder);
    const QString folder = about.Edit1->text();
    photoList.Fill(folder + u"*.jpg"_qs);
    ShowPhoto(QString());
    // Must follow Fill, as it judges by the new list's count and cursor.
    UpdatePhotoNavButtons();

    PointPrintWorkspace();

    about.applyTransferSettings(common::settings::readTransferSettings(exeDir + u"xwip.ini"_qs));
    const QString naming = cameraSettingAt(*lines, common::settings::LineNamingMode).value_or(QString());
    about.selectNamingMode(naming);
    // A missing line gives an empty optional, which is unequal to any text, so the box is then
    // cleared.
    about.isSaveOriginPic->setChecked(cameraSettingAt(*lines, common::settings::LineKeepOriginal) == u"是"_qs);
    // Reads the radio buttons, so it has to come after selectNamingMode.
    applyNamingMode();

    // Simple mode has hidden and disabled the button, which would ignore a
    // click: its handler reopens the remembered roster directly.
    if (simpleMode && naming == u"按数据库")
        ToolButton6Click();
}

// Missing keys read as an empty text, which makes every switch off and both sizes 0. Only the
// exact text "1" turns a switch on; "01" or "true" does not. The login comes first, so a refusal
// leaves the buttons and size limits as they were.
bool TmainFrm::readFeatureSwitches()
{
    const QString path = exeDir + u"xwpicrd.ini"_qs;
    auto value = [&path](QStringView key) { return platform::profile::getString(path, u"setting", key, u"", 100); };
    auto on = [&value](QStringView key) { return value(key) == u"1"; };

    if (on(u"islogintake")) {
        TloginFrm& login = *m_forms.loginFrm;
        login.showModalDialog();
        // The dialog's outcome is judged by the user name it leaves behind, not by a return value:
        // an empty name is a refusal.
        if (login.currentUser.isEmpty())
            return false;
        loggedIn = 1;
    }
    if (on(u"issetUploadPicSize"))
        limitPhotoSize = 1;
    fromSizeKB = value(u"fromSize").toInt();
    toSizeKB = value(u"toSize").toInt();
    const bool scanner = on(u"opengp");
    btnScan->setVisible(scanner);
    // Moves the button from x = 280 to 215, just past the scanner button's end at 148 + 66 = 214.
    // The fingerprint switch below sets the same x, so hiding both buttons gives the same place as
    // hiding one.
    if (!scanner)
        btnShot->move(215, btnShot->y());
    const bool fingerprint = on(u"openfinger");
    btnFinger->setVisible(fingerprint);
    if (!fingerprint)
        btnShot->move(215, btnShot->y());
    btn1->setVisible(on(u"isformsheet"));
    btn2->setVisible(on(u"isentrydesk"));
    return true;
}

// Takes the choice of data source and fields away from the operator. Label6 and cbSelect are not
// in the lists, so the search field can still be chosen.
void TmainFrm::enterSimpleMode()
{
    for (QWidget* w : std::initializer_list<QWidget*>{ToolButton1, ToolButton2, ToolButton6, ToolButton3}) {
        // Hiding alone would not stop a click() made by code; disabling does.
        w->hide();
        w->setEnabled(false);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{Label11,
                                                      cbTableName,
                                                      Label7,
                                                      ComboBox5,
                                                      Label8,
                                                      ComboBox6,
                                                      Label3,
                                                      ComboBox1,
                                                      Label4,
                                                      ComboBox2,
                                                      Label5,
                                                      ComboBox3,
                                                      Label15,
                                                      ComboBox4,
                                                      Label10,
                                                      cbImageStoreField,
                                                      suiButton1})
        w->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{
             cbTableName, ComboBox5, ComboBox6, ComboBox1, ComboBox2, ComboBox3, cbImageStoreField, suiButton1})
        w->setEnabled(false);
}

// When reading fails the whole record is replaced by the defaults, so values from a partly read
// file are not mixed with them. The photo editor gets its copy only if it has been created.
void TmainFrm::readPhotoOptimizeSettings()
{
    // Kept in the program folder: the working folder of a process is nobody's
    // settings folder.
    if (!common::settings::readPhotoOptimize(exeDir + u"optimizepic.cf"_qs, PhotoOptimizeSettings))
        PhotoOptimizeSettings = common::settings::photoOptimizeDefaults();
    // The editor's controls hold the background settings that every
    // transparent copy uses, from start-up on.
    if (m_forms.frmModifyPic)
        m_forms.frmModifyPic->loadOptimizeSettings(PhotoOptimizeSettings);
}

// The crop settings are lent to the dialog by value and copied back however it was closed, so what
// the dialog leaves in its member is what the next crop uses.
void TmainFrm::ToolButton4Click()
{
    TaboutFrm& about = *m_forms.aboutFrm;
    about.headCropSettings = HeadCropSettings;
    about.showModalDialog();
    HeadCropSettings = about.headCropSettings;

    loadAllData = about.cbOpenDBData->isChecked() ? 1 : 0;

    const QString folder = about.Edit1->text();
    // The list is refilled only when the folder has changed; otherwise the place in the list and
    // the photo on show survive a visit to the dialog.
    if (folder != photoList.Folder()) {
        photoList.Fill(folder + u"*.jpg"_qs);
        UpdatePhotoNavButtons();
        ShowPhoto(QString());
    }
    applyNamingMode();
}

// The image column can be chosen only when photos are named by database field. With none of the
// three radio buttons checked, the caption and the box keep their last state.
void TmainFrm::applyNamingMode()
{
    const TaboutFrm& about = *m_forms.aboutFrm;
    if (about.rbDb->isChecked()) {
        lbNameStyle->setText(u"按数据库字段"_qs);
        Label10->setEnabled(true);
        cbImageStoreField->setEnabled(true);
    } else if (about.rbAuto->isChecked() || about.rbHandName->isChecked()) {
        lbNameStyle->setText(about.rbAuto->isChecked() ? u"自动命名"_qs : u"手工命名"_qs);
        Label10->setEnabled(false);
        cbImageStoreField->setEnabled(false);
    }
}

void TmainFrm::ToolButton5Click()
{
    // Leads through closeEvent to FormClose, the same road as the window's own close button.
    close();
}

void TmainFrm::ToolButton7Click()
{
    // A help page that was not installed is not the operator's concern; one
    // that is there but finds no program to show it is, with where it is.
    const QString page = exeDirNoSlash + u"/help/pictarohelp.html"_qs;
    const auto opened = m_services.launcher.openDocument(page);
    if (opened)
        return;
    qWarning("snapdesk: help: %s", qUtf8Printable(opened.error().message));
    if (QFileInfo::exists(page))
        m_services.messages.inform(
            mainMessageCaption(),
            u"系统帮助没有打开: 本机没有可以显示帮助的程序(如网页浏览器)。帮助文件在 %1"_qs.arg(page),
            platform::ui::MessageIcon::Warning,
            this);
}

void TmainFrm::ShowConfirmDialog(const QString& caption, const QString& text)
{
    m_services.messages.show({caption,
                              text,
                              platform::ui::MessageIcon::Warning,
                              platform::ui::MessageButtons::OkCancel,
                              {u"确定"_qs, u"取消"_qs}},
                             this);
}

// The cursor counts from 0, and -1 means that no photo has been stepped to yet. With three photos,
// cursor 0 allows only next, 1 allows both and 2 only previous. The case of -1 is handled apart
// because the general rule asks for more than one photo and would leave a single one out of reach.
// An empty list disables both buttons.
void TmainFrm::UpdatePhotoNavButtons()
{
    const int count = photoList.Count();
    const int cursor = photoList.Cursor();
    if (cursor == -1 && count > 0) {
        btnPrev->setEnabled(false);
        btnNext->setEnabled(true);
        return;
    }
    btnPrev->setEnabled(cursor >= 1 && count >= 2);
    btnNext->setEnabled(cursor < count - 1 && count > 1);
}

void TmainFrm::ShowPhoto(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole text is the name.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    QPixmap picture;
    // A path that is empty, names a folder or holds an unreadable picture falls through to the
    // blank panel below.
    if (QFileInfo(path).isFile() && picture.load(path)) {
        const double ratio = static_cast<float>(picture.height()) / static_cast<float>(picture.width());
        // A landscape picture takes the full width of 336. At 640 x 480 the ratio is 0.75, the
        // height 252 and the top margin (448 - 252) / 2 = 98, so it sits in the middle; other
        // ratios keep the same top edge. Portrait and square pictures are stretched over the whole
        // 336 x 448, which is true to shape at 3:4.
        if (picture.width() > picture.height())
            Image1->setGeometry(0, 98, 336, static_cast<int>(ratio * 336));
        else
            Image1->setGeometry(0, 0, 336, 448);
        Image1->setPixmap(picture);
        Image1->show();
        lbPicName->setText(name);
        return;
    }
    Image1->clear();
    const QString folder = m_forms.aboutFrm ? m_forms.aboutFrm->Edit1->text().trimmed() : QString();
    // An empty path or the bare folder means that no photo is meant, so the caption is cleared.
    // For a real path that will not load, such as "/photos/0012.jpg", the caption still shows
    // "0012.jpg" over the blank panel.
    const bool none = path.trimmed().isEmpty() || path.trimmed() == folder;
    lbPicName->setText(none ? QString() : name);
}

// The event is accepted every time, so no step of FormClose can keep the window open.
void TmainFrm::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

// The close runs in one order, whatever a step meets: what moves by itself
// stops (timers, the card reader's poll, hot keys); every worker ends and is
// joined (the shot's capture, the viewfinder's drawing); the cameras close;
// the shot's temporaries are deleted; only then is what the workers used
// freed. The forms themselves go after the message loop (AppForms).
void TmainFrm::FormClose()
{
    // Catches whatever a step throws, logs it with the step's name and lets the next step run. An
    // exception must not travel on from here either, as Qt does not support one leaving an event
    // handler.
    auto step = [](const char* name, const auto& action) {
        try {
            action();
        } catch (const std::exception& failure) {
            qWarning("snapdesk: closing the main window, %s: %s", name, failure.what());
        } catch (...) {
            qWarning("snapdesk: closing the main window, %s: unknown failure", name);
        }
    };
    step("timers", [this] {
        // TmrID is missing from the list below because this call ends the card reader's poll.
        stopIdReader();
        for (QTimer* timer : {autoMoveTimer, Timer1, Timer2, Timer3})
            timer->stop();
        if (m_hotKeys)
            m_hotKeys->clear();
    });
    step("workers", [this] {
        // Comes before the cameras are closed, so that no capture is still using one.
        if (m_forms.frmProgress)
            m_forms.frmProgress->endCapture();
    });
    step("cameras", [this] { closeCameras(); });
    step("temporaries", [this] { deleteTemporaries(); });
    // Destroying a mutex that a thread still holds is undefined, so this waits until the workers
    // and cameras are done. The same order protects the event freed next.
    previewLock.reset();
    captureEvent.reset();
}

// Both names are fixed and lie in the program folder, so no list of files is needed. A file that
// was never written makes remove return false, which is ignored.
void TmainFrm::deleteTemporaries()
{
    QFile::remove(exeDir + QString::fromUtf16(ShotOriginalTemp));
    QFile::remove(exeDir + QString::fromUtf16(HeadExtractTemp));
}

} // namespace snapdesk
