/*
 * Runs the photo editor dialog, where a frame drawn on the full shot is cut into a photo that can
 * be optimised and saved. The pictures travel between steps as BMP work files: cropping rewrites
 * the cut picture, contrast and background replacement are computed from it into the show picture,
 * and saving encodes that one as JPEG. showModalDialog brackets the dialog with FormShow and
 * FormClose, and signals of the controls drive what happens between. displayScale and
 * rotationAngle tie the frame on the pane to the full-size shot, while ready holds previews back
 * during loading.
 */
#include "TfrmModifyPic.h"

#include "ImageOps.h"
#include "JpgVSbmpBinding.h"
#include "snapdesk/core/CFileEnum.h"
#include "snapdesk/settings/TaboutFrm.h"
#include "snapdesk/shell/TmainFrm.h"

#include "platform/paths/Paths.h"
#include "platform/textfile/TextFile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogRunner.h"
#include "platform/ui/FilePrompts.h"
#include "platform/ui/MessageService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <climits>
#include <cmath>
#include <initializer_list>
#include <tuple>

namespace snapdesk {

namespace {

using imaging::CropFrame;
using platform::ui::named;
using platform::ui::namedText;
namespace settings = common::settings;

constexpr auto MessageCaption = u"提示信息";

// Work files of the editor, in the process's private work folder.
constexpr auto ShotBmp = u"mod_oringinalpic.bmp";
// The photo before any optimisation. Contrast and background steps start from it and do not write
// to it, so going back is a plain copy; a crop replaces it.
constexpr auto CutBmp = u"mod_oringinalcutpic.bmp";
// The picture in the result pane, and also the one that encodeShownPhoto saves: what is copied
// here is what the user gets.
constexpr auto ShowBmp = u"mod_showpic.bmp";
// The unturned shot at its shown size. Turns start from this file and write elsewhere, so it has
// to stay unturned.
constexpr auto ResampleBmp = u"mod_resamplepic.bmp";
// Scratch picture shared by turnDisplay and the crop. Neither expects to find it filled by the
// other.
constexpr auto TempBmp = u"mod_temp.bmp";
constexpr auto TempJpg = u"mod_temp.jpg";
constexpr auto OptimizedBmp = u"optimizedimg.bmp";
constexpr auto ContrastBmp = u"setconimg.bmp";
// A kept copy of the picture with its background replaced. It counts only while backgroundReplaced
// is 1; then the sliders work from it instead of the cut picture.
constexpr auto ReplacedBmp = u"setbkimg.bmp";
constexpr auto SideBmp = u"otherColor.bmp";
constexpr auto CandidateBmp = u"mod_cutcandidate.bmp";
constexpr auto SavedJpg = u"mod_saved.jpg";

constexpr int ResultPaneWidth = 196;

// The slider factors: the lightness slider spans 200 steps of the record,
// the brightness slider 100.
constexpr int LightnessMin = -10;
constexpr int LightnessMax = 10;
constexpr int BrightnessMin = 0;
constexpr int BrightnessMax = 20;
// Record units for one slider step: 200 / 20 = 10 here and 100 / 20 = 5 below. The divisions are
// of whole numbers, so a new range should divide 200 or 100 evenly, or the ends of the scale are
// no longer reached.
constexpr int kL = 200 / (LightnessMax - LightnessMin);
constexpr int kB = 100 / (BrightnessMax - BrightnessMin);

// The text after the last "." (the whole name without one), compared
// ignoring case; any other extension gets ".jpg" after it.
QString withJpgExtension(const QString& name)
{
    // With no dot lastIndexOf gives -1, so mid starts at 0 and takes the whole name. "a.JPG" stays
    // as it is, "a.png" becomes "a.png.jpg" and "a" becomes "a.jpg".
    const QString extension = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
    return extension.toLower() == u"jpg" ? name : name + u".jpg"_qs;
}

// Keeps the closing slash, so a file name can be appended directly: "/p/a.jpg" gives "/p/". A path
// without a slash gives an empty string.
QString folderOf(const QString& path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Drops the folder and the last extension only: "/p/a.b.jpg" gives "a.b". Dots in folder names do
// not matter, because the folder is cut off first.
QString baseNameOf(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// Replaces `target` by a copy of `source`; false (target untouched) when the
// source cannot be read or the target not written.
bool copyOver(const QString& source, const QString& target)
{
    const auto bytes = platform::textfile::readBytes(source);
    return bytes && platform::textfile::replaceFile(target, *bytes).ok();
}

Qt::CursorShape shapeOf(CropFrame::Cursor cursor)
{
    switch (cursor) {
    case CropFrame::Cursor::SizeAll:
        return Qt::SizeAllCursor;
    case CropFrame::Cursor::SizeNWSE:
        return Qt::SizeFDiagCursor;
    case CropFrame::Cursor::SizeNESW:
        return Qt::SizeBDiagCursor;
    case CropFrame::Cursor::Arrow:
        break;
    }
    return Qt::ArrowCursor;
}

// One-character labels stacked downwards beside a pane.
void stackedLabels(QWidget* parent, const char16_t* text, int x, int y)
{
    const QString chars = QString::fromUtf16(text);
    // Each label takes one UTF-16 unit, so the text must keep to characters that need no surrogate
    // pair. Rows are 22 pixels apart: four characters from y = 120 stand at 120, 142, 164 and 186.
    for (qsizetype i = 0; i < chars.size(); ++i) {
        auto* label = new QLabel(chars.mid(i, 1), parent);
        label->setGeometry(x, y + static_cast<int>(i) * 22, 18, 20);
    }
}

} // namespace

TfrmModifyPic::TfrmModifyPic(Services& services, Forms& forms)
    : TForm(services, forms, u"frmModifyPic"_qs, u"修改框"_qs)
    , exeDir(platform::paths::exeDir())
{
    // All controls are built before the signals are connected. Setting start values therefore runs
    // no handler, which could otherwise reach for a control that does not exist yet.
    buildControls();
    buildOptimizeControls();
    connectHandlers();
    frame.reset(photoWidth, photoHeight);
    FormCreate();
}

TfrmModifyPic::~TfrmModifyPic()
{
    FormDestroy();
}

void TfrmModifyPic::buildControls()
{
    setFixedSize(747, 493);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);

    stackedLabels(this, u"原始图片", 24, 120);
    imgOriginal = named<QLabel>(this, "imgOriginal", {44, 8, displayBoxWidth, displayBoxHeight});
    imgOriginal->setScaledContents(true);
    imgOriginal->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Moves are reported without a pressed button too, so the cursor can change while the mouse
    // only hovers over the frame.
    imgOriginal->setMouseTracking(true);
    imgOriginal->installEventFilter(this);

    stackedLabels(this, u"处理结果", 532, 90);
    imgAfterHandle = named<QLabel>(this, "imgAfterHandle", {546, 8, ResultPaneWidth, 266});
    imgAfterHandle->setScaledContents(true);

    suiGroupBox3 = named<QGroupBox>(this, "suiGroupBox3", {44, 362, 300, 120});
    suiGroupBox3->setTitle(u"旋转"_qs);
    auto* turns = new QButtonGroup(this);
    auto turnButton = [&](const char* name, const QString& hint, const QString& text, int x) {
        auto* b = namedText<QToolButton>(suiGroupBox3, name, text, {x, 26, 60, 36});
        b->setToolTip(hint);
        b->setCheckable(true);
        turns->addButton(b);
        return b;
    };
    btnLeftRol90 = turnButton("btnLeftRol90", u"左转90度"_qs, u"↺90"_qs, 10);
    btnLeftRol180 = turnButton("btnLeftRol180", u"左转180度"_qs, u"↺180"_qs, 80);
    btnRightRol90 = turnButton("btnRightRol90", u"右转90度"_qs, u"↻90"_qs, 150);
    btnNotRol = turnButton("btnNotRol", u"保持原来位置"_qs, u"0"_qs, 220);
    btnNotRol->setChecked(true);
    namedText<QLabel>(suiGroupBox3, "degreeLabel", u"度数"_qs, {10, 76, 40, 26});
    sSpinedtDegree = named<QSpinBox>(suiGroupBox3, "sSpinedtDegree", {54, 76, 90, 26});
    // No bounds: stepping down from 0 gives -1, which the handler turns into 359.
    sSpinedtDegree->setRange(INT_MIN, INT_MAX);
    sSpinedtDegree->setSingleStep(1);
    sSpinedtDegree->setValue(0);
    sSpinedtDegree->installEventFilter(this);
    namedText<QLabel>(suiGroupBox3, "degreeUnit", u"°"_qs, {148, 76, 20, 26});

    cbRatio = namedText<QCheckBox>(this, "cbRatio", u"按比例裁剪"_qs, {356, 366, 130, 24});
    cbRatio->setChecked(true);
    cbClip = namedText<QCheckBox>(this, "cbClip", u"套框裁剪"_qs, {356, 394, 130, 24});
    gbHeadParam = named<QGroupBox>(this, "gbHeadParam", {356, 420, 170, 66});
    namedText<QLabel>(gbHeadParam, "headTopLabel", u"头顶"_qs, {6, 8, 34, 24});
    edtDHeight = namedText<QLineEdit>(gbHeadParam, "edtDHeight", u"10"_qs, {42, 8, 70, 24});
    namedText<QLabel>(gbHeadParam, "headTopUnit", u"像素"_qs, {116, 8, 40, 24});
    namedText<QLabel>(gbHeadParam, "faceLabel", u"脸宽"_qs, {6, 36, 34, 24});
    edtDOffset = namedText<QLineEdit>(gbHeadParam, "edtDOffset", u"156"_qs, {42, 36, 70, 24});
    namedText<QLabel>(gbHeadParam, "faceUnit", u"像素"_qs, {116, 36, 40, 24});
    gbHeadParam->setEnabled(false);

    btnCut = namedText<QPushButton>(this, "btnCut", u"裁剪"_qs, {546, 284, 90, 30});
    Label3 = namedText<QLabel>(this, "Label3", u"像片名称 "_qs, {546, 330, 70, 26});
    edtFileName = named<QLineEdit>(this, "edtFileName", {546, 358, 196, 26});
    Button2 = namedText<QPushButton>(this, "Button2", u"存盘"_qs, {546, 400, 90, 30});
    suiButton3 = namedText<QPushButton>(this, "suiButton3", u"另存为"_qs, {652, 400, 90, 30});
}

void TfrmModifyPic::buildOptimizeControls()
{
    // The channel's tab along the left edge, its caption written downwards.
    optimizeTab = namedText<QPushButton>(this, "optimizeTab", u"优\n化\n处\n理"_qs, {0, 8, 20, 120});
    optimizeTab->setCheckable(true);
    // The panel lies over the left part of the shot's pane. It is created after the pane and so is
    // stacked above it, and it fills its own background to keep the picture from showing through.
    scOptimize = named<QFrame>(this, "scOptimize", {20, 8, 260, 476});
    scOptimize->setFrameShape(QFrame::StyledPanel);
    scOptimize->setAutoFillBackground(true);
    scOptimize->hide();

    cbSetContrast = namedText<QCheckBox>(scOptimize, "cbSetContrast", u"对比度调整"_qs, {8, 6, 160, 24});
    rgAutoContrast = named<QGroupBox>(scOptimize, "rgAutoContrast", {8, 32, 244, 128});
    // The plus sign stands at the low end of the slider and the minus sign at the high end, so
    // moving left means more. contrastInto turns the sign round to match.
    auto slider = [&](const char* name, const QString& label, int y, int min, int max, int position) {
        namedText<QLabel>(rgAutoContrast, nullptr, label, {6, y, 50, 24});
        namedText<QLabel>(rgAutoContrast, nullptr, u"+"_qs, {58, y, 12, 24});
        auto* s = named<QSlider>(rgAutoContrast, name, {70, y, 150, 24});
        s->setOrientation(Qt::Horizontal);
        s->setRange(min, max);
        s->setValue(position);
        s->setPageStep(2);
        s->setSingleStep(1);
        namedText<QLabel>(rgAutoContrast, nullptr, u"-"_qs, {224, y, 12, 24});
        return s;
    };
    tbLightness = slider("tbLightness", u"明暗度"_qs, 8, LightnessMin, LightnessMax, -2);
    tbBrightness = slider("tbBrightness", u"鲜艳度"_qs, 40, BrightnessMin, BrightnessMax, 8);
    chbAutoContrast = namedText<QCheckBox>(rgAutoContrast, "chbAutoContrast", u"自动调整"_qs, {6, 80, 120, 24});
    rgAutoContrast->setEnabled(false);

    chbBK = namedText<QCheckBox>(scOptimize, "chbBK", u"背景替换"_qs, {8, 170, 160, 24});
    rgBK = named<QGroupBox>(scOptimize, "rgBK", {8, 196, 244, 40});
    rbDeepBg = namedText<QRadioButton>(rgBK, "rbDeepBg", u"强替换"_qs, {8, 8, 100, 24});
    rbLightBg = namedText<QRadioButton>(rgBK, "rbLightBg", u"弱替换"_qs, {120, 8, 100, 24});
    rgBK->setEnabled(false);
    auto spin = [&](const char* labelName, const char* name, const QString& label, int y, int min, int max, int value) {
        auto* l = namedText<QLabel>(scOptimize, labelName, label, {8, y, 100, 24});
        auto* s = named<QSpinBox>(scOptimize, name, {112, y, 80, 24});
        s->setRange(min, max);
        s->setValue(value);
        return std::pair{l, s};
    };
    // These start values, like the white swatch below, equal the defaults of BackgroundSettings.
    // Change both together.
    std::tie(lbAverage, seAverage) = spin("lbAverage", "seAverage", u"背景相似度"_qs, 244, 10, 80, 50);
    std::tie(lbBlur, seBlur) = spin("lbBlur", "seBlur", u"边缘收缩度"_qs, 274, 0, 6, 0);
    std::tie(LblRadius, seRadius) = spin("LblRadius", "seRadius", u"羽化半径"_qs, 304, 0, 10, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{lbAverage, seAverage, lbBlur, seBlur})
        w->setEnabled(false);
    btSelectColor = namedText<QPushButton>(scOptimize, "btSelectColor", u"替换颜色"_qs, {8, 336, 100, 28});
    btSelectColor->setEnabled(false);
    edtBKColor = named<QLineEdit>(scOptimize, "edtBKColor", {112, 338, 80, 24});
    edtBKColor->setReadOnly(true);
    edtBKColor->setEnabled(false);
    setSwatchColour(0xFFFFFF);

    btnOptimize = namedText<QPushButton>(scOptimize, "btnOptimize", u"优化"_qs, {8, 380, 76, 30});
    btnCancel = namedText<QPushButton>(scOptimize, "btnCancel", u"还原"_qs, {92, 380, 76, 30});
    suiButton1 = namedText<QPushButton>(scOptimize, "suiButton1", u"保存设置"_qs, {176, 380, 76, 30});

    colorDlg = new QColorDialog(this);
    colorDlg->setObjectName(u"colorDlg"_qs);
}

// The check boxes are connected by toggled, which also fires when code changes their state, while
// the buttons use clicked, which setChecked does not fire. FormShow relies on both: loading
// settings runs the check box handlers, resetting the turn button turns nothing.
void TfrmModifyPic::connectHandlers()
{
    connect(btnLeftRol90, &QToolButton::clicked, this, &TfrmModifyPic::btnLeftRol90Click);
    connect(btnRightRol90, &QToolButton::clicked, this, &TfrmModifyPic::btnRightRol90Click);
    connect(btnLeftRol180, &QToolButton::clicked, this, &TfrmModifyPic::btnLeftRol180Click);
    connect(btnNotRol, &QToolButton::clicked, this, &TfrmModifyPic::btnNotRolClick);
    connect(sSpinedtDegree, &QSpinBox::textChanged, this, &TfrmModifyPic::sSpinedtDegreeChange);
    connect(btnCut, &QPushButton::clicked, this, &TfrmModifyPic::suitempButton1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmModifyPic::suitempButton2Click);
    connect(suiButton3, &QPushButton::clicked, this, &TfrmModifyPic::suiButton3Click);
    connect(cbRatio, &QCheckBox::toggled, this, &TfrmModifyPic::cbRatioClick);
    connect(cbClip, &QCheckBox::toggled, this, &TfrmModifyPic::cbClipClick);
    connect(edtDHeight, &QLineEdit::textChanged, this, &TfrmModifyPic::edtDHeightChange);
    connect(edtDOffset, &QLineEdit::textChanged, this, &TfrmModifyPic::edtDOffsetChange);

    connect(optimizeTab, &QPushButton::toggled, scOptimize, &QWidget::setVisible);
    connect(btnOptimize, &QPushButton::clicked, this, &TfrmModifyPic::btnOptimizeClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmModifyPic::btnCancelClick);
    connect(cbSetContrast, &QCheckBox::toggled, this, &TfrmModifyPic::cbSetContrastClick);
    connect(chbAutoContrast, &QCheckBox::toggled, this, &TfrmModifyPic::chbAutoContrastClick);
    connect(tbLightness, &QSlider::valueChanged, this, &TfrmModifyPic::tbLightnessChange);
    connect(tbBrightness, &QSlider::valueChanged, this, &TfrmModifyPic::tbBrightnessChange);
    connect(chbBK, &QCheckBox::toggled, this, &TfrmModifyPic::chbBKClick);
    connect(btSelectColor, &QPushButton::clicked, this, &TfrmModifyPic::btSelectColorClick);
    connect(suiButton1, &QPushButton::clicked, this, &TfrmModifyPic::suiButton1Click);
}

// The caller has to be sure that the main window exists, since the pointer is used unchecked.
// FormCreate and FormDestroy test it first; the work file, crop and save steps take it for
// granted.
imaging::JpgVSbmpBinding& TfrmModifyPic::convert()
{
    return m_forms.mainFrm->jpgVSbmp;
}

void TfrmModifyPic::FormCreate()
{
    // The binding is the main window's: its size fitting uses it as well.
    if (m_forms.mainFrm)
        imaging::BindJpgVSbmp(convert(), exeDir);
}

// Releases the converter that the main window owns. prepareWorkFiles binds it again if it finds it
// unloaded at the next showing.
void TfrmModifyPic::FormDestroy()
{
    if (m_forms.mainFrm)
        imaging::UnbindJpgVSbmp(convert());
}

QString TfrmModifyPic::workFile(QStringView name) const
{
    return platform::paths::join(m_workDir, name);
}

void TfrmModifyPic::tell(const QString& text)
{
    m_services.messages.inform(QString::fromUtf16(MessageCaption), text, platform::ui::MessageIcon::Warning, this);
}

// The technical reason goes to the log and the user sees only the short text.
void TfrmModifyPic::report(const QString& text, const platform::Error& error)
{
    qWarning("snapdesk: photo editor: %s", qUtf8Printable(error.message));
    tell(text);
}

// The way to run the editor. FormShow reads photoPath, fullShotPath and photoName, so these must
// be set before. FormClose follows on both paths, so a showing that fails halfway also has its
// work files removed.
int TfrmModifyPic::showModalDialog()
{
    if (!FormShow()) {
        FormClose();
        return QDialog::Rejected;
    }
    const int result = m_services.dialogs.showModal(*this);
    FormClose();
    return result;
}

// Decodes the shot and the photo into work files and fills both panes from them. The first failing
// step ends it with its reason, and FormShow then does not open the dialog.
platform::Status TfrmModifyPic::prepareWorkFiles()
{
    const auto dir = platform::paths::workDir();
    if (!dir)
        return dir.error();
    m_workDir = *dir;
    for (const auto* name : {ShotBmp, CutBmp, ShowBmp, ResampleBmp, TempBmp, TempJpg, ContrastBmp}) {
        if (const auto fresh = platform::paths::freshWorkFile(name); !fresh)
            return fresh.error();
    }
    fullShotBmpPath = workFile(ShotBmp);
    cutBmpPath = workFile(CutBmp);
    // The converter may have been released since this form was created, so it is bound again
    // before the first decoding.
    if (!convert().isLoaded())
        imaging::BindJpgVSbmp(convert(), exeDir);

    auto decode = [this](const QString& jpeg, const QString& bmp) -> platform::Status {
        if (!imaging::ConvertJpgToBmp(convert(), jpeg, bmp))
            return platform::makeError(QStringLiteral("cannot decode %1: %2").arg(jpeg, convert().lastError()));
        return platform::success();
    };
    if (auto decoded = decode(fullShotPath, fullShotBmpPath); !decoded)
        return decoded;
    if (auto decoded = decode(photoPath, cutBmpPath); !decoded)
        return decoded;
    if (!copyOver(cutBmpPath, workFile(ShowBmp)))
        return platform::makeError(QStringLiteral("cannot copy the photo's picture"));

    int width = 0;
    int height = 0;
    if (!imaging::ReadBmpSize(fullShotBmpPath, width, height))
        return platform::makeError(QStringLiteral("cannot read the size of %1").arg(fullShotBmpPath));
    // The shot is shrunk once into the display box and the small copy serves for showing and
    // turning. The size check comes before the resampling, so no empty picture is asked for.
    const imaging::FittedSize shown = imaging::FitIntoBox(width, height, displayBoxWidth, displayBoxHeight);
    if (shown.width <= 0 || shown.height <= 0 ||
        !imaging::ResampleBmpFile(fullShotBmpPath, workFile(ResampleBmp), shown.width, shown.height))
        return platform::makeError(QStringLiteral("cannot resample %1").arg(fullShotBmpPath));
    // Full-size pixels for one shown pixel: a shot 3000 wide shown 400 wide gives 7.5. The crop
    // multiplies by it to get back to the full shot.
    displayScale = static_cast<double>(width) / shown.width;
    showOriginal(workFile(ResampleBmp), shown.width, shown.height);
    showResult(workFile(ShowBmp));
    // The shown picture without a frame. drawFrame starts from it each time, so old frame lines
    // vanish without being erased.
    displayBitmap = QImage(workFile(ResampleBmp));
    return platform::success();
}

bool TfrmModifyPic::FormShow()
{
    saved = 0;
    // The shot and the photo are both needed: without them there is nothing
    // to crop or to save.
    if (const platform::Status prepared = prepareWorkFiles(); !prepared) {
        report(u"无法打开照片%1!"_qs.arg(photoPath), prepared.error());
        return false;
    }
    // Comes after prepareWorkFiles, because the shown size passed here is set by showOriginal.
    readClipSettings(m_shownWidth, m_shownHeight);
    edtFileName->setText(photoName);
    // Holds the previews back while the settings are loaded. Each changed control would otherwise
    // recompute the picture from half-loaded values, and the photo would open already altered
    // instead of as it is on disk.
    ready = 0;
    backgroundReplaced = 0;
    rotationAngle = 0;
    // Without the file the record handed over stays.
    settings::readPhotoOptimize(exeDir + u"optimizepic.cf"_qs, optimizeSettings);
    loadOptimizeSettings(optimizeSettings);
    // Only marks the button: the pane already shows the unturned shot, and setChecked does not
    // emit clicked.
    btnNotRol->setChecked(true);
    ready = 1;
    return true;
}

void TfrmModifyPic::FormClose()
{
    // The folder is unknown when prepareWorkFiles failed at its first step; then there is nothing
    // to remove.
    if (!m_workDir.isEmpty()) {
        for (const auto* name : {ShotBmp, ResampleBmp, CutBmp, ShowBmp, ContrastBmp})
            QFile::remove(workFile(name));
    }
    // Frees the picture and also makes drawFrame do nothing until the next showing.
    displayBitmap = QImage();
    if (!frame.writeSettings(exeDir + u"xwClip.ini"_qs))
        qWarning("snapdesk: photo editor: cannot write %s", qUtf8Printable(exeDir + u"xwClip.ini"_qs));
}

// Gives the pane exactly the size of the fitted picture, so that mouse positions, which are
// relative to the pane, match picture pixels. An unreadable file leaves the pane and the recorded
// size as they were.
void TfrmModifyPic::showOriginal(const QString& bmpPath, int width, int height)
{
    const QImage picture(bmpPath);
    if (picture.isNull())
        return;
    imgOriginal->resize(width, height);
    imgOriginal->setPixmap(QPixmap::fromImage(picture));
    m_shownWidth = width;
    m_shownHeight = height;
}

void TfrmModifyPic::showResult(const QString& bmpPath)
{
    const QImage picture(bmpPath);
    if (picture.isNull() || picture.width() <= 0)
        return;
    // Multiplying first keeps the proportions in whole numbers: a photo of 300 x 400 gives 400 *
    // 196 / 300 = 261. Dividing first would give 196.
    imgAfterHandle->resize(ResultPaneWidth, picture.height() * ResultPaneWidth / picture.width());
    imgAfterHandle->setPixmap(QPixmap::fromImage(picture));
}

// ---- Turning ----

bool TfrmModifyPic::turnDisplay(int angle)
{
    // The full shot's size is needed for displayScale on both paths below, although the turning
    // itself works on the small copy.
    int width = 0;
    int height = 0;
    if (!imaging::ReadBmpSize(fullShotBmpPath, width, height) || width <= 0)
        return false;
    const QString resampled = workFile(ResampleBmp);
    // Back to the unturned shot: the small copy still exists, so only the scale and the clean
    // picture are set anew.
    if (angle == 0) {
        const imaging::FittedSize shown = imaging::FitIntoBox(width, height, displayBoxWidth, displayBoxHeight);
        if (shown.width <= 0)
            return false;
        showOriginal(resampled, shown.width, shown.height);
        displayScale = static_cast<double>(width) / shown.width;
        displayBitmap = QImage(resampled);
        return true;
    }
    imaging::C24BitMap source;
    // Each turn starts from the unturned copy, so angles replace each other: two clicks on the
    // left turn still show a turn of 90 degrees.
    if (!source.LoadBmp(resampled))
        return false;
    imaging::C24BitMap turned;
    imaging::TurnPicture(source, turned, angle);
    const auto temp = platform::paths::freshWorkFile(TempBmp);
    if (!temp || !turned.SaveBmp(*temp))
        return false;
    const imaging::FittedSize shown =
        imaging::FitIntoBox(turned.width(), turned.height(), displayBoxWidth, displayBoxHeight);
    // A half turn keeps width and height, so the picture that already fitted the box is not
    // resampled. Other angles may change its shape and are fitted again.
    if (shown.width <= 0 || (angle != 180 && !imaging::ResampleBmpFile(*temp, *temp, shown.width, shown.height)))
        return false;
    showOriginal(*temp, shown.width, shown.height);
    const bool quarter = angle == 90 || angle == -90;
    // After a quarter turn the shot's width runs down the pane, so it is divided by the shown
    // height. A shot 3000 wide, turned and shown 200 x 300, gives 3000 / 300 = 10.
    displayScale = static_cast<double>(width) / (quarter ? shown.height : shown.width);
    displayBitmap = QImage(*temp);
    // The pane and displayBitmap hold the pixels in memory by now, so the file is no longer
    // needed.
    QFile::remove(*temp);
    return true;
}

void TfrmModifyPic::turnBy(int angle)
{
    rotationAngle = angle;
    if (!turnDisplay(angle))
        qWarning("snapdesk: photo editor: cannot turn the shown shot by %d", angle);
    // The turned picture may have another shape, so the old frame position means nothing any more
    // and the frame starts again from the photo's size.
    frame.reset(photoWidth, photoHeight);
    drawStoredFrame();
}

void TfrmModifyPic::btnLeftRol90Click()
{
    turnBy(-90);
}

void TfrmModifyPic::btnRightRol90Click()
{
    turnBy(90);
}

void TfrmModifyPic::btnLeftRol180Click()
{
    turnBy(180);
}

void TfrmModifyPic::btnNotRolClick()
{
    turnBy(0);
}

// Brings the typed angle into 0 to 359 and turns by it. Values outside go back into the box first:
// -1 becomes 359 and 400 becomes 40, and the turn happens in the run that the new value starts.
void TfrmModifyPic::sSpinedtDegreeChange()
{
    const QString text = sSpinedtDegree->text();
    if (text.isEmpty() || text == u"0")
        return;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok) {
        tell(u"请输入一个合法的整数!"_qs);
        sSpinedtDegree->setFocus();
        return;
    }
    // The remainder keeps the sign of the value, so -400 first becomes -40;
    // the box's new text runs this handler again, which then turns.
    const int angle = (value + 360) % 360;
    if (angle != value) {
        sSpinedtDegree->setValue(angle);
        return;
    }
    // The box counts leftward turns, and a left turn is negative here, as in btnLeftRol90Click: 45
    // in the box turns by -45.
    turnBy(angle > 0 ? -angle : angle);
}

// ---- Crop frame ----

imaging::CropFrame::Proportions TfrmModifyPic::proportions() const
{
    return {photoWidth, photoHeight, cbRatio->isChecked()};
}

void TfrmModifyPic::drawStoredFrame()
{
    drawFrame(frame.frameP1, frame.frameP2);
}

// Paints the frame, its four corner handles and, if wanted, the guide lines onto a copy of the
// clean picture. The corners are in pane coordinates and may come in either order, since a drag
// can cross over its starting point.
void TfrmModifyPic::drawFrame(QPoint a, QPoint b)
{
    if (displayBitmap.isNull())
        return;
    const int left = std::min(a.x(), b.x());
    const int top = std::min(a.y(), b.y());
    const int right = std::max(a.x(), b.x());
    const int bottom = std::max(a.y(), b.y());
    const CropFrame::Guides guides = frame.guidesFor(a, b, photoWidth, photoHeight);

    // Painting on the canvas leaves displayBitmap untouched, even when the format already matches
    // and the two share pixels, because QImage makes its own copy before it is written.
    QImage canvas = displayBitmap.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&canvas);
    painter.setBrush(Qt::NoBrush);
    // Converts pane coordinates to picture pixels: a canvas 600 wide in a pane 300 wide gives 2,
    // so x = 50 is painted at 100. The lower bound of 1 avoids a division by zero for a pane
    // without width.
    const float rx = static_cast<float>(canvas.width()) / static_cast<float>(std::max(1, imgOriginal->width()));
    const float ry = static_cast<float>(canvas.height()) / static_cast<float>(std::max(1, imgOriginal->height()));
    auto scaled = [rx, ry](int x1, int y1, int x2, int y2) {
        // The outline of the pixels from (x1, y1) up to, not including,
        // (x2, y2); a painter's outline reaches one pixel past the corner.
        return QRect(QPoint(static_cast<int>(rx * x1), static_cast<int>(ry * y1)),
                     QPoint(static_cast<int>(rx * x2) - 2, static_cast<int>(ry * y2) - 2));
    };
    painter.setPen(QPen(Qt::red, 1));
    painter.drawRect(scaled(left, top, right, bottom));
    painter.setPen(QPen(Qt::white, 1));
    // Each handle is 7 pixels square and centred on a corner pixel. The right and bottom edges are
    // exclusive, so their last pixel is right - 1 or bottom - 1, hence the offsets -4 and +3 there
    // instead of -3 and +4.
    painter.drawRect(scaled(left - 3, top - 3, left + 4, top + 4));
    painter.drawRect(scaled(right - 4, top - 3, right + 3, top + 4));
    painter.drawRect(scaled(left - 3, bottom - 4, left + 4, bottom + 3));
    painter.drawRect(scaled(right - 4, bottom - 4, right + 3, bottom + 3));
    painter.setPen(QPen(Qt::red, 1));
    if (frame.clipGuides) {
        const int height = bottom - top;
        const int width = right - left;
        const int m = top + guides.headTop;
        // A guide on or beyond the frame's edge is left out, so lines appear only strictly inside
        // the frame.
        if (0 < guides.headTop && guides.headTop < height)
            painter.drawLine(left, m, right, m);
        // The inset is taken from both sides: a frame from 100 to 300 with an inset of 40 gets
        // lines at 140 and 260. They start at the head line and run to the bottom.
        if (0 < guides.faceInset && guides.faceInset < width) {
            painter.drawLine(left + guides.faceInset, m, left + guides.faceInset, bottom);
            painter.drawLine(right - guides.faceInset, m, right - guides.faceInset, bottom);
        }
    }
    // The painter has to be finished before the canvas is turned into a pixmap.
    painter.end();
    imgOriginal->setPixmap(QPixmap::fromImage(canvas));
}

