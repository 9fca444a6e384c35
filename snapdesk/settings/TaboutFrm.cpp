/*
 * Builds and runs the tabbed settings dialog and saves what it holds. The constructor makes the
 * controls, connects them and loads the size presets; showModalDialog() then refreshes the
 * head-crop page, runs the dialog and takes over the automatic name parts when it closes. The crop
 * page keeps its size as pixels plus a resolution and treats the width and height boxes as a view
 * of them in the chosen unit; the page enters headCropSettings when it is saved or closed with its
 * own buttons. Saving writes up to three files in a fixed order. Many handlers also read or switch
 * controls of the main form.
 */
#include "TaboutFrm.h"

#include "TForm1.h"
#include "snapdesk/shell/TmainFrm.h"

#include "common/settings/CameraSettingsFile.h"
#include "common/settings/HeadExtractFile.h"
#include "common/settings/TransferSettings.h"
#include "platform/paths/Paths.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogRunner.h"
#include "platform/ui/ExitWatcher.h"
#include "platform/ui/MessageService.h"
#include "platform/winmsg/qt/SurfaceWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace snapdesk {

namespace {

using platform::ui::named;
using platform::ui::namedText;

// The model portrait of the head-crop page and where its face is: a square
// of FaceSize pixels around (FaceCentreX, FaceCentreY).
constexpr auto ModelPortrait = u"dispPic/eye.bmp";
constexpr double FaceSize = 129;
constexpr double FaceCentreX = 101;
constexpr double FaceCentreY = 134;

// The size of the default photo, and of the social-security card photo that
// 默认参数 sets.
constexpr int32_t DefaultPhotoWidth = 248;
// cbSizeChange() applies this pair straight in pixels, whatever the resolution; the other presets
// are computed from centimetres.
constexpr int32_t DefaultPhotoHeight = 330;
constexpr int32_t CardPhotoWidth = 358;
constexpr int32_t CardPhotoHeight = 441;
constexpr int32_t CardPhotoDpi = 350;

// The picture of the page "关于系统": an ID photo being taken, the system's
// name beneath it.
QPixmap aboutPicture(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(232, 241, 252));
    sky.setColorAt(1, QColor(188, 210, 236));
    // A new QImage has undefined contents, so this fill must cover the whole picture before
    // anything else is drawn.
    painter.fillRect(picture.rect(), sky);

    // The photo: a white card with a head and shoulders, and its frame.
    const QRectF photo(size.width() / 2.0 + 20, 40, 150, 200);
    painter.setPen(QPen(QColor(90, 110, 140), 2));
    painter.setBrush(Qt::white);
    painter.drawRect(photo);
    painter.save();
    // The shoulders are an ellipse that reaches 70 pixels below the card; the clip cuts it off one
    // pixel inside the card and so leaves the frame line intact.
    painter.setClipRect(photo.adjusted(1, 1, -1, -1));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(70, 90, 130));
    painter.drawEllipse(QRectF(photo.center().x() - 60, photo.bottom() - 50, 120, 120));
    painter.setBrush(QColor(238, 206, 178));
    painter.drawEllipse(QRectF(photo.center().x() - 34, photo.top() + 36, 68, 84));
    painter.setBrush(QColor(60, 45, 35));
    // Qt counts angles in sixteenths of a degree, so 180 * 16 is half a turn: the chord fills the
    // upper half of its ellipse as the hair.
    painter.drawChord(QRectF(photo.center().x() - 36, photo.top() + 30, 72, 60), 0, 180 * 16);
    // Ends the clip and also brings back the card's frame pen, with which the camera's shapes are
    // then outlined.
    painter.restore();

    // The camera facing it.
    const QRectF body(size.width() / 2.0 - 210, 90, 170, 110);
    painter.setBrush(QColor(50, 55, 65));
    painter.drawRoundedRect(body, 14, 14);
    painter.drawRect(QRectF(body.left() + 24, body.top() - 18, 50, 22));
    painter.setBrush(QColor(25, 28, 34));
    painter.drawEllipse(body.center() + QPointF(10, 0), 42, 42);
    painter.setBrush(QColor(90, 140, 200));
    painter.drawEllipse(body.center() + QPointF(10, 0), 24, 24);
    painter.setPen(QPen(QColor(255, 255, 255, 160), 3, Qt::DotLine));
    painter.drawLine(QPointF(body.right() + 8, body.center().y()), QPointF(photo.left() - 8, photo.center().y()));

    painter.setPen(QColor(40, 60, 100));
    QFont title = painter.font();
    title.setPixelSize(30);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRectF(0, 270, size.width(), 50), Qt::AlignCenter, u"澈珂证照拍摄录入系统"_qs);
    title.setPixelSize(16);
    title.setBold(false);
    painter.setFont(title);
    painter.drawText(
        QRectF(0, 320, size.width(), 30), Qt::AlignCenter, u"拍摄 · 头部提取 · 命名存储 · 信息录入 · 打印 · 上传"_qs);
    // The painter lets go of the image before the image is converted.
    painter.end();
    return QPixmap::fromImage(picture);
}

constexpr double CmPerInch = 2.54;
// The values are the row numbers of cbSize. PresetOneInch to PresetIdCard also find their pair in
// presetSizes, so the enum, the list entries and the pairs must keep one order.
enum SizePreset : int
{
    PresetDefault = 0,
    PresetOneInch = 1,
    PresetTwoInch = 2,
    PresetIdCard = 3,
    PresetCustom = 4,
};

// Rounds for display, with a point as decimal sign in any locale, which is the form typedNumber()
// reads back.
QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

// A decimal number typed into a box, blanks around it allowed; nothing when
// the text is none or not finite.
std::optional<double> typedNumber(const QLineEdit* box)
{
    bool ok = false;
    const double value = box->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A pixel count from a real number, truncated toward zero, held within the
// range of a 32-bit integer; a size file may hold "nan".
int32_t truncatedPixels(double value)
{
    // A NaN would pass through the clamp unchanged, and converting it to an integer is undefined,
    // so it is caught first. The rest is cut and held: 98.4 gives 98, -3 gives 0 and infinity
    // gives the largest 32-bit value.
    if (std::isnan(value))
        return 0;
    return static_cast<int32_t>(
        std::clamp(std::trunc(value), 0.0, static_cast<double>(std::numeric_limits<int32_t>::max())));
}

QGroupBox* makeGroup(QWidget* parent, const char* name, const QString& title, QRect geometry)
{
    auto* g = named<QGroupBox>(parent, name, geometry);
    g->setTitle(title);
    return g;
}

// The label has no object name and no pointer is kept; it belongs to its parent and goes with it.
void label(QWidget* parent, const QString& text, QRect geometry)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
}

QComboBox* comboWithLabel(QWidget* page, const char* name, const QString& caption, int y)
{
    label(page, caption, {16, y, 110, 24});
    return named<QComboBox>(page, name, {130, y, 200, 24});
}

} // namespace

// The order matters: connectHandlers() dereferences the controls that buildControls() makes.
// Because the connections come second, the starting ticks and texts set while building run no
// handler and do not touch the main form.
TaboutFrm::TaboutFrm(Services& services, Forms& forms)
    : QDialog(nullptr)
    , m_services(services)
    , m_forms(forms)
{
    setObjectName(u"aboutFrm"_qs);
    buildControls();
    connectHandlers();
    FormCreate();
}

