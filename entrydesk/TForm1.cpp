// The window, its start-up, hot keys and close.

#include "TForm1.h"

#include "EntryControls.h"
#include "RecordRules.h"

#include "common/rosterforms/TForm2.h"
#include "platform/clock/Clock.h"
#include "platform/ui/AppShortcuts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageDialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <array>

namespace entrydesk {

namespace {

using platform::ui::MessageIcon;
using platform::ui::named;

const QString Caption = QStringLiteral("数据录入");

// Hot-key identifiers, as registered.
enum HotKey : int
{
    // The numbers run on without a gap from 4097 to 4103, and UnregisterHotKeys loops from the
    // first to the last. A new key belongs between these two ends and also needs a line in
    // RegisterHotKeys and a case in WMHotKey.
    HotKeyPrevious = 4097,
    HotKeyNext,
    HotKeySave,
    HotKeyDelete,
    HotKeyInsert,
    HotKeyQuery,
    HotKeyExit,
};

QLabel* label(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A caption longer than its column breaks into two lines rather than being cut.
    l->setWordWrap(true);
    return l;
}

// Makes a box that accepts free text beside its list. NoInsert keeps text confirmed with Enter
// from being added to the list.
QComboBox* choiceBox(QWidget* parent, const char* name, const QStringList& items)
{
    auto* box = named<QComboBox>(parent, name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(items);
    // Adding items to an empty box selects the first one; -1 undoes that, so a new record does not
    // start with a value nobody chose.
    box->setCurrentIndex(-1);
    // The lists are suggestions: a box need not be wider than a few characters.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Under the size policy above, this count sets the preferred width instead of the longest
    // item, which leaves the grid free to narrow the box.
    box->setMinimumContentsLength(2);
    return box;
}

// An identity number box wide enough for the 18 characters of a number.
void showsIdNumbers(QLineEdit* box)
{
    // The sample has the length and the closing X of a real number, so the width follows the box's
    // own font instead of a fixed count of pixels.
    box->setMinimumWidth(lineEditWidthFor(box, u"11010119900101123X"_qs));
}

// clang-format off
const QStringList EthnicGroups{
    u"汉"_qs, u"蒙古"_qs, u"回"_qs, u"藏"_qs, u"维吾尔"_qs, u"苗"_qs, u"彝"_qs, u"壮"_qs, u"布依"_qs, u"朝鲜"_qs,
    u"满"_qs, u"侗"_qs, u"瑶"_qs, u"白"_qs, u"土家"_qs, u"哈尼"_qs, u"哈萨克"_qs, u"傣"_qs, u"黎"_qs, u"傈傈"_qs,
    u"佤"_qs, u"畲"_qs, u"高山"_qs, u"拉祜"_qs, u"水"_qs, u"东乡"_qs, u"纳西"_qs, u"景颇"_qs, u"柯尔克孜"_qs, u"土"_qs,
    u"达翰尔"_qs, u"仫佬"_qs, u"羌"_qs, u"布朗"_qs, u"撒拉"_qs, u"毛南"_qs, u"仡佬"_qs, u"锡伯"_qs, u"阿昌"_qs,
    u"普米"_qs, u"塔吉克"_qs, u"怒"_qs, u"乌孜别克"_qs, u"俄罗斯"_qs, u"鄂温克"_qs, u"德昂"_qs, u"保安"_qs, u"裕固"_qs,
    u"京"_qs, u"塔塔尔"_qs, u"独龙"_qs, u"鄂伦春"_qs, u"赫哲"_qs, u"门巴"_qs, u"珞巴"_qs, u"基诺"_qs};

// The e-mail domains offered after the name part.
const QStringList MailDomains{
    u"@163.com"_qs, u"@126.com"_qs, u"@yeah.net"_qs, u"@qq.com"_qs, u"@foxmail.com"_qs, u"@sina.com"_qs,
    u"@sina.cn"_qs, u"@sohu.com"_qs, u"@139.com"_qs, u"@189.cn"_qs, u"@wo.cn"_qs, u"@21cn.com"_qs, u"@tom.com"_qs,
    u"@aliyun.com"_qs, u"@hotmail.com"_qs, u"@outlook.com"_qs, u"@gmail.com"_qs};
// clang-format on

} // namespace

// Builds the whole window but does not touch the roster, which FormCreate opens later. The base
// class is initialised before m_services, so it is given the parameter's message service and not
// the member's.
TForm1::TForm1(Services& services, QWidget* parent)
    : RosterWindowBase(services.messages, common::rosterquery::RowReading::AllAtOnce, parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Caption);
    // The top bar, picture area and button row sit at fixed coordinates, so the window cannot be
    // resized. The rightmost parts end at 1277, just inside the 1280.
    setFixedSize(1280, 752);