void TfrmModifyPic::applyCursor(CropFrame::Cursor cursor)
{
    imgOriginal->setCursor(shapeOf(cursor));
}

void TfrmModifyPic::imgOriginalMouseDown(QPoint point)
{
    frame.press(point);
    // The cursor changes only when the press took hold of the frame or one of its handles.
    if (frame.moving || frame.activeHandle != 0)
        applyCursor(frame.pressedCursor());
}

void TfrmModifyPic::imgOriginalMouseMove(QPoint point)
{
    const CropFrame::Drag drag = frame.move(point, proportions());
    // The corners to paint come from the drag itself, not from the stored frame. Without corners
    // the picture stays and only the cursor is updated.
    if (drag.corners)
        drawFrame(drag.corners->first, drag.corners->second);
    applyCursor(drag.cursor);
}

void TfrmModifyPic::imgOriginalMouseUp(QPoint point)
{
    if (const auto corners = frame.release(point, proportions()))
        drawFrame(corners->first, corners->second);
}

void TfrmModifyPic::cbRatioClick()
{
    // Switching the lock off leaves the frame as it is; switching it on brings the frame to the
    // photo's proportions at once.
    if (!cbRatio->isChecked())
        return;
    frame.lockRatio(photoWidth, photoHeight);
    drawStoredFrame();
}