TaboutFrm::~TaboutFrm() = default;

void TaboutFrm::buildControls()
{
    setWindowTitle(u"系统工具"_qs);
    setFixedSize(620, 520);
    PageControl1 = named<QTabWidget>(this, "PageControl1", {8, 8, 604, 504});
    // The pages start without a parent; addTab() hands each one to the tab widget, which from then
    // on owns it and the controls on it.
    auto* page1 = new QWidget;
    auto* page2 = new QWidget;
    auto* page3 = new QWidget;
    auto* page4 = new QWidget;
    auto* page5 = new QWidget;
    PageControl1->addTab(page1, u"文件首选项"_qs);
    PageControl1->addTab(page2, u"拍摄模式调整"_qs);
    PageControl1->addTab(page3, u"场角和滤波设置"_qs);
    PageControl1->addTab(page4, u"头部提取和裁剪"_qs);
    PageControl1->addTab(page5, u"关于系统"_qs);

    // Page 1.
    saveToGroup = makeGroup(page1, "saveToGroup", u"将图像保存在"_qs, {8, 6, 290, 56});
    // Radio buttons under one parent exclude each other, so each choice on these pages sits in a
    // group box of its own; moved directly onto the page, separate choices would cancel one
    // another.
    rbPc = namedText<QRadioButton>(saveToGroup, "rbPc", u"仅计算机"_qs, {10, 24, 100, 24});
    rbMp = namedText<QRadioButton>(saveToGroup, "rbMp", u"先内存卡,后计算机"_qs, {120, 24, 160, 24});
    rbPc->setChecked(true);
    suiButton11 = namedText<QPushButton>(page1, "suiButton11", u"相机格式化"_qs, {306, 22, 100, 30});
    suiButton5 = namedText<QPushButton>(page1, "suiButton5", u"选择图像保存路径"_qs, {8, 70, 140, 28});
    Edit1 = named<QLineEdit>(page1, "Edit1", {154, 70, 434, 28});

    namingGroup = makeGroup(page1, "namingGroup", u"图像文件命名方式"_qs, {8, 104, 580, 52});
    rbAuto = namedText<QRadioButton>(namingGroup, "rbAuto", u"自动命名"_qs, {10, 22, 100, 24});
    rbHandName = namedText<QRadioButton>(namingGroup, "rbHandName", u"手工命名"_qs, {120, 22, 100, 24});
    rbDb = namedText<QRadioButton>(namingGroup, "rbDb", u"按数据库字段"_qs, {230, 22, 120, 24});
    rbDb->setChecked(true);

    rgDBAuto = makeGroup(page1, "rgDBAuto", QString(), {8, 160, 580, 40});
    cbMultiPic = namedText<QCheckBox>(rgDBAuto, "cbMultiPic", u"一人多照"_qs, {10, 8, 100, 24});
    cbAutoMove = namedText<QCheckBox>(rgDBAuto, "cbAutoMove", u"自动下移，每隔"_qs, {120, 8, 130, 24});
    edtDelayTime = namedText<QLineEdit>(rgDBAuto, "edtDelayTime", u"2"_qs, {252, 8, 40, 24});
    label(rgDBAuto, u"秒"_qs, {296, 8, 30, 24});

    suiRadioGroup3 = makeGroup(page1, "suiRadioGroup3", u"自动命名规则 [示例:XWpic_00001]"_qs, {8, 204, 580, 58});
    label(suiRadioGroup3, u"前缀(<=16个字符)"_qs, {10, 24, 110, 24});
    suiEdit1 = namedText<QLineEdit>(suiRadioGroup3, "suiEdit1", u"XWpic"_qs, {122, 24, 110, 24});
    label(suiRadioGroup3, u"数字位数"_qs, {242, 24, 60, 24});
    suiEdit2 = namedText<QLineEdit>(suiRadioGroup3, "suiEdit2", u"5"_qs, {304, 24, 50, 24});
    label(suiRadioGroup3, u"起始号"_qs, {364, 24, 50, 24});
    suiEdit3 = namedText<QLineEdit>(suiRadioGroup3, "suiEdit3", u"1"_qs, {416, 24, 80, 24});
    // Matches rbDb being ticked above: no handler is connected yet, so the state that rbDbClick()
    // would set is given by hand.
    suiRadioGroup3->setEnabled(false);

    label(page1, u" 图像质量大小"_qs, {8, 270, 100, 24});
    cbQS = named<QComboBox>(page1, "cbQS", {110, 270, 180, 24});
    // These two boxes are hidden, yet they hold data: suiButton1Click() stores their current texts
    // as the quality and the size of the camera settings.
    cbImage2 = named<QComboBox>(page1, "cbImage2", {0, 0, 10, 10});
    cbSize2 = named<QComboBox>(page1, "cbSize2", {0, 0, 10, 10});
    cbImage2->hide();
    cbSize2->hide();
    label(page1, u"JPG品质"_qs, {306, 270, 60, 24});
    edtJpgQuality = namedText<QLineEdit>(page1, "edtJpgQuality", u"70"_qs, {368, 270, 50, 24});
    label(page1, u"%"_qs, {422, 270, 20, 24});
    cbOpenCss = namedText<QCheckBox>(page1, "cbOpenCss", u"开启C/S/S传输"_qs, {8, 302, 130, 24});
    label(page1, u"IP地址"_qs, {144, 302, 50, 24});
    sEdtIP = named<QLineEdit>(page1, "sEdtIP", {196, 302, 150, 24});
    label(page1, u"端口"_qs, {356, 302, 40, 24});
    sEdtPort = named<QLineEdit>(page1, "sEdtPort", {398, 302, 70, 24});
    isSaveOriginPic = namedText<QCheckBox>(page1, "isSaveOriginPic", u"保存原始照片"_qs, {8, 334, 150, 24});

    // Page 2.
    cbISO = comboWithLabel(page2, "cbISO", u"ISO感光度:"_qs, 10);
    cbPhoto = comboWithLabel(page2, "cbPhoto", u"照片风格:"_qs, 40);
    cbExposure = comboWithLabel(page2, "cbExposure", u"曝光补偿:"_qs, 70);
    cbWb = comboWithLabel(page2, "cbWb", u"白平衡:"_qs, 100);
    cbAngle = comboWithLabel(page2, "cbAngle", u"相机角度:"_qs, 130);
    cbAngle->addItems({u"自动"_qs, u"0度"_qs, u"90度"_qs, u"180度"_qs, u"270度"_qs});
    // Filling an empty combo box selects its first entry, so the selection is taken back. While no
    // angle is shown, suiButton1Click() keeps the rotation that the settings file holds.
    cbAngle->setCurrentIndex(-1);
    cbExmode = comboWithLabel(page2, "cbExmode", u"曝光模式："_qs, 160);
    Label26 = namedText<QLabel>(page2, "Label26", u"光圈："_qs, {16, 190, 110, 24});
    cbAv = named<QComboBox>(page2, "cbAv", {130, 190, 200, 24});
    Label37 = namedText<QLabel>(page2, "Label37", u"快门："_qs, {16, 220, 110, 24});
    cbTv = named<QComboBox>(page2, "cbTv", {130, 220, 200, 24});
    for (QWidget* w : std::initializer_list<QWidget*>{Label26, cbAv, Label37, cbTv})
        w->setEnabled(false);
    cbSimpleMode = namedText<QCheckBox>(page2, "cbSimpleMode", u"下一次运行时进入简易拍摄模式"_qs, {16, 256, 300, 24});
    cbOpenDBData = namedText<QCheckBox>(page2, "cbOpenDBData", u"打开数据链接时加载全部数据"_qs, {16, 282, 300, 24});
    cbTransparent =
        namedText<QCheckBox>(page2, "cbTransparent", u"生成透明背景图片(仅限纯白背景拍摄)"_qs, {16, 308, 320, 24});
    cbSynIDCard = namedText<QCheckBox>(page2, "cbSynIDCard", u"开启二代证识读，"_qs, {16, 334, 150, 24});
    cbAutoInDB = namedText<QCheckBox>(page2, "cbAutoInDB", u"数据自动入库"_qs, {170, 334, 150, 24});

    // Page 3.
    cbFlash = comboWithLabel(page3, "cbFlash", u"闪光灯:"_qs, 10);
    cbAf = comboWithLabel(page3, "cbAf", u"自动对焦操作:"_qs, 40);
    cbAf->addItems({u"自动对焦锁定"_qs, u"自动对焦解除锁定"_qs});
    cbWj = comboWithLabel(page3, "cbWj", u"微距:"_qs, 70);
    cbEvfAFMode = comboWithLabel(page3, "cbEvfAFMode", u"自动对焦模式:"_qs, 100);

    // Must run before connectHandlers(), which uses the controls this page creates.
    buildHeadCropPage(page4);

    // Page 5.
    auto* about = named<QLabel>(page5, "aboutLabel", {8, 8, 580, 410});
    // Painted once, at the label's own size of 580 by 410; the window has a fixed size, so no
    // repainting for another size is needed.
    about->setPixmap(aboutPicture(about->size()));
    about->setFrameShape(QFrame::StyledPanel);
    // The close button stands where it stands on the other pages.
    aboutClose = namedText<QPushButton>(page5, "aboutClose", u"确定"_qs, {492, 430, 90, 30});

    // The three buttons of pages 1 to 3.
    struct Row
    {
        QWidget* page;
        // The address of the dialog's own button field, through which the loop below stores the
        // button it makes.
        QPushButton** save;
        const char* saveName;
        QPushButton** defaults;
        const char* defaultsName;
        QPushButton** close;
        const char* closeName;
    };
    const Row rows[] = {
        {page1, &suiButton1, "suiButton1", &suiButton4, "suiButton4", &suiButton6, "suiButton6"},
        {page2, &suiButton2, "suiButton2", &suiButton3, "suiButton3", &suiButton7, "suiButton7"},
        {page3, &suiButton8, "suiButton8", &suiButton9, "suiButton9", &suiButton10, "suiButton10"},
    };
    for (const Row& r : rows) {
        *r.save = namedText<QPushButton>(r.page, r.saveName, u"保存设置"_qs, {300, 430, 90, 30});
        *r.defaults = namedText<QPushButton>(r.page, r.defaultsName, u"默认参数"_qs, {396, 430, 90, 30});
        *r.close = namedText<QPushButton>(r.page, r.closeName, u"确定"_qs, {492, 430, 90, 30});
    }
}