    buildTopBar();
    buildPictures();
    buildEntryControls();
    buildButtons();
    mmo1 = named<QPlainTextEdit>(this, "mmo1");
    mmo1->setVisible(false);

    // The connecting steps need finished controls: connectChangeCounters walks the list that
    // buildEntryControls fills and would connect nothing if it ran earlier.
    connectChangeCounters();
    connectFieldChecks();
    connectPictureEvents();
    // The entry program's dialog is left only by its buttons.
    Form2 = new common::rosterforms::TForm2(m_services.messages, *this, common::rosterforms::EscapeKey::Ignored, this);
    // The picture label's size before any zooming, 725 by 1000 as buildPictures sets it. It has to
    // be read after that call, since the label does not exist before.
    thumbBaseWidth = imgSLT->width();
    thumbBaseHeight = imgSLT->height();
}

TForm1::~TForm1() = default;

// Lays out the row above the pictures by hand: each control has a fixed x and width and shares the
// top 8 and height 28, so widening one means moving those to its right.
void TForm1::buildTopBar()
{
    btnFD = named<QPushButton>(this, "btnFD");
    btnFD->setText(u"放大"_qs);
    btnFD->setGeometry(17, 8, 70, 28);
    btnSX = named<QPushButton>(this, "btnSX");
    btnSX->setText(u"缩小"_qs);
    btnSX->setGeometry(95, 8, 70, 28);

    label(this, u"录入选择："_qs)->setGeometry(190, 8, 75, 28);
    // These texts must equal ScopeCurrent, ScopeAll and ScopeNotEntered, because scopeStatement
    // compares the text. Anything else typed here gives an empty statement.
    cbbLRXZ = choiceBox(this, "cbbLRXZ", {u"当前"_qs, u"所有"_qs, u"未录入"_qs});
    cbbLRXZ->setGeometry(265, 8, 90, 28);
    showComboText(cbbLRXZ, ScopeCurrent);

    label(this, u"快速查询："_qs)->setGeometry(365, 8, 75, 28);
    // quickQueryStatement handles "身份证号" and "编号" itself; any other caption has to be found in the
    // field map, or the query ends in an error.
    cbbKSCXaTJ = choiceBox(this,
                           "cbbKSCXaTJ",
                           {u"身份证号"_qs,
                            u"编号"_qs,
                            u"社保编号"_qs,
                            u"姓名"_qs,
                            u"联系方式"_qs,
                            u"户口所在地"_qs,
                            u"通讯地址"_qs,
                            QString(),
                            QString()});
    cbbKSCXaTJ->setGeometry(440, 8, 110, 28);
    showComboText(cbbKSCXaTJ, QString());
    edtKSCXaZHI = named<QLineEdit>(this, "edtKSCXaZHI");
    edtKSCXaZHI->setGeometry(555, 8, 160, 28);
    btnKSCX = named<QPushButton>(this, "btnKSCX");
    btnKSCX->setText(u"查询"_qs);
    btnKSCX->setGeometry(720, 8, 60, 28);

    label(this, u"状态显示："_qs)->setGeometry(790, 8, 75, 28);
    lblZTXS = named<QLabel>(this, "lblZTXS");
    lblZTXS->setGeometry(865, 8, 405, 28);

    // The top boxes act on a finished choice (picked from the list, or typed
    // and confirmed with Enter or by leaving the box), never on each key.
    connect(cbbLRXZ, &QComboBox::textActivated, this, [this] { cbbLRXZChange(); });
    connect(btnKSCX, &QPushButton::clicked, this, [this] { btnKSCXClick(); });
    connect(cbbKSCXaTJ, &QComboBox::textActivated, this, [this] { cbbKSCXaTJChange(); });
    // Enter in the value box has a handler of its own, apart from the button's click.
    connect(edtKSCXaZHI, &QLineEdit::returnPressed, this, [this] { edtKSCXaZHIKeyDown(); });
    connect(btnFD, &QPushButton::clicked, this, [this] { btnFDClick(); });
    connect(btnSX, &QPushButton::clicked, this, [this] { btnSXClick(); });
}

// Puts the large picture into a scroll area. The label is 725 by 1000 and the view 720 by 686, so
// the picture can be scrolled from the start.
void TForm1::buildPictures()
{
    scrlbx1 = named<QScrollArea>(this, "scrlbx1");
    scrlbx1->setGeometry(17, 43, 720, 686);
    // The area leaves the label at its own size; otherwise it would stretch the label to fit the
    // view and undo any size set on it.
    scrlbx1->setWidgetResizable(false);
    imgSLT = named<QLabel>(nullptr, "imgSLT");
    // The picture is stretched to the label, so changing the label's size is enough to zoom it,
    // without regard to its proportions.
    imgSLT->setScaledContents(true);
    imgSLT->setGeometry(1, 1, 725, 1000);
    // The label was created without a parent; from here on the scroll area owns and deletes it.
    scrlbx1->setWidget(imgSLT);
}

// Builds the form for fields 0 to 41 in a grid of five columns: caption, control, caption,
// control, and a last one that holds the photo in the upper rows. Controls are created in reading
// order because Qt's default Tab order follows creation. The closing table ties each control to
// its field index, and ClearForm and connectChangeCounters work from that list alone.
void TForm1::buildEntryControls()
{
    auto* panel = new QWidget(this);
    panel->setGeometry(741, 43, 536, 640);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);