void TfrmModifyPic::cbClipClick()
{
    const bool on = cbClip->isChecked();
    gbHeadParam->setEnabled(on);
    // The flag is set in both directions, so the redraw at the end also takes the lines away
    // again.
    frame.clipGuides = on ? 1 : 0;
    if (on) {
        bool headOk = false;
        bool faceOk = false;
        int head = edtDHeight->text().toInt(&headOk);
        int face = edtDOffset->text().toInt(&faceOk);
        if (!headOk || !faceOk)
            return;
        const int maxHead = static_cast<int>(photoHeight) - 1;
        const int maxFace = static_cast<int>(photoWidth) - 1;
        // Here values are pulled into range without a message, unlike in guideEditChange: with a
        // photo height of 441, a typed 0 becomes 1 and 600 becomes 440.
        head = head <= 0 ? 1 : std::min(head, maxHead);
        face = face <= 0 ? 1 : std::min(face, maxFace);
        frame.headTopPx = head;
        frame.faceWidthPx = face;
    }
    drawStoredFrame();
}

// Shared check of the two guide boxes. The member changes only for an accepted value, so the lines
// keep their last good place while the user types. An empty box, a lone 0 or text that is no
// number is passed over silently, as it occurs in the middle of typing.
bool TfrmModifyPic::guideEditChange(QLineEdit* edit, unsigned limit, int& member)
{
    const QString text = edit->text();
    if (text.isEmpty() || text == u"0")
        return false;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        return false;
    // The limit itself is excluded: with 441, the value 440 is taken and 441 refused. The test for
    // negative values comes first, so the cast to unsigned sees no negative number.
    if (value < 0 || static_cast<unsigned>(value) >= limit) {
        tell(u"请输入0-%1的整数!"_qs.arg(limit));
        edit->setFocus();
        return false;
    }
    member = value;
    drawStoredFrame();
    return true;
}