void TaboutFrm::connectHandlers()
{
    // One handler serves the save buttons of three pages, so pressing any of them saves the
    // settings of the other pages too.
    for (QPushButton* b : {suiButton1, suiButton2, suiButton8})
        connect(b, &QPushButton::clicked, this, &TaboutFrm::suiButton1Click);
    for (QPushButton* b : {suiButton4, suiButton3, suiButton9})
        connect(b, &QPushButton::clicked, this, &TaboutFrm::suiButton4Click);
    for (QPushButton* b : {suiButton6, suiButton7, suiButton10, aboutClose})
        connect(b, &QPushButton::clicked, this, &TaboutFrm::suiButton6Click);
    connect(suiButton5, &QPushButton::clicked, this, &TaboutFrm::suiButton5Click);
    // A typed folder takes its one form when the operator leaves the box.
    connect(Edit1, &QLineEdit::editingFinished, this, &TaboutFrm::normalizeTypedFolder);
    connect(suiButton11, &QPushButton::clicked, this, &TaboutFrm::suiButton11Click);

    // Radio buttons act when they become checked, check boxes whenever their
    // state changes, also when code sets them.
    auto onChecked = [this](QRadioButton* b, void (TaboutFrm::*handler)()) {
        // A change of choice toggles two buttons, the one going out and the one coming in; the
        // test lets the second through. Checking a button that is already checked emits nothing,
        // so its handler does not run then.
        connect(b, &QRadioButton::toggled, this, [this, handler](bool on) {
            if (on)
                (this->*handler)();
        });
    };
    onChecked(rbDb, &TaboutFrm::rbDbClick);
    onChecked(rbAuto, &TaboutFrm::rbAutoClick);
    onChecked(rbHandName, &TaboutFrm::rbHandNameClick);
    connect(cbOpenCss, &QCheckBox::toggled, this, &TaboutFrm::cbOpenCssClick);
    connect(cbSynIDCard, &QCheckBox::toggled, this, &TaboutFrm::cbSynIDCardClick);
    connect(cbAutoInDB, &QCheckBox::toggled, this, &TaboutFrm::cbAutoInDBClick);

    // Combo boxes act on the operator's pick only.
    auto onPick = [this](QComboBox* box, void (TaboutFrm::*handler)()) {
        connect(box, &QComboBox::activated, this, handler);
    };
    onPick(cbAngle, &TaboutFrm::cbAngleChange);
    onPick(cbQS, &TaboutFrm::cbQS1Change);
    onPick(cbISO, &TaboutFrm::cbISOChange);
    onPick(cbPhoto, &TaboutFrm::cbPhotoChange);
    onPick(cbExposure, &TaboutFrm::cbExposureChange);
    onPick(cbWb, &TaboutFrm::cbWbChange);
    onPick(cbExmode, &TaboutFrm::cbExmodeChange);
    onPick(cbAv, &TaboutFrm::cbAvChange);
    onPick(cbTv, &TaboutFrm::cbTvChange);
    onPick(cbFlash, &TaboutFrm::cbFlashChange);
    onPick(cbAf, &TaboutFrm::cbEvfAfChange);
    onPick(cbEvfAFMode, &TaboutFrm::cbEvfAFModeChange);
    onPick(cbWj, &TaboutFrm::cbWjChange);
    onPick(cbSize, &TaboutFrm::cbSizeChange);

    // Page 4.
    connect(cbAutoPic, &QCheckBox::toggled, this, &TaboutFrm::cbAutoPicClick);
    onChecked(btnInc, &TaboutFrm::btnIncClick);
    onChecked(btnCM, &TaboutFrm::btnCMClick);
    onChecked(btnPix, &TaboutFrm::btnPixClick);
    // The resolution acts on a pick from its list and on every typed change,
    // not on texts the dialog sets.
    onPick(cmbDPI, &TaboutFrm::cmbDPIChange);
    connect(cmbDPI->lineEdit(), &QLineEdit::textEdited, this, &TaboutFrm::cmbDPIChange);
    platform::ui::onExit(cmbDPI->lineEdit(), [this] { cmbDPIExit(); });
    platform::ui::onExit(edtPicWidth, [this] { edtPicWidthExit(); });
    platform::ui::onExit(edtPicHeight, [this] { edtPicHeightExit(); });
    // textChanged also reports texts set by code, unlike textEdited. Each place that sets the
    // height ratio therefore recomputes the width ratio as well, and needs editWidth and
    // editHeight to be set before it.
    connect(edtDHeight, &QLineEdit::textChanged, this, &TaboutFrm::edtDHeightChange);
    connect(btnClose, &QPushButton::clicked, this, &TaboutFrm::btnCloseClick);
    connect(btnSave, &QPushButton::clicked, this, &TaboutFrm::btnSaveClick);
    connect(btnDefault, &QPushButton::clicked, this, &TaboutFrm::btnDefaultClick);
}