    // The community row: four boxes, each followed by its unit.
    auto* community = new QHBoxLayout;
    community->addWidget(new QLabel(u"所在社区："_qs, panel));
    // Makes one box with its unit behind it and returns the box for the member. The equal stretch
    // of 1 shares the row's free width among the four boxes.
    const auto unit = [&](const char* name, const QString& after) {
        auto* box = named<QLineEdit>(panel, name);
        community->addWidget(box, 1);
        community->addWidget(new QLabel(after, panel));
        return box;
    };
    edtSHI = unit("edtSHI", u"市"_qs);
    edtXQ = unit("edtXQ", u"县(区)"_qs);
    edtXZ = unit("edtXZ", u"乡(镇)"_qs);
    edtCZ = unit("edtCZ", u"村(庄)"_qs);
    grid->addLayout(community, 0, 0, 1, 5);

    // Row 0 is the community row. The lambdas below capture this counter by reference and advance
    // it, so the order of the calls is the order on screen.
    int row = 1;
    // Two labelled controls a row; a control given alone spans the row.
    const auto placeRow = [&](QWidget* caption1, QWidget* control1, QWidget* caption2, QWidget* control2, int span) {
        grid->addWidget(caption1, row, 0);
        // The span counts columns from the left edge. With two controls, 4 gives the second one
        // column and 5 gives it two; a control alone gets 3 or 4 columns.
        if (control2) {
            grid->addWidget(control1, row, 1);
            grid->addWidget(caption2, row, 2);
            grid->addWidget(control2, row, 3, 1, span - 3);
        } else {
            grid->addWidget(control1, row, 1, 1, span - 1);
        }
        ++row;
    };
    const auto addRow = [&](const QString& caption1,
                            QWidget* control1,
                            const QString& caption2 = QString(),
                            QWidget* control2 = nullptr,
                            int span = 4) {
        // The second label is made only when there is a second control. Without a place in the
        // grid it would lie loose in the panel's top left corner.
        placeRow(label(panel, caption1), control1, control2 ? label(panel, caption2) : nullptr, control2, span);
    };
    // The guardian's and the agent's number boxes: the whose-number label
    // above the caption, each a label of its own.
    const auto roleCaption = [&](const QString& role, const QString& caption) {
        // The cell is the parent of both labels and takes the place of a single caption, so
        // placeRow needs no special case for it.
        auto* cell = new QWidget(panel);
        auto* pair = new QVBoxLayout(cell);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(0);
        pair->addWidget(label(cell, role));
        pair->addWidget(label(cell, caption));
        return cell;
    };
    const auto addRoleRow = [&](const QString& role, QWidget* idNumber, QWidget* phone) {
        placeRow(roleCaption(role, u"身份证号："_qs), idNumber, roleCaption(role, u"联系电话："_qs), phone, 5);
    };