void TfrmModifyPic::edtDHeightChange()
{
    guideEditChange(edtDHeight, photoHeight, frame.headTopPx);
}

void TfrmModifyPic::edtDOffsetChange()
{
    guideEditChange(edtDOffset, photoWidth, frame.faceWidthPx);
}

void TfrmModifyPic::readClipSettings(int shownWidth, int shownHeight)
{
    const CropFrame::SettingsTexts texts =
        frame.readSettings(exeDir + u"xwClip.ini"_qs, photoWidth, photoHeight, shownWidth, shownHeight);
    // The edits check what they are given; the file's values stay in effect.
    const int headTop = frame.headTopPx;
    const int faceWidth = frame.faceWidthPx;
    edtDHeight->setText(texts.top);
    edtDOffset->setText(texts.face);
    frame.headTopPx = headTop;
    frame.faceWidthPx = faceWidth;
    cbClip->setChecked(frame.clipGuides != 0);
    // setChecked runs cbClipClick only if the state changes, so the frame is drawn here in any
    // case.
    drawStoredFrame();
}

// Returning true ends the handling of an event. The label has no mouse signals of its own, so its
// presses, moves and releases are picked up here, with positions relative to the pane.
bool TfrmModifyPic::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == imgOriginal) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            imgOriginalMouseDown(static_cast<QMouseEvent*>(event)->position().toPoint());
            return true;
        case QEvent::MouseMove:
            imgOriginalMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
            return true;
        case QEvent::MouseButtonRelease:
            imgOriginalMouseUp(static_cast<QMouseEvent*>(event)->position().toPoint());
            return true;
        default:
            break;
        }
    } else if (watched == sSpinedtDegree && event->type() == QEvent::KeyPress) {
        // Of the typed characters only digits reach the angle box; keys that
        // type nothing (arrows, Home, End, Delete) or a control character
        // (Backspace, Tab, Enter) keep their work.
        const QString text = static_cast<QKeyEvent*>(event)->text();
        const bool typesCharacter = !text.isEmpty() && text.front().isPrint();
        const bool digit = text.size() == 1 && text[0] >= u'0' && text[0] <= u'9';
        if (typesCharacter && !digit)
            return true;
    }
    return TForm::eventFilter(watched, event);
}