void TaboutFrm::FormCreate()
{
    // File names are appended to exeDir without a separator, so it has to end in "/".
    exeDir = platform::paths::exeDir();
    Edit1->setText(exeDir + u"xwPhoto/"_qs);
    presetSizes = common::settings::ReadSizePresets(platform::paths::inProgramDir(u"picsizedef.ini"));
}

// Run the dialog through this method: showing it directly would skip both the refresh of the crop
// page and the taking over of the name parts. FormClose() runs whatever the result is.
int TaboutFrm::showModalDialog()
{
    FormShow();
    const int result = m_services.dialogs.showModal(*this);
    FormClose();
    return result;
}

void TaboutFrm::FormShow()
{
    showHeadCropPage();
    rgDBAuto->setEnabled(rbDb->isChecked());
}

void TaboutFrm::FormClose()
{
    // However the dialog closes, the folder typed last is in its one form.
    normalizeTypedFolder();
    // Under the other two naming modes the prefix and number taken at an earlier closing stay as
    // they are.
    if (!rbAuto->isChecked())
        return;
    autoNamePrefix = suiEdit1->text();
    const QString number = suiEdit3->text().trimmed();
    // A digit count that is no whole number pads nothing.
    const int digits = suiEdit2->text().trimmed().toInt();
    // Pads with zeros on the left up to the digit count: 5 digits and start "1" give "00001". A
    // number longer than the count is kept whole, so "123456" stays "123456", and an empty start
    // gives "00000".
    autoNameNumber = number.size() < digits ? QString(digits - number.size(), QLatin1Char('0')) + number : number;
}

// Closes without writing any file; values that were not saved stay in the controls.
void TaboutFrm::suiButton6Click()
{
    accept();
}

void TaboutFrm::suiButton5Click()
{
    // The chooser writes its confirmed folder into Edit1 itself.
    if (m_forms.Form1)
        m_services.dialogs.showModal(*m_forms.Form1);
}

void TaboutFrm::warn(const QString& text)
{
    m_services.messages.inform(mainMessageCaption(), text, platform::ui::MessageIcon::Warning, this);
}

// Passes success through and reports a failure to the operator, so a caller can stop at the first
// file that could not be written. Files written before it stay written.
bool TaboutFrm::reportWrite(const QString& path, const platform::Status& written)
{
    if (written)
        return true;
    // Both texts go into one arg() call, which replaces the markers in a single pass; a "%2"
    // inside the path would not be taken for a marker.
    warn(u"设置保存失败：%1\n%2"_qs.arg(path, written.error().message));
    return false;
}

// Refuses a text that is no whole number, with a message, and returns nothing. The range is not
// tested here: 0 or -3 is returned, and suiButton1Click() checks for less than 1 itself.
std::optional<int> TaboutFrm::typedDelay()
{
    bool isNumber = false;
    const int delay = edtDelayTime->text().trimmed().toInt(&isNumber);
    if (!isNumber) {
        warn(u"延时时间必须大于0!!"_qs);
        return std::nullopt;
    }
    return delay;
}

// Fills the fields that both saving paths share; suiButton1Click() adds the switches of page 2
// afterwards. The crop values come from headCropSettings, not from the boxes, so
// takePageIntoRecord() has to run first if edits on the crop page are to count.
common::settings::HeadExtractRecord TaboutFrm::headExtractRecord(int delay) const
{
    common::settings::HeadExtractRecord record;
    record.crop = headCropSettings;
    record.presetName = cbSize->currentText();
    record.autoMove = cbAutoMove->isChecked();
    record.delaySeconds = delay;
    record.multiPhoto = cbMultiPic->isChecked();
    return record;
}