    edtXM = named<QLineEdit>(panel, "edtXM");
    cbbXB = choiceBox(panel, "cbbXB", {u"男"_qs, u"女"_qs});
    addRow(u"姓名："_qs, edtXM, u"性别："_qs, cbbXB, 4);
    cbbMZ = choiceBox(panel, "cbbMZ", EthnicGroups);
    cbbZJLX = choiceBox(panel, "cbbZJLX", {u"身份证"_qs, u"户口本"_qs, u"护照"_qs});
    addRow(u"民族："_qs, cbbMZ, u"证件类型："_qs, cbbZJLX, 4);
    const auto datePicker = [&](const char* name) {
        // The picker is given a function, not a date, so the day is read from the clock service
        // whenever it asks. A virtual clock therefore reaches it, and a window left open past
        // midnight gets the new day.
        auto* picker = new DatePicker([this] { return m_services.clock.currentDateTime().date(); }, panel);
        picker->setObjectName(QString::fromLatin1(name));
        return picker;
    };
    // The number on the left, where its 18 characters have room beside the photo.
    edtZJHM = named<QLineEdit>(panel, "edtZJHM");
    showsIdNumbers(edtZJHM);
    dtpCSRQ = datePicker("dtpCSRQ");
    addRow(u"证件号码："_qs, edtZJHM, u"出生日期："_qs, dtpCSRQ, 4);
    dtpZZYXQ = datePicker("dtpZZYXQ");
    cbbHYZK = choiceBox(panel, "cbbHYZK", {u"已婚"_qs, u"未婚"_qs, u"离异"_qs, u"丧偶"_qs});
    addRow(u"有效期："_qs, dtpZZYXQ, u"婚姻状况："_qs, cbbHYZK, 4);
    edtYZBM = named<QLineEdit>(panel, "edtYZBM");
    // The last row with span 4: the box covers columns 1 to 3 and leaves column 4 to the photo.
    addRow(u"邮政编码："_qs, edtYZBM, {}, nullptr, 4);

    // The person's photo in a frame beside the first rows.
    imgPicture = named<QLabel>(panel, "imgPicture");
    imgPicture->setFrameShape(QFrame::Box);
    imgPicture->setScaledContents(true);
    imgPicture->setFixedSize(96, 128);
    // Covers rows 1 to 5 of column 4, from the name to the postal code. A row added or removed
    // above the address has to change this 5 too, and rows beside the photo must keep span 4.
    grid->addWidget(imgPicture, 1, 4, 5, 1, Qt::AlignCenter);

    edtXZDZ = named<QLineEdit>(panel, "edtXZDZ");
    addRow(u"现住地址："_qs, edtXZDZ, {}, nullptr, 5);
    edtTXDZ = named<QLineEdit>(panel, "edtTXDZ");
    addRow(u"通讯地址："_qs, edtTXDZ, {}, nullptr, 5);
    edtLXFS = named<QLineEdit>(panel, "edtLXFS");
    cbbRYLB = choiceBox(panel, "cbbRYLB", {u"城镇居民"_qs, u"城镇职工"_qs, u"农村居民"_qs, u"其他"_qs});
    addRow(u"联系方式："_qs, edtLXFS, u"人员类别："_qs, cbbRYLB, 5);