// ---- Crop ----

void TfrmModifyPic::suitempButton1Click()
{
    // The sizes below subtract frameP1 from frameP2, so the corners have to be in order first.
    frame.normalise();
    const QPixmap shown = imgOriginal->pixmap();
    // Two scalings lead from the pane to the full shot: pane to shown picture here, shown picture
    // to shot by displayScale. With 1.0 and 7.5, a frame from (40, 30) to (190, 240) becomes x
    // 300, y 225, width 1125 and height 1575.
    const double sx = shown.isNull() ? 1.0 : static_cast<double>(shown.width()) / std::max(1, imgOriginal->width());
    const double sy = shown.isNull() ? 1.0 : static_cast<double>(shown.height()) / std::max(1, imgOriginal->height());
    const double fx = frame.frameP1.x() * sx * displayScale;
    const double fy = frame.frameP1.y() * sy * displayScale;
    // The difference is taken in floating point, so corners far apart cannot overflow an int.
    const double fw = (static_cast<double>(frame.frameP2.x()) - frame.frameP1.x()) * sx * displayScale;
    const double fh = (static_cast<double>(frame.frameP2.y()) - frame.frameP1.y()) * sy * displayScale;

    // The new cut is made whole before it replaces the shown photo and the
    // cut picture: a failed step leaves both as they were.
    auto cut = [&]() -> platform::Status {
        imaging::C24BitMap shot;
        if (!shot.LoadBmp(fullShotBmpPath))
            return platform::makeError(QStringLiteral("cannot read %1").arg(fullShotBmpPath));
        imaging::C24BitMap turned;
        // The full-size shot is turned again by the angle chosen on the pane. The small turned
        // picture served only for display and would cost sharpness.
        imaging::TurnPicture(shot, turned, rotationAngle);
        const auto temp = platform::paths::freshWorkFile(TempBmp);
        if (!temp)
            return temp.error();
        if (!turned.SaveBmp(*temp))
            return platform::makeError(QStringLiteral("cannot write %1").arg(*temp));
        // A frame may reach past the picture (the edges repeat), but not so
        // far that the cut could not be held.
        const double limitW = 4.0 * turned.width();
        const double limitH = 4.0 * turned.height();
        // Checked before the casts below, since converting a double that an int cannot hold is
        // undefined. The negated form also refuses values that are not numbers. A turned picture
        // 3000 wide allows positions and widths up to 12000.
        if (!(std::abs(fx) <= limitW && std::abs(fy) <= limitH && fw <= limitW && fh <= limitH))
            return platform::makeError(QStringLiteral("the frame lies far outside the picture"));
        const int x = static_cast<int>(fx);
        const int y = static_cast<int>(fy);
        const int w = static_cast<int>(fw);
        const int h = static_cast<int>(fh);
        imaging::C24BitMap region;
        if (!imaging::ReadBmpRegion(*temp, x, y, w, h, region))
            return platform::makeError(
                QStringLiteral("the frame holds no picture (%1, %2, %3 x %4)").arg(x).arg(y).arg(w).arg(h));
        imaging::C24BitMap photo;
        // Whatever the frame's size, the result has exactly the photo's width and height. If the
        // frame has other proportions, the picture is stretched to fit.
        imaging::ResampleBilinear(region, photo, static_cast<int>(photoWidth), static_cast<int>(photoHeight));
        const auto jpeg = platform::paths::freshWorkFile(TempJpg);
        const auto candidate = platform::paths::freshWorkFile(CandidateBmp);
        if (!jpeg || !candidate)
            return platform::makeError(QStringLiteral("no work folder"));
        // The cut picture that the optimisation starts from has been through
        // one JPEG coding at the best quality, as a saved photo has.
        if (photo.isEmpty() || !photo.SaveBmp(*temp) || !imaging::ConvertBmpToJpg(convert(), *temp, *jpeg, 100) ||
            !imaging::ConvertJpgToBmp(convert(), *jpeg, *candidate))
            return platform::makeError(QStringLiteral("cannot code the cut photo: %1").arg(convert().lastError()));
        // By now temp holds the finished photo, no longer the turned shot. The pane gets it before
        // any JPEG coding, while the cut picture gets the version that was coded and decoded.
        if (!copyOver(*temp, workFile(ShowBmp)) || !copyOver(*candidate, cutBmpPath))
            return platform::makeError(QStringLiteral("cannot replace the cut photo"));
        QFile::remove(*temp);
        QFile::remove(*jpeg);
        QFile::remove(*candidate);
        return platform::success();
    };
    if (const platform::Status done = cut(); !done) {
        report(u"裁剪失败!"_qs, done.error());
        return;
    }
    showResult(workFile(ShowBmp));
    // The kept replaced picture belongs to the previous cut. With 0 the sliders start from the new
    // one.
    backgroundReplaced = 0;
}