// Writes the head-extract file, the transfer file and the camera settings, in that order, and
// returns at the first failure or refusal. Whatever was written before that point stays on disk.
// The main form must exist, as its controls are used without a test.
void TaboutFrm::suiButton1Click()
{
    TmainFrm& main = *m_forms.mainFrm;
    const std::optional<int> delay = typedDelay();
    if (!delay)
        return;

    common::settings::HeadExtractRecord record = headExtractRecord(*delay);
    record.simpleMode = cbSimpleMode->isChecked();
    record.loadAllData = cbOpenDBData->isChecked();
    record.transparentBackground = cbTransparent->isChecked();
    record.idCardReading = cbSynIDCard->isChecked();
    record.autoIntoDb = cbAutoInDB->isChecked();
    const QString headExtract = exeDir + u"headextract.cf"_qs;
    if (!reportWrite(headExtract,
                     common::settings::writeHeadExtract(headExtract, record, common::settings::HeadExtractForm::Long)))
        return;

    const QString transfer = exeDir + u"xwip.ini"_qs;
    const common::settings::TransferSettings transferSettings{cbOpenCss->isChecked(), sEdtIP->text(), sEdtPort->text()};
    if (!reportWrite(transfer, common::settings::writeTransferSettings(transfer, transferSettings)))
        return;

    // The caption of the start button serves as the connection state: while it still offers to
    // connect, there are no camera values to save. The two files above do not depend on a camera
    // and are already written. A new caption for that button has to be changed here too.
    if (main.btnStart->text() == u"连接相机") {
        warn(u"请先连接相机!!"_qs);
        return;
    }
    if (*delay < 1) {
        warn(u"延时时间必须大于0!!"_qs);
        return;
    }

    // The shooting values come from the main form's boxes, while focus, quality, rotation, folder
    // and naming come from this dialog.
    common::settings::CameraSettings camera;
    camera.iso = main.cbISO2->currentText();
    camera.photoEffect = main.cbPhoto2->currentText();
    camera.exposureComp = main.cbExposure2->currentText();
    camera.whiteBalance = main.cbWb2->currentText();
    camera.flash = main.cbFlash2->currentText();
    camera.autoFocus = cbAf->currentText();
    camera.imageQualitySize = cbQS->currentText();
    camera.quality = cbImage2->currentText();
    camera.size = cbSize2->currentText();
    // The file holds the distance from the upper end of the slider: with zoomMax 10 and the slider
    // at 3 it stores "7". The subtraction is done in 64 bits, so it cannot overflow or wrap for
    // 32-bit values.
    camera.zoom = QString::number(static_cast<qint64>(main.zoomMax) - main.tbZoom->value());
    camera.macro = main.cbWj2->currentText();
    camera.rotation = cbAngle->currentText();
    camera.saveLocation = rbPc->isChecked() ? u"仅计算机"_qs : u"先内存卡"_qs;
    // A save can be started by code as well, through suiButton8->click(), so the folder is brought
    // into its one form here instead of relying on the box having been left.
    normalizeTypedFolder();
    camera.targetFolder = Edit1->text();
    // These are the exact texts selectNamingMode() compares with, and "按数据库" is shorter than the
    // button's caption "按数据库字段". Change both places together.
    camera.namingMode = rbDb->isChecked() ? u"按数据库"_qs : rbAuto->isChecked() ? u"自动命名"_qs : u"手工命名"_qs;
    camera.exposureMode = main.cbExmode2->currentText();
    camera.jpgQuality = edtJpgQuality->text().trimmed();
    camera.av = main.cbAv2->currentText().trimmed();
    camera.tv = main.cbTv2->currentText().trimmed();
    camera.keepOriginal = isSaveOriginPic->isChecked() ? u"是"_qs : u"否"_qs;
    // What the connected camera does not show keeps what the file held: the
    // PowerShot values with a camera of another kind, the rotation while the
    // angle box shows none.
    if (const auto held = common::settings::readCameraSettingsLines(common::settings::cameraSettingsPath())) {
        const common::settings::CameraSettings file = common::settings::cameraSettingsFrom(*held);
        // The new PowerShot values stand only with cameraKind 0 and a nonzero powerShotChosen. If
        // the settings file cannot be read, this whole block is skipped and the values collected
        // above are written as they are.
        if (main.cameraKind != 0 || main.powerShotChosen == 0)
            common::settings::keepPowerShotValues(camera, file);
        if (cbAngle->currentText().isEmpty())
            camera.rotation = file.rotation;
    }
    // saveTo is given a value for this kind of camera only: 2 for the computer alone, 3 for card
    // and computer. The camera is told before the file is written, so it has the new target even
    // when the write fails.
    if (main.cameraKind == 2) {
        camera.saveTo = rbPc->isChecked() ? 2 : 3;
        main.shutterLinkApi.SetSaveTo(*camera.saveTo);
    }

    // The same lines go to the memo and to the file, so after a successful write the two agree.
    const QStringList lines = common::settings::cameraSettingsLines(camera);
    main.inimemo->setPlainText(lines.join(QLatin1Char('\n')));
    const QString path = common::settings::cameraSettingsPath();
    if (!reportWrite(path, common::settings::writeCameraSettingsLines(path, lines)))
        return;
    main.lblState->setText(u"设置保存成功"_qs);
}

// Storing into the database automatically needs naming by database field and no C/S/S transfer, so
// cbAutoInDB is offered when both hold. Its tick is left alone.
void TaboutFrm::rbDbClick()
{
    suiRadioGroup3->setEnabled(false);
    rgDBAuto->setEnabled(true);
    cbAutoInDB->setEnabled(rbDb->isChecked() && !cbOpenCss->isChecked());
}

void TaboutFrm::rbAutoClick()
{
    suiRadioGroup3->setEnabled(true);
    rgDBAuto->setEnabled(false);
    // Clearing a ticked box runs cbAutoInDBClick(), which hides the identity labels of the main
    // form; a box already clear runs nothing.
    cbAutoInDB->setChecked(false);
    cbAutoInDB->setEnabled(false);
}

void TaboutFrm::rbHandNameClick()
{
    suiRadioGroup3->setEnabled(false);
    rgDBAuto->setEnabled(false);
    cbAutoInDB->setChecked(false);
    cbAutoInDB->setEnabled(false);
}

void TaboutFrm::suiRadioGroup3Click()
{
    suiRadioGroup3->setEnabled(true);
}

// Swaps the main form between its transfer label and its record labels. Opening the transfer
// disables cbAutoInDB but keeps its tick; closing it offers the box again only under naming by
// database field. As code that sets the tick also lands here, the main form must exist by then.
void TaboutFrm::cbOpenCssClick()
{
    TmainFrm& main = *m_forms.mainFrm;
    const bool on = cbOpenCss->isChecked();
    if (on)
        cbAutoInDB->setEnabled(false);
    else
        cbAutoInDB->setEnabled(!rbAuto->isChecked() && !rbHandName->isChecked());
    main.LblCSSinfo->setVisible(on);
    for (QLabel* l : {main.lblCode, main.lblName, main.lblSex, main.lbl1, main.lbl2})
        l->setVisible(!on);
    if (!on)
        main.sbtnReCss->hide();
}

void TaboutFrm::cbSynIDCardClick()
{
    TmainFrm& main = *m_forms.mainFrm;
    if (cbSynIDCard->isChecked()) {
        // probeIdReader() stands first in the chain, so ticking the box tries the reader even when
        // the naming mode or the transfer keeps cbAutoInDB disabled. Moved behind the other tests,
        // it would be skipped in those cases.
        if (main.probeIdReader() && !rbAuto->isChecked() && !rbHandName->isChecked() && !cbOpenCss->isChecked())
            cbAutoInDB->setEnabled(true);
        return;
    }
    main.stopIdReader();
    cbAutoInDB->setEnabled(false);
    // Runs cbAutoInDBClick() if the box was ticked, which hides the identity labels. That handler
    // leaves cbSynIDCard alone when its own box is cleared, so the two handlers do not chase each
    // other.
    cbAutoInDB->setChecked(false);
}

// Automatic storing depends on reading ID cards, so ticking this box ticks cbSynIDCard too, and
// that in turn probes the reader. Clearing it leaves the card reading on.
void TaboutFrm::cbAutoInDBClick()
{
    if (cbAutoInDB->isChecked())
        cbSynIDCard->setChecked(true);
    for (QLabel* l : m_forms.mainFrm->identityLabels)
        l->setVisible(cbAutoInDB->isChecked());
}

void TaboutFrm::cbAngleChange()
{
    TmainFrm& main = *m_forms.mainFrm;
    const QString text = cbAngle->currentText();
    main.rotationText = text;
    main.rotationTextChanged();
    const QStringList fixed{u"0度"_qs, u"90度"_qs, u"180度"_qs, u"270度"_qs};
    // The place in the list gives the angle: "180度" has index 2, so 2 * 90 = 180. "自动" is not in
    // the list and leaves viewAngle at its last value.
    if (const qsizetype i = fixed.indexOf(text); i >= 0)
        main.viewAngle = static_cast<int>(i) * 90;
    main.invalidatePreview();
}

// Reads the file afresh on each call, so a value typed in the dialog but not yet saved is not
// seen. A nonzero defaults is handed to cameraSettingsPath() as true.
QString TaboutFrm::ReadCameraSetting(const QString& key, int defaults) const
{
    return common::settings::readCameraSettingFile(common::settings::cameraSettingsPath(defaults != 0), key);
}