    // One field shown in two controls, the part before the domain and the domain itself. The
    // wrapping widget lets addRow place them as a single control.
    auto* mail = new QWidget(panel);
    auto* mailRow = new QHBoxLayout(mail);
    mailRow->setContentsMargins(0, 0, 0, 0);
    mailRow->setSpacing(2);
    edtDZYJaQZ = named<QLineEdit>(mail, "edtDZYJaQZ");
    cbbDZYJaHZ = choiceBox(mail, "cbbDZYJaHZ", MailDomains);
    // The domain box shows its longest domain whole.
    cbbDZYJaHZ->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    edtDZYJaQZ->setMinimumWidth(50);
    // Only the name part stretches; the domain box keeps the width its longest entry asks for.
    mailRow->addWidget(edtDZYJaQZ, 1);
    mailRow->addWidget(cbbDZYJaHZ);
    addRow(u"电子邮件："_qs, mail, {}, nullptr, 5);
    edtSBBH = named<QLineEdit>(panel, "edtSBBH");
    addRow(u"社保编码："_qs, edtSBBH, {}, nullptr, 5);

    cbbRYZT = choiceBox(panel, "cbbRYZT", {u"在职"_qs, u"退休"_qs, u"其他"_qs});
    cbbHKXZ = choiceBox(panel,
                        "cbbHKXZ",
                        {u"本省农业"_qs, u"非本省农业"_qs, u"外省农业"_qs, u"外省非农业"_qs, u"港澳台"_qs, u"外籍"_qs});
    addRow(u"人员状态："_qs, cbbRYZT, u"户口性质："_qs, cbbHKXZ, 5);
    edtHKSZD = named<QLineEdit>(panel, "edtHKSZD");
    addRow(u"户口所在地："_qs, edtHKSZD, {}, nullptr, 5);
    edtHKSZDXZQHM = named<QLineEdit>(panel, "edtHKSZDXZQHM");
    edtXZQHM = named<QLineEdit>(panel, "edtXZQHM");
    addRow(u"户口所在地行政区划码："_qs, edtHKSZDXZQHM, u"行政区划码："_qs, edtXZQHM, 5);
    edtGRBH = named<QLineEdit>(panel, "edtGRBH");
    edtGJ = named<QLineEdit>(panel, "edtGJ");
    addRow(u"个人编号："_qs, edtGRBH, u"国   籍："_qs, edtGJ, 5);
    edtDWMC = named<QLineEdit>(panel, "edtDWMC");
    edtDWBM = named<QLineEdit>(panel, "edtDWBM");
    addRow(u"单位名称："_qs, edtDWMC, u"单位编码："_qs, edtDWBM, 5);
    edtGRSF = named<QLineEdit>(panel, "edtGRSF");
    cbbWHCD = choiceBox(panel,
                        "cbbWHCD",
                        {u"博士"_qs,
                         u"硕士"_qs,
                         u"本科"_qs,
                         u"大专"_qs,
                         u"中专"_qs,
                         u"中技"_qs,
                         u"技工学校"_qs,
                         u"高中"_qs,
                         u"初中"_qs,
                         u"小学"_qs,
                         u"文盲"_qs,
                         u"半文盲"_qs});
    addRow(u"个人身份："_qs, edtGRSF, u"文化程度："_qs, cbbWHCD, 5);
    edtSXZY = named<QLineEdit>(panel, "edtSXZY");
    addRow(u"所学专业："_qs, edtSXZY, {}, nullptr, 5);
    edtJHRXM = named<QLineEdit>(panel, "edtJHRXM");
    edtJHGX = named<QLineEdit>(panel, "edtJHGX");
    addRow(u"监护人姓名："_qs, edtJHRXM, u"监护关系："_qs, edtJHGX, 5);
    edtJHRSFZH = named<QLineEdit>(panel, "edtJHRSFZH");
    showsIdNumbers(edtJHRSFZH);
    edtJHRLXDH = named<QLineEdit>(panel, "edtJHRLXDH");
    addRoleRow(u"(监护人)"_qs, edtJHRSFZH, edtJHRLXDH);
    edtDLRXM = named<QLineEdit>(panel, "edtDLRXM");
    edtDLGX = named<QLineEdit>(panel, "edtDLGX");
    addRow(u"代理人姓名："_qs, edtDLRXM, u"代理关系："_qs, edtDLGX, 5);
    edtDLRSFZH = named<QLineEdit>(panel, "edtDLRSFZH");
    showsIdNumbers(edtDLRSFZH);
    edtDLRLXDH = named<QLineEdit>(panel, "edtDLRLXDH");
    addRoleRow(u"(代理人)"_qs, edtDLRSFZH, edtDLRLXDH);
    edtJBR = named<QLineEdit>(panel, "edtJBR");
    edtJBDW = named<QLineEdit>(panel, "edtJBDW");
    addRow(u"经办人："_qs, edtJBR, u"经办单位："_qs, edtJBDW, 5);
    edtSLDW = named<QLineEdit>(panel, "edtSLDW");
    addRow(u"受理单位："_qs, edtSLDW, {}, nullptr, 5);
    // After the last addRow the counter stands one past the last row, here 24. Giving that empty
    // row all the stretch keeps the spare height below the controls instead of between them.
    grid->setRowStretch(row, 1);
    // Captions of up to six characters stay on one line.
    const int captionWidth = panel->fontMetrics().horizontalAdvance(u"行政区划码："_qs);
    // Both caption columns get the same least width, so the controls of all rows line up. Longer
    // captions wrap.
    grid->setColumnMinimumWidth(0, captionWidth);
    grid->setColumnMinimumWidth(2, captionWidth);