// ---- Saving ----

platform::Status TfrmModifyPic::encodeShownPhoto(const QString& target)
{
    // Encoded aside and put in place whole: the photo is never half written.
    const auto encoded = platform::paths::freshWorkFile(SavedJpg);
    if (!encoded)
        return encoded.error();
    if (!imaging::ConvertBmpToJpg(convert(), workFile(ShowBmp), *encoded, jpegQuality))
        return platform::makeError(QStringLiteral("cannot encode the photo: %1").arg(convert().lastError()));
    const auto bytes = platform::textfile::readBytes(*encoded);
    // Removed before the result of the read is checked, so the file goes on success and on failure
    // alike.
    QFile::remove(*encoded);
    if (!bytes)
        return bytes.error();
    return platform::textfile::replaceFile(target, *bytes);
}

void TfrmModifyPic::suitempButton2Click()
{
    QString name = edtFileName->text().trimmed();
    if (name.isEmpty()) {
        tell(u"文件名不能为空"_qs);
        return;
    }
    // The extension is added before the checks, so both the name check and the search for an
    // existing file see the final name.
    name = withJpgExtension(name);
    if (const platform::Status valid = CheckPhotoFileName(name); !valid) {
        tell(valid.error().message);
        return;
    }
    const QString oldPath = photoPath;
    const QString oldName = photoName;
    const QString newPath = folderOf(oldPath) + name;
    // Keeping the name means overwriting the editor's own photo, which is allowed; only a new name
    // may not hit another file.
    if (name != oldName && QFileInfo::exists(newPath)) {
        tell(u"该文件已经存在"_qs);
        return;
    }
    if (const platform::Status written = encodeShownPhoto(newPath); !written) {
        report(u"照片%1保存失败!"_qs.arg(newPath), written.error());
        return;
    }
    // The old photo goes only once the new one is safely written.
    if (newPath != oldPath)
        QFile::remove(oldPath);
    // From here the members name the new photo. oldPath and oldName still hold the previous
    // values, and oldPath is needed below to find the old transparent copy.
    photoName = name;
    photoPath = newPath;

    TmainFrm* main = m_forms.mainFrm;
    const TaboutFrm* about = m_forms.aboutFrm;
    if (main && about && about->cbOpenCss->isChecked()) {
        QString replyName;
        // The person key is the photo's name as the main window still shows
        // it; the certificate type is the manual naming dialog's last one.
        const QString key = baseNameOf(main->lbPicName->text());
        const auto status =
            main->SendTransferCommand(newPath, main->cardTypeText(), key, common::transfer::CommandMod, replyName);
        main->LblCSSinfo->setText(TransferOutcomeText(u"修改", status, replyName));
        main->LblCSSinfo->show();
        // A failed transfer does not undo the save. The main window keeps the path and shows its
        // button, and the dialog goes on to close as after a success.
        if (status != common::transfer::TransferStatus::tsOk) {
            main->lastTransferPhoto = newPath;
            main->sbtnReCssMod->show();
        }
    }

    // The PNG was made from the old picture, perhaps under the old name, so it goes even when the
    // name stayed the same: for "/p/a.jpg" it is "a.png" in the subfolder of "/p/".
    QFile::remove(folderOf(oldPath) + u"透明背景照片/"_qs + baseNameOf(oldPath) + u".png"_qs);
    if (main)
        main->MakeTransparentCopy(newPath);
    saved = 1;
    accept();
}