// Setting these boxes runs their handlers whenever a state changes, so the main form has to exist.
// Simple mode and multi-photo are only ever switched on here: a zero in the record leaves their
// boxes as they are, while the other switches follow the record both ways.
void TaboutFrm::applyStartSwitches(const common::settings::HeadExtractRecord& record)
{
    if (record.simpleMode)
        cbSimpleMode->setChecked(true);
    cbAutoMove->setChecked(record.autoMove != 0);
    if (record.multiPhoto)
        cbMultiPic->setChecked(true);
    cbOpenDBData->setChecked(record.loadAllData != 0);
    cbTransparent->setChecked(record.transparentBackground != 0);
    // The reader's switch goes before automatic storing because clearing it clears cbAutoInDB as
    // well. With idCardReading 0 and autoIntoDb 1 this order ends with both boxes ticked; the
    // reverse order would end with both clear.
    cbSynIDCard->setChecked(record.idCardReading != 0);
    cbAutoInDB->setChecked(record.autoIntoDb != 0);
    edtDelayTime->setText(QString::number(record.delaySeconds));
}

void TaboutFrm::applyMissingSwitches()
{
    cbAutoMove->setChecked(false);
    edtDelayTime->setText(u"2"_qs);
}

void TaboutFrm::applyTransferSettings(const common::settings::TransferSettings& settings)
{
    // A change of this tick runs cbOpenCssClick(), so the labels of the main form follow the
    // loaded setting at once.
    cbOpenCss->setChecked(settings.open);
    sEdtIP->setText(settings.ip);
    sEdtPort->setText(settings.port);
}

// A folder whose normal form is empty is ignored, and the box keeps the folder it shows.
void TaboutFrm::setTargetFolder(const QString& folder)
{
    if (const QString normal = platform::paths::normalizeFolder(folder); !normal.isEmpty())
        Edit1->setText(normal);
}

void TaboutFrm::normalizeTypedFolder()
{
    // The text is replaced only when it differs, since setText() also moves the cursor and clears
    // the undo history of the box.
    if (const QString normal = platform::paths::normalizeFolder(Edit1->text()); normal != Edit1->text())
        Edit1->setText(normal);
}

// Checking a button runs its click handler, so the groups that belong to the mode are enabled
// along with it. An unknown text changes nothing.
void TaboutFrm::selectNamingMode(const QString& mode)
{
    if (mode == u"按数据库")
        rbDb->setChecked(true);
    else if (mode == u"自动命名")
        rbAuto->setChecked(true);
    else if (mode == u"手工命名")
        rbHandName->setChecked(true);
}

void TaboutFrm::buildHeadCropPage(QWidget* page)
{
    cbAutoPic = namedText<QCheckBox>(page, "cbAutoPic", u"自动头部提取"_qs, {16, 8, 200, 24});

    gbHeadParam = makeGroup(page, "gbHeadParam", u"裁剪比例"_qs, {8, 36, 300, 120});
    auto ratioRow = [this](QLabel** caption, const char* captionName, const QString& text, const char* boxName, int y) {
        *caption = namedText<QLabel>(gbHeadParam, captionName, text, {10, y, 40, 24});
        auto* box = named<QLineEdit>(gbHeadParam, boxName, {54, y, 80, 24});
        return box;
    };
    edtDHeight = ratioRow(&Label32, "Label32", u"高度"_qs, "edtDHeight", 24);
    edtDWidth = ratioRow(&Label27, "Label27", u"宽度"_qs, "edtDWidth", 54);
    edtDOffset = ratioRow(&Label35, "Label35", u"偏移"_qs, "edtDOffset", 84);
    edtDHeight->setText(u"1"_qs);
    edtDWidth->setText(u"1"_qs);
    edtDOffset->setText(u"0"_qs);
    Label36 = namedText<QLabel>(gbHeadParam, "Label36", u"脸宽"_qs, {140, 24, 40, 24});
    label(gbHeadParam, u"脸宽"_qs, {140, 54, 40, 24});
    label(gbHeadParam, u"脸宽"_qs, {140, 84, 40, 24});
    gbHeadParam->setEnabled(false);
    // Disabled on its own as well as through its group: the width ratio is computed by
    // showWidthRatio(), and a box disabled by itself stays so when cbAutoPicClick() enables the
    // group.
    edtDWidth->setEnabled(false);

    auto* sizeGroup = makeGroup(page, "sizeGroup", u"提取和裁减尺寸"_qs, {8, 164, 300, 230});
    label(sizeGroup, u"尺寸"_qs, {10, 24, 60, 24});
    cbSize = named<QComboBox>(sizeGroup, "cbSize", {74, 24, 150, 24});
    // The entries follow the values of SizePreset, since handlers use the row number as the
    // preset.
    cbSize->addItems({u"默认"_qs, u"一寸照"_qs, u"二寸照"_qs, u"身份证"_qs, u"自定义"_qs});
    label(sizeGroup, u"宽度"_qs, {10, 56, 60, 24});
    edtPicWidth = namedText<QLineEdit>(sizeGroup, "edtPicWidth", u"248"_qs, {74, 56, 100, 24});
    label(sizeGroup, u"高度"_qs, {10, 86, 60, 24});
    edtPicHeight = namedText<QLineEdit>(sizeGroup, "edtPicHeight", u"330"_qs, {74, 86, 100, 24});
    auto* unitGroup = makeGroup(sizeGroup, "unitGroup", u"单位"_qs, {10, 116, 280, 52});
    btnInc = namedText<QRadioButton>(unitGroup, "btnInc", u"英寸"_qs, {10, 22, 80, 24});
    btnCM = namedText<QRadioButton>(unitGroup, "btnCM", u"厘米"_qs, {96, 22, 80, 24});
    btnPix = namedText<QRadioButton>(unitGroup, "btnPix", u"像素"_qs, {182, 22, 80, 24});
    btnPix->setChecked(true);
    label(sizeGroup, u"打印质量"_qs, {10, 182, 60, 24});
    cmbDPI = named<QComboBox>(sizeGroup, "cmbDPI", {74, 182, 100, 24});
    cmbDPI->setEditable(true);
    // A typed resolution is used but not added to the list when Enter is pressed.
    cmbDPI->setInsertPolicy(QComboBox::NoInsert);
    cmbDPI->addItems({u"100"_qs, u"200"_qs, u"300"_qs, u"350"_qs, u"400"_qs, u"600"_qs});
    cmbDPI->setCurrentIndex(0);
    label(sizeGroup, u"dpi"_qs, {180, 182, 40, 24});

    imgPic = named<QLabel>(page, "imgPic", {330, 8, 210, 280});
    imgPic->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    btnSave = namedText<QPushButton>(page, "btnSave", u"保存设置"_qs, {300, 430, 90, 30});
    btnDefault = namedText<QPushButton>(page, "btnDefault", u"默认参数"_qs, {396, 430, 90, 30});
    btnClose = namedText<QPushButton>(page, "btnClose", u"确定"_qs, {492, 430, 90, 30});
}