    // Counter order: the fields in order, the e-mail field's two controls
    // one after the other. Date pickers have no counter of their own use
    // but keep their place.
    // clang-format off
    const std::vector<std::pair<QWidget*, int>> controls{
        {edtSHI, 0}, {edtXQ, 1}, {edtXZ, 2}, {edtCZ, 3}, {edtXM, 4}, {cbbXB, 5}, {cbbMZ, 6}, {cbbZJLX, 7},
        {dtpCSRQ, 8}, {edtZJHM, 9}, {dtpZZYXQ, 10}, {cbbHYZK, 11}, {edtYZBM, 12}, {edtXZDZ, 13}, {edtTXDZ, 14},
        {edtLXFS, 15}, {cbbRYLB, 16}, {edtDZYJaQZ, 17}, {cbbDZYJaHZ, 17}, {edtSBBH, 18}, {cbbRYZT, 19},
        {cbbHKXZ, 20}, {edtHKSZD, 21}, {edtHKSZDXZQHM, 22}, {edtXZQHM, 23}, {edtGRBH, 24}, {edtGJ, 25},
        {edtDWMC, 26}, {edtDWBM, 27}, {edtGRSF, 28}, {cbbWHCD, 29}, {edtSXZY, 30}, {edtJHRXM, 31}, {edtJHGX, 32},
        {edtJHRSFZH, 33}, {edtJHRLXDH, 34}, {edtDLRXM, 35}, {edtDLGX, 36}, {edtDLRSFZH, 37}, {edtDLRLXDH, 38},
        {edtJBR, 39}, {edtJBDW, 40}, {edtSLDW, 41}};
    // clang-format on
    for (const auto& [widget, field] : controls)
        m_entryControls.push_back({widget, field});
}

// Creates the seven command buttons, spreads them over one row and connects them. The hot keys
// click these same buttons, so a command has one path whether it comes from mouse or keyboard.
void TForm1::buildButtons()
{
    const auto button = [this](const char* name, const QString& text) {
        auto* b = named<QPushButton>(this, name);
        b->setText(text);
        return b;
    };
    btnUpItem = button("btnUpItem", u"上一条[PgUp]"_qs);
    btnDownItem = button("btnDownItem", u"下一条[PgDn]"_qs);
    btnSave = button("btnSave", u"保存[S]"_qs);
    btnDel = button("btnDel", u"删除[D]"_qs);
    btnInsert = button("btnInsert", u"增加[I]"_qs);
    btnQuery = button("btnQuery", u"查询[Q]"_qs);
    btnExit = button("btnExit", u"退出[E]"_qs);

    // One row under the entry controls: each button as wide as its caption
    // with its margins, the room left shared out evenly.
    const std::array buttons{btnUpItem, btnDownItem, btnSave, btnDel, btnInsert, btnQuery, btnExit};
    // The same edges as the entry panel, 741 and 741 + 536 = 1277, so the row lines up with the
    // controls above it.
    constexpr int left = 741;
    constexpr int right = 1277;
    constexpr int gap = 3;
    std::array<int, buttons.size()> widths{};
    int needed = 0;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const int margin = buttons[i]->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, buttons[i]);
        // The width is measured from the caption in the button's own font and style, so it adapts
        // to the desktop's settings.
        widths[i] = buttons[i]->fontMetrics().horizontalAdvance(buttons[i]->text()) + 2 * margin + 8;
        needed += widths[i];
    }
    const int count = static_cast<int>(buttons.size());
    // Six gaps of 3 leave 518 of the 536 pixels. If the captions need 420, each button gains (518
    // - 420) / 7 = 14. The division drops a remainder of up to 6 pixels at the right, and the
    // lower bound 0 keeps buttons from shrinking below their captions when room is short.
    const int spare = std::max(0, (right - left - gap * (count - 1) - needed) / count);
    int x = left;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        buttons[i]->setGeometry(x, 700, widths[i] + spare, 34);
        x += widths[i] + spare + gap;
    }

    connect(btnUpItem, &QPushButton::clicked, this, [this] { btnUpItemClick(); });
    connect(btnDownItem, &QPushButton::clicked, this, [this] { btnDownItemClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnDel, &QPushButton::clicked, this, [this] { btnDelClick(); });
    connect(btnInsert, &QPushButton::clicked, this, [this] { btnInsertClick(); });
    connect(btnQuery, &QPushButton::clicked, this, [this] { btnQueryClick(); });
    connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });
}