void TfrmModifyPic::suiButton3Click()
{
    const QString savepic = exeDir + u"savepic/"_qs;
    // The save dialog starts in the folder only when it is there.
    if (!QDir().mkpath(savepic))
        qWarning("snapdesk: photo editor: the folder %s cannot be made", qUtf8Printable(savepic));
    QString target;
    // Repeats until a free name is given or the replacement is confirmed. Answering no leads back
    // to the file dialog; cancelling that dialog leaves the editor open with nothing written.
    for (;;) {
        const QString chosen =
            m_services.files.saveFile(u"另存为"_qs, savepic + edtFileName->text(), u"JPG (*.jpg)"_qs, this);
        if (chosen.isEmpty())
            return;
        target = withJpgExtension(chosen.trimmed());
        // Adding the extension can turn the chosen name into that of another file, "a" into
        // "a.jpg", so its existence is checked here on the final name.
        if (!QFileInfo::exists(target))
            break;
        const platform::ui::MessageRequest question(u"另存为"_qs,
                                                    target + u"文件已存在。\n要替换它吗？"_qs,
                                                    platform::ui::MessageIcon::Warning,
                                                    platform::ui::MessageButtons::YesNo);
        if (m_services.messages.show(question, this) == platform::ui::Answer::Yes)
            break;
    }
    if (const platform::Status written = encodeShownPhoto(target); !written) {
        report(u"照片%1保存失败!"_qs.arg(target), written.error());
        return;
    }
    const TaboutFrm* about = m_forms.aboutFrm;
    if (about && about->cbTransparent->isChecked()) {
        // A plain PNG of the shown picture: no background is replaced here.
        imaging::JpgVSbmpBinding png;
        const QString folder = folderOf(target) + u"透明背景照片"_qs;
        // The steps run in order and the first failure skips the rest. It is only logged, because
        // the photo itself has already been saved.
        if (!png.bind(exeDir) || (!QFileInfo(folder).isDir() && !QDir().mkdir(folder)) ||
            !png.jpgToPng(workFile(ShowBmp), folder + u"/"_qs + baseNameOf(target) + u".png"_qs))
            qWarning("snapdesk: photo editor: no transparent copy of %s: %s",
                     qUtf8Printable(target),
                     qUtf8Printable(png.lastError()));
    }
    saved = 1;
    accept();
}

// ---- Optimisation ----

void TfrmModifyPic::setSwatchColour(uint32_t colour)
{
    // The swatch's palette is the only place where the chosen colour is kept. All three groups are
    // set, so it looks the same whether the box is enabled or not. Red is the lowest byte:
    // 0x0000FF gives pure red.
    QPalette palette = edtBKColor->palette();
    const QColor qcolour(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, qcolour);
    edtBKColor->setPalette(palette);
}

uint32_t TfrmModifyPic::swatchColour() const
{
    // Reads the group of a disabled control, as edtBKColor is kept disabled, and packs red lowest
    // again, so a colour set above comes back unchanged.
    const QColor c = edtBKColor->palette().color(QPalette::Disabled, QPalette::Base);
    return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
           static_cast<uint32_t>(c.blue()) << 16;
}

imaging::BackgroundSettings TfrmModifyPic::backgroundSettings() const
{
    // The weak button decides the strength, so with neither button chosen the replacement is
    // strong, as in the defaults of BackgroundSettings.
    return {swatchColour(), seBlur->value(), seAverage->value(), seRadius->value(), rbLightBg->isChecked() ? 0 : 1};
}

// Must run with ready at 0. Otherwise ticking chbAutoContrast would run its handler, which puts
// both sliders on fixed positions and overwrites the values loaded just before.
void TfrmModifyPic::loadOptimizeSettings(const settings::PhotoOptimizeRecord& record)
{
    optimizeSettings = record;
    chbBK->setChecked(record[settings::OptReplaceBackground] != 0);
    setSwatchColour(static_cast<uint32_t>(record[settings::OptReplaceColour]));
    // Turns record units back into slider positions: -20 / 10 = -2 and, below, 40 / 5 = 8. A value
    // between two steps is cut towards zero, and the slider holds anything outside to its range.
    tbLightness->setValue(record[settings::OptLightness] / kL);
    tbBrightness->setValue(record[settings::OptBrightness] / kB);
    if (record[settings::OptContrastOn] != 0) {
        cbSetContrast->setChecked(true);
        if (record[settings::OptAutoContrast] != 0)
            chbAutoContrast->setChecked(true);
    } else {
        cbSetContrast->setChecked(false);
    }
    chbAutoContrast->setChecked(record[settings::OptAutoContrast] != 0);
    seAverage->setValue(record[settings::OptSimilarity]);
    seBlur->setValue(record[settings::OptEdgeShrink]);
    seRadius->setValue(record[settings::OptFeatherRadius]);
    if (record[settings::OptStrongReplace] != 0)
        rbDeepBg->setChecked(true);
    else
        rbLightBg->setChecked(true);
}

// Reads one file and writes another, so the source can serve again for the next slider position.
// livePreview and btnOptimizeClick both use it, which keeps the preview and the final result
// alike.
platform::Status TfrmModifyPic::contrastInto(const QString& source, const QString& target)
{
    const int lightness = kL * tbLightness->value();
    const int brightness = kB * tbBrightness->value();
    if (chbAutoContrast->isChecked()) {
        if (!imaging::AutoLevels(source, target, lightness, brightness))
            return platform::makeError(QStringLiteral("cannot level %1").arg(source));
        return platform::success();
    }
    imaging::C24BitMap picture;
    if (!picture.LoadBmp(source))
        return platform::makeError(QStringLiteral("cannot read %1").arg(source));
    // Slider positions -2 and 8 give -20 and 40, passed on as 20 and 10. Positions 0 and 10 give 0
    // and 0, which are the ones chbAutoContrastClick sets when it is switched off.
    imaging::StretchContrast(picture, -lightness, 50 - brightness);
    if (!picture.SaveBmp(target))
        return platform::makeError(QStringLiteral("cannot write %1").arg(target));
    return platform::success();
}