// Refills the page from headCropSettings at each showing. Edits that takePageIntoRecord() did not
// take over, for instance because the dialog was closed from another page, are replaced here.
void TaboutFrm::showHeadCropPage()
{
    edtPicWidth->setEnabled(false);
    edtPicHeight->setEnabled(false);
    static const QStringList presets{u"默认"_qs, u"一寸照"_qs, u"二寸照"_qs, u"身份证"_qs};
    const QString name = m_forms.mainFrm ? m_forms.mainFrm->cropPresetName : QString();
    const qsizetype preset = presets.indexOf(name);
    // "自定义" is deliberately absent from the list above, so that name, an unknown one and a missing
    // main form each give -1 and select the custom row, the one whose size boxes can be edited.
    cbSize->setCurrentIndex(preset >= 0 ? static_cast<int>(preset) : PresetCustom);
    if (preset < 0) {
        edtPicWidth->setEnabled(true);
        edtPicHeight->setEnabled(true);
    }

    loadModelPortrait();
    cbAutoPic->setChecked(headCropSettings.autoExtract != 0);
    // Called directly because setChecked() emits nothing when the tick already has that state, and
    // the controls must match it in either case. A second run after a real change does no harm.
    cbAutoPicClick();

    editWidth = headCropSettings.photoWidth;
    editHeight = headCropSettings.photoHeight;
    edtPicWidth->setText(QString::number(editWidth));
    edtPicHeight->setText(QString::number(editHeight));
    editDpi = headCropSettings.photoDpi;

    edtDWidth->setText(twoDecimals(headCropSettings.widthRatio));
    // A changed height text runs showWidthRatio(), which replaces the width set just above by one
    // computed from editWidth and editHeight. Those two must therefore already hold the size of
    // the record.
    edtDHeight->setText(twoDecimals(headCropSettings.heightRatio));
    edtDOffset->setText(twoDecimals(headCropSettings.topRatio));

    // If another unit was chosen last time, this runs showPhotoSize(), which writes both boxes
    // again in pixels.
    btnPix->setChecked(true);
    cmbDPI->setEditText(QString::number(editDpi));
}

void TaboutFrm::cbAutoPicClick()
{
    const bool on = cbAutoPic->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{gbHeadParam, Label32, Label27, Label35, Label36, edtDHeight, edtDOffset})
        w->setEnabled(on);
    edtDWidth->setEnabled(false);
}

// Converts from the stored pixels and not from the box texts, so switching units back and forth
// adds up no rounding. With 358 pixels at 350 dpi the box shows "358", "1.02" inches or "2.60"
// centimetres.
void TaboutFrm::showPhotoSize()
{
    auto inUnit = [this](int32_t pixels) {
        if (btnPix->isChecked())
            return QString::number(pixels);
        // A resolution below 1 comes only from a damaged settings file.
        if (editDpi < 1)
            return twoDecimals(0);
        const double inches = static_cast<double>(pixels) / editDpi;
        return twoDecimals(btnCM->isChecked() ? inches * CmPerInch : inches);
    };
    edtPicWidth->setText(inUnit(editWidth));
    edtPicHeight->setText(inUnit(editHeight));
}

// Keeps the crop frame in the proportions of the photo: width ratio = height ratio * editWidth /
// editHeight. For 358 by 441 and a height of 1.90 that is 1.542, shown as "1.54". A photo height
// of 0 shows "0.00" instead of dividing by it.
void TaboutFrm::showWidthRatio()
{
    // Half-typed heights leave the width as it is.
    const std::optional<double> height = typedNumber(edtDHeight);
    if (!height)
        return;
    edtDWidth->setText(editHeight == 0 ? twoDecimals(0)
                                       : twoDecimals(*height * static_cast<double>(editWidth) / editHeight));
}

void TaboutFrm::btnIncClick()
{
    showPhotoSize();
}

void TaboutFrm::btnCMClick()
{
    showPhotoSize();
}

void TaboutFrm::btnPixClick()
{
    showPhotoSize();
}

void TaboutFrm::edtDHeightChange()
{
    showWidthRatio();
}

void TaboutFrm::refuseDpi()
{
    m_services.messages.show(platform::ui::MessageRequest(u"信息"_qs,
                                                          u"打印质量只能是大于0的整数"_qs,
                                                          platform::ui::MessageIcon::Critical,
                                                          platform::ui::MessageButtons::Ok,
                                                          {u"确定"_qs}),
                             this);
    // Comes after the message so that the operator lands back in the box to correct it. editDpi
    // keeps its last good value meanwhile.
    cmbDPI->setFocus();
}

// Runs at each keystroke, so typing 350 passes through 3 and 35 before it settles; emptying the
// box is refused at once, because a text that is no number converts to 0. The pixel size stays
// fixed and the lengths shown change: 300 pixels read 3.00 inches at 100 dpi and 1.00 at 300 dpi.
void TaboutFrm::cmbDPIChange()
{
    const int dpi = cmbDPI->currentText().trimmed().toInt();
    if (dpi < 1) {
        refuseDpi();
        return;
    }
    editDpi = dpi;
    showPhotoSize();
}

// Takes nothing over, since cmbDPIChange() has already stored each valid entry; it merely stops
// the operator from leaving an unusable one unnoticed.
void TaboutFrm::cmbDPIExit()
{
    if (cmbDPI->currentText().trimmed().toInt() < 1)
        refuseDpi();
}