void TForm1::connectChangeCounters()
{
    // An edit box reports every change of its text, the program's own
    // included; a combo box only what the operator's typing and choosing
    // change of its text (the program sets it with its signals blocked, and
    // a choice of the text it already holds changes nothing). The
    // ethnic-group box and the date pickers report nothing.
    for (std::size_t i = 0; i < m_entryControls.size(); ++i) {
        // The counter is numbered by control, not by field. The e-mail field takes counters 17 and
        // 18, so from there on the two differ by one: edtSBBH is field 18 but counter 19.
        const int control = static_cast<int>(i);
        QWidget* widget = m_entryControls[i].widget;
        // The concrete type decides which signal is connected; a control that is neither a line
        // edit nor a combo box falls through both tests and gets no counter.
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            if (edit == edtXZDZ)
                connect(edit, &QLineEdit::textChanged, this, [this, control] { counters.setOne(control); });
            else
                connect(edit, &QLineEdit::textChanged, this, [this, control] { counters.bump(control); });
        } else if (auto* box = qobject_cast<QComboBox*>(widget); box && box != cbbMZ) {
            connect(box, &QComboBox::currentTextChanged, this, [this, control] { counters.bump(control); });
        }
    }
}

// ---- start-up ----------------------------------------------------------------

void TForm1::FormCreate()
{
    // Runs once the window is built. The keys are registered before the roster is opened, so the
    // exit key is there even when opening fails and the form stays without a record.
    move(0, 0);
    RegisterHotKeys();

    // Only Ready goes on to show a record. Stopped returns without a word from here, while a
    // missing data source text is told to the operator first.
    switch (openRoster()) {
    case RosterStart::Stopped:
        return;
    case RosterStart::NoDataSourceText:
        PrepareMessage(u"数据库连接"_qs, u"数据库不存在！"_qs, u"information"_qs, u"确定"_qs);
        showMessageDialog();
        return;
    case RosterStart::Ready:
        break;
    }
    // Clearing comes before the start record, as it would otherwise wipe what ShowStartRecord puts
    // into the controls.
    ClearForm();
    ShowStartRecord();
}

// Empties every entry control by its type, then the pictures, the scope box and the status line.
// Controls are found through m_entryControls, so one missing from that list would keep the last
// person's value.
void TForm1::ClearForm()
{
    for (const EntryControl& control : m_entryControls) {
        if (auto* edit = qobject_cast<QLineEdit*>(control.widget)) {
            // Clearing a box that held text emits textChanged and so moves its change counter.
            // Counters that should start from zero have to be reset after this call, not before.
            edit->clear();
        } else if (auto* box = qobject_cast<QComboBox*>(control.widget)) {
            showComboText(box, QString());
        } else if (auto* picker = qobject_cast<QDateEdit*>(control.widget)) {
            // A date edit cannot be empty, so 1899-12-30 stands for "no date".
            picker->setDate(ZeroDate);
        }
    }
    m_unshownDates.clear();
    imgPicture->clear();
    imgSLT->clear();
    showComboText(cbbLRXZ, QString());
    // currentNumberOf reads "无" from this text, which tells a form without a record from one with
    // a number.
    lblZTXS->setText(NoRecordStatus);
}