void TfrmModifyPic::livePreview()
{
    if (ready != 1)
        return;
    // The source is never the shown picture itself, so moving a slider back and forth does not add
    // one change on top of another.
    const QString source = backgroundReplaced == 1 ? workFile(ReplacedBmp) : cutBmpPath;
    const QString target = workFile(ShowBmp);
    if (const platform::Status done = contrastInto(source, target); !done) {
        // Only logged: a message box for each slider step would get in the user's way.
        qWarning("snapdesk: photo editor: %s", qUtf8Printable(done.error().message));
        return;
    }
    showResult(target);
}

void TfrmModifyPic::tbLightnessChange()
{
    livePreview();
}

void TfrmModifyPic::tbBrightnessChange()
{
    livePreview();
}

void TfrmModifyPic::cbSetContrastClick()
{
    if (cbSetContrast->isChecked()) {
        rgAutoContrast->setEnabled(true);
        livePreview();
        return;
    }
    // Switching contrast off brings back the picture from before the sliders, with its replaced
    // background if there is one. During loading only the group's state changes.
    if (ready == 1) {
        const QString source = backgroundReplaced == 1 ? workFile(ReplacedBmp) : cutBmpPath;
        if (copyOver(source, workFile(ShowBmp)))
            showResult(workFile(ShowBmp));
    }
    rgAutoContrast->setEnabled(false);
}

void TfrmModifyPic::chbAutoContrastClick()
{
    if (ready != 1 || !cbSetContrast->isChecked())
        return;
    const bool on = chbAutoContrast->isChecked();
    {
        // One preview for both sliders.
        const QSignalBlocker lightness(tbLightness);
        const QSignalBlocker brightness(tbBrightness);
        // Automatic levels start from the positions the sliders were built with. Without them both
        // go to the places where contrastInto passes 0 and 0.
        tbLightness->setValue(on ? -2 : 0);
        tbBrightness->setValue(on ? 8 : 10);
    }
    livePreview();
}

void TfrmModifyPic::chbBKClick()
{
    const bool on = chbBK->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{rgBK, lbAverage, seAverage, lbBlur, seBlur, btSelectColor})
        w->setEnabled(on);
    // The box only displays the colour, so it stays disabled even when the other controls are
    // enabled.
    edtBKColor->setEnabled(false);
}

void TfrmModifyPic::btSelectColorClick()
{
    const uint32_t colour = swatchColour();
    colorDlg->setOption(QColorDialog::DontUseNativeDialog, true);
    colorDlg->setCurrentColor(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
    if (m_services.dialogs.showModal(*colorDlg) != QDialog::Accepted)
        return;
    const QColor chosen = colorDlg->currentColor();
    // Only the swatch changes here. The photo takes the new colour at the next run of
    // btnOptimizeClick.
    setSwatchColour(static_cast<uint32_t>(chosen.red()) | static_cast<uint32_t>(chosen.green()) << 8 |
                    static_cast<uint32_t>(chosen.blue()) << 16);
}

// Applies contrast first and the background afterwards, so that the contrast step does not alter
// the chosen fill colour. Each run starts again from the cut picture, so pressing the button twice
// does not pile up the effects.
void TfrmModifyPic::btnOptimizeClick()
{
    const QString result = workFile(OptimizedBmp);
    QString source = cutBmpPath;
    auto optimise = [&]() -> platform::Status {
        if (!copyOver(source, result))
            return platform::makeError(QStringLiteral("cannot copy %1").arg(source));
        if (cbSetContrast->isChecked()) {
            const QString contrast = workFile(ContrastBmp);
            if (auto done = contrastInto(source, contrast); !done)
                return done;
            // The background step continues from the contrast picture. Without contrast it works
            // on the cut picture directly.
            source = contrast;
        }
        QString shown = source;
        // Cleared before the attempt, so after a failed or omitted replacement the sliders work
        // from the cut picture and not from an older replaced one.
        backgroundReplaced = 0;
        if (chbBK->isChecked()) {
            // Without the replacement library the step is left out.
            imaging::ReplaceBKBinding replacer;
            if (replacer.bind(exeDir) && replacer.hasFillBK()) {
                const QString side = workFile(SideBmp);
                const bool filled = imaging::ReplaceBackground(replacer, source, result, side, backgroundSettings());
                // The error text is fetched before the library is unloaded, and the side picture
                // is removed whether or not the filling succeeded.
                const QString error = replacer.lastError();
                replacer.unbind();
                QFile::remove(side);
                if (!filled)
                    return platform::makeError(QStringLiteral("background replacement failed: %1").arg(error));
                // The result file is deleted at the end of the run, so a copy is kept for later
                // slider previews. The flag is set only once that copy exists.
                if (!copyOver(result, workFile(ReplacedBmp)))
                    return platform::makeError(QStringLiteral("cannot keep the replaced picture"));
                backgroundReplaced = 1;
                shown = result;
            }
        }
        // The shown picture is written last, so an earlier failure leaves the pane and the picture
        // to be saved as they were.
        if (!copyOver(shown, workFile(ShowBmp)))
            return platform::makeError(QStringLiteral("cannot show %1").arg(shown));
        return platform::success();
    };
    const platform::Status done = optimise();
    QFile::remove(result);
    if (!done) {
        report(u"优化失败!"_qs, done.error());
        return;
    }
    showResult(workFile(ShowBmp));
}

// Returns to the photo as last cut, not as first opened. The controls keep their positions.
void TfrmModifyPic::btnCancelClick()
{
    if (copyOver(cutBmpPath, workFile(ShowBmp)))
        showResult(workFile(ShowBmp));
}

void TfrmModifyPic::suiButton1Click()
{
    // Starts from the record in use, so entries that no control here covers keep their values in
    // the file.
    settings::PhotoOptimizeRecord record = optimizeSettings;
    record[settings::OptReplaceBackground] = chbBK->isChecked() ? 1 : 0;
    record[settings::OptSimilarity] = seAverage->value();
    record[settings::OptEdgeShrink] = seBlur->value();
    record[settings::OptReplaceColour] = static_cast<int32_t>(swatchColour());
    record[settings::OptContrastOn] = cbSetContrast->isChecked() ? 1 : 0;
    record[settings::OptAutoContrast] = chbAutoContrast->isChecked() ? 1 : 0;
    // Stored in record units, not slider positions: position -2 is written as -20, which
    // loadOptimizeSettings divides again.
    record[settings::OptLightness] = kL * tbLightness->value();
    record[settings::OptBrightness] = kB * tbBrightness->value();
    record[settings::OptStrongReplace] = rbDeepBg->isChecked() ? 1 : 0;
    record[settings::OptFeatherRadius] = seRadius->value();
    // Taken over before the file is written, so the new settings hold for this form even if
    // writing fails; that failure is only logged.
    optimizeSettings = record;
    if (const platform::Status written = settings::writePhotoOptimize(exeDir + u"optimizepic.cf"_qs, record); !written)
        qWarning("snapdesk: photo editor: %s", qUtf8Printable(written.error().message));
}

} // namespace snapdesk