// Reads a size box in the unit chosen now. Pixels must be a whole number, so "248.5" is refused;
// lengths go through the resolution and are cut, so 2.60 cm at 350 dpi is 358.27 and gives 358.
std::optional<int32_t> TaboutFrm::typedPixels(const QLineEdit* box) const
{
    double pixels = 0;
    if (btnPix->isChecked()) {
        bool ok = false;
        pixels = box->text().trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        const std::optional<double> value = typedNumber(box);
        if (!value)
            return std::nullopt;
        pixels = btnInc->isChecked() ? *value * editDpi : *value * (1 / CmPerInch) * editDpi;
    }
    // A photo needs at least one pixel each way; anything else is no size.
    pixels = std::trunc(pixels);
    // Tested while the value is still a double, as converting one outside the 32-bit range would
    // be undefined.
    if (pixels < 1 || pixels > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(pixels);
}

// A text that is no size leaves editWidth at its last value; the width ratio is then computed from
// whatever is stored.
void TaboutFrm::edtPicWidthExit()
{
    if (const std::optional<int32_t> pixels = typedPixels(edtPicWidth))
        editWidth = *pixels;
    showWidthRatio();
}

void TaboutFrm::edtPicHeightExit()
{
    if (const std::optional<int32_t> pixels = typedPixels(edtPicHeight))
        editHeight = *pixels;
    showWidthRatio();
}

// Runs on the operator's pick, not when code selects a row. The size boxes open for the custom row
// alone, which keeps the present pixels as its starting point; the other rows replace them.
void TaboutFrm::cbSizeChange()
{
    edtPicWidth->setEnabled(false);
    edtPicHeight->setEnabled(false);
    const int preset = cbSize->currentIndex();
    if (preset == PresetCustom) {
        edtPicWidth->setEnabled(true);
        edtPicHeight->setEnabled(true);
    } else if (preset == PresetDefault) {
        editWidth = DefaultPhotoWidth;
        editHeight = DefaultPhotoHeight;
        showPhotoSize();
    } else if (preset > PresetDefault) {
        // presetSizes holds width and height pairs in centimetres, beginning with PresetOneInch,
        // so PresetIdCard (3) reads elements 4 and 5.
        const double widthCm = presetSizes[2 * (preset - 1)];
        const double heightCm = presetSizes[2 * (preset - 1) + 1];
        editWidth = truncatedPixels(widthCm * (1 / CmPerInch) * editDpi);
        editHeight = truncatedPixels(heightCm * (1 / CmPerInch) * editDpi);
        // For example, 2.5 cm at 100 dpi is cut to 98 pixels, which would read back as 2.49.
        if (btnCM->isChecked()) {
            // A preset shows its own centimetres, not those of the cut pixels.
            edtPicWidth->setText(twoDecimals(widthCm));
            edtPicHeight->setText(twoDecimals(heightCm));
        } else {
            showPhotoSize();
        }
    }
    // The new size may have other proportions, so the width ratio has to follow it.
    showWidthRatio();
}

// Copies the page into headCropSettings, or shows a message and returns false with the record
// unchanged. The size comes from editWidth, editHeight and editDpi, not from the box texts.
// Without withTopOffset the offset box is not read at all and the record keeps its topRatio.
bool TaboutFrm::takePageIntoRecord(bool withTopOffset)
{
    // Every ratio is converted before the record changes, so a bad one
    // leaves the record whole.
    auto ratio = [this](const QLineEdit* box) -> std::optional<float> {
        const std::optional<double> value = typedNumber(box);
        // A finite double can still lie beyond the range of float, where the conversion would be
        // undefined, so it is refused like a text that is no number.
        if (!value || std::abs(*value) > std::numeric_limits<float>::max()) {
            m_services.messages.show(platform::ui::MessageRequest(u"信息"_qs,
                                                                  u"\"%1\"不是有效的数值"_qs.arg(box->text()),
                                                                  platform::ui::MessageIcon::Critical,
                                                                  platform::ui::MessageButtons::Ok,
                                                                  {u"确定"_qs}),
                                     this);
            return std::nullopt;
        }
        return static_cast<float>(*value);
    };
    const std::optional<float> width = ratio(edtDWidth);
    if (!width)
        return false;
    const std::optional<float> height = ratio(edtDHeight);
    if (!height)
        return false;
    std::optional<float> top;
    if (withTopOffset) {
        top = ratio(edtDOffset);
        if (!top)
            return false;
    }

    common::settings::HeadCropSettings& record = headCropSettings;
    record.autoExtract = cbAutoPic->isChecked() ? 1 : 0;
    // reserved, largeResample and cropMethod have no control on the page; they get the same fixed
    // values that btnDefaultClick() gives them.
    record.reserved = 1;
    record.largeResample = 0;
    record.widthRatio = *width;
    record.heightRatio = *height;
    if (top)
        record.topRatio = *top;
    record.cropMethod = 2;
    record.photoWidth = editWidth;
    record.photoHeight = editHeight;
    record.photoDpi = editDpi;
    // showHeadCropPage() looks this name up to select the same row at the next showing.
    if (m_forms.mainFrm)
        m_forms.mainFrm->cropPresetName = cbSize->currentText();
    return true;
}

void TaboutFrm::loadModelPortrait()
{
    // A missing portrait leaves the picture empty; the page works without it.
    m_portrait = QImage(platform::paths::inProgramDir(ModelPortrait));
    imgPic->setPixmap(m_portrait.isNull() ? QPixmap() : QPixmap::fromImage(m_portrait));
}

// Draws from headCropSettings, not from the boxes, so the page must have been taken into the
// record first. Without a portrait it does nothing more than clear the picture.
void TaboutFrm::drawCropFrame()
{
    loadModelPortrait();
    if (m_portrait.isNull())
        return;
    // With the default ratios 1.54 and 0.05 the frame is 198.66 pixels wide, from x = 1 to x = 200
    // around the face centre, and sits 6.45 pixels lower; a positive topRatio moves it down.
    const double w = headCropSettings.widthRatio * FaceSize;
    const double h = headCropSettings.heightRatio * FaceSize;
    const double o = headCropSettings.topRatio * FaceSize;
    // Far-off corners are held where the painter can take them.
    auto coordinate = [](double v) { return static_cast<int>(std::clamp(std::trunc(v), -1.0e6, 1.0e6)); };
    const QPoint topLeft(coordinate(FaceCentreX - w / 2), coordinate(FaceCentreY + o - h / 2));
    const QPoint bottomRight(coordinate(FaceCentreX + w / 2), coordinate(FaceCentreY + o + h / 2));

    // The frame goes onto a copy, so m_portrait itself stays unmarked.
    QImage canvas = m_portrait.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&canvas);
    painter.setPen(QPen(Qt::red, 3));
    painter.setBrush(Qt::NoBrush);
    // The right and bottom corner lies just outside the frame, as with the
    // Windows rectangle.
    painter.drawRect(QRect(topLeft, bottomRight - QPoint(1, 1)));
    painter.end();
    imgPic->setPixmap(QPixmap::fromImage(canvas));
}

// Takes the page over in memory without writing a file or reading the offset box. A ratio that is
// no number keeps the dialog open.
void TaboutFrm::btnCloseClick()
{
    if (takePageIntoRecord(false))
        accept();
}

// The record is filled first because both the red frame and the file are made from it. If a ratio
// or the delay is refused, or the write fails, the general save at the end is not reached.
void TaboutFrm::btnSaveClick()
{
    if (!takePageIntoRecord(true))
        return;
    if (cbAutoPic->isChecked())
        drawCropFrame();
    const std::optional<int> delay = typedDelay();
    if (!delay)
        return;
    const QString path = exeDir + u"headextract.cf"_qs;
    if (!reportWrite(path,
                     common::settings::writeHeadExtract(
                         path, headExtractRecord(*delay), common::settings::HeadExtractForm::Short)))
        return;
    // Runs suiButton1Click(), which writes the same headextract.cf again in its long form, now
    // with the switches of page 2, and then goes on to the transfer and camera files.
    suiButton8->click();
}

// Fills the page with the values for the card photo. Apart from the three fields set directly
// below, they reach headCropSettings only when the page is saved or closed with its own buttons.
void TaboutFrm::btnDefaultClick()
{
    cbAutoPic->setChecked(true);
    headCropSettings.reserved = 1;
    headCropSettings.largeResample = 0;
    headCropSettings.cropMethod = 2;

    // Set before the ratios, because the new height text recomputes the width from this size: 1.90
    // * 358 / 441 gives 1.54 again, the same as the text set for the width.
    editWidth = CardPhotoWidth;
    editHeight = CardPhotoHeight;
    edtPicWidth->setText(QString::number(editWidth));
    edtPicHeight->setText(QString::number(editHeight));
    btnPix->setChecked(true);

    edtDWidth->setText(u"1.54"_qs);
    edtDHeight->setText(u"1.90"_qs);
    edtDOffset->setText(u"0.05"_qs);

    cmbDPI->setEditText(QString::number(CardPhotoDpi));
    // Stored by hand, since setEditText() does not run cmbDPIChange().
    editDpi = CardPhotoDpi;
    // Selecting a row by code does not run cbSizeChange(), so the 358 by 441 pixels set above are
    // not replaced by the 248 by 330 of that row.
    cbSize->setCurrentIndex(PresetDefault);
    // Passes the reset on to suiButton4Click(), the handler shared by the default buttons of pages
    // 1 to 3.
    suiButton9->click();
}

} // namespace snapdesk