// ---- message box ---------------------------------------------------------------

void TForm1::PrepareMessage(const QString& caption, const QString& text, const QString& kind, const QString& button)
{
    // Fills the one request the form keeps for its messages; nothing appears until
    // showMessageDialog is called. A second prepare call before that replaces the first message.
    prepareMessage(smsgdlg1, caption, text, kind, button);
}

void TForm1::PrepareQuestion(const QString& caption,
                             const QString& text,
                             const QString& kind,
                             const QString& firstButton,
                             const QString& secondButton)
{
    prepareQuestion(smsgdlg1, caption, text, kind, firstButton, secondButton);
}

int TForm1::showMessageDialog()
{
    // The namespace has to be written out, since this method's own name hides the free function.
    // With this window as parent the box belongs to the form.
    return platform::ui::showMessageDialog(m_services.messages, smsgdlg1, this);
}

// ---- hot keys and close ----------------------------------------------------------

void TForm1::RegisterHotKeys()
{
    // The object and its connection are made once, because FormClose calls this method again after
    // a refused close. A second connection would make one key press act twice.
    if (!m_hotKeys) {
        m_hotKeys = new platform::ui::AppShortcuts(this);
        connect(m_hotKeys, &platform::ui::AppShortcuts::activated, this, [this](int id) { WMHotKey(id); });
    }
    // The paging keys work without a modifier. The letters shown in brackets on the other buttons
    // are pressed together with Ctrl, which leaves plain letters free for typing in the boxes.
    m_hotKeys->add(HotKeyPrevious, QKeySequence(Qt::Key_PageUp));
    m_hotKeys->add(HotKeyNext, QKeySequence(Qt::Key_PageDown));
    m_hotKeys->add(HotKeySave, QKeySequence(Qt::CTRL | Qt::Key_S));
    m_hotKeys->add(HotKeyDelete, QKeySequence(Qt::CTRL | Qt::Key_D));
    m_hotKeys->add(HotKeyInsert, QKeySequence(Qt::CTRL | Qt::Key_I));
    m_hotKeys->add(HotKeyQuery, QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_hotKeys->add(HotKeyExit, QKeySequence(Qt::CTRL | Qt::Key_E));
}

void TForm1::UnregisterHotKeys()
{
    // There is nothing to remove when the window closes without FormCreate having run.
    if (!m_hotKeys)
        return;
    for (int id = HotKeyPrevious; id <= HotKeyExit; ++id)
        m_hotKeys->remove(id);
}

void TForm1::WMHotKey(int id)
{
    // A key acts as a click on its button, so a disabled button's key does nothing.
    QPushButton* target = nullptr;
    switch (id) {
    case HotKeyPrevious:
        target = btnUpItem;
        break;
    case HotKeyNext:
        target = btnDownItem;
        break;
    case HotKeySave:
        target = btnSave;
        break;
    case HotKeyDelete:
        target = btnDel;
        break;
    case HotKeyInsert:
        target = btnInsert;
        break;
    case HotKeyQuery:
        target = btnQuery;
        break;
    case HotKeyExit:
        target = btnExit;
        break;
    // An unknown id ends here, so the pointer is set whenever the click below is reached.
    default:
        return;
    }
    target->click();
}

void TForm1::btnExitClick()
{
    // A save the operator asked for that failed keeps the program open, so
    // the edits can be corrected rather than lost.
    if (AskToSave())
        close();
}

// Decides whether the window may close. The hot keys are taken off before the question, so that
// Ctrl+D, for instance, cannot start a deletion while it is open; they come back if the answer
// keeps the window.
bool TForm1::FormClose()
{
    UnregisterHotKeys();
    if (AskToSave())
        return true;
    RegisterHotKeys();
    return false;
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Once a close has been accepted, a further close event is accepted at once, without asking
    // again or removing the keys a second time. An ignored event leaves the window open with its
    // edits.
    if (m_closed || FormClose()) {
        m_closed = true;
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace entrydesk
