// The checks made when the focus leaves an entry box, and the document
// picture's zoom, drag and scroll.

#include "TForm1.h"

#include "common/idcheck/cCheckIdCard.h"
#include "platform/gbk/Gbk.h"
#include "platform/ui/ExitWatcher.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace entrydesk {

namespace {

// The step of one turn of the mouse wheel over the document picture.
constexpr int WheelStep = 72;

// The panel is zoomed in no further once it is this large.
constexpr int MaxZoomWidth = 1630;
constexpr int MaxZoomHeight = 2250;

QString tooLongMessage(const QString& name, int limit)
{
    return QStringLiteral("%1 内容过长系统无法处理，输入字的个数应当小于%2！！！").arg(name).arg(limit);
}

} // namespace

// ---- field checks ----------------------------------------------------------------

void TForm1::connectFieldChecks()
{
    struct LengthCheck
    {
        QLineEdit* box;
        int limit;
        const char16_t* name;
    };
    // The boxes whose columns hold a limited number of bytes, and the names
    // their messages give them.
    // clang-format off
    const LengthCheck lengthChecks[] = {
        {edtSHI, 30, u"市"}, {edtXQ, 30, u"县区"}, {edtXZ, 30, u"乡镇"}, {edtCZ, 30, u"村庄"}, {edtXM, 30, u"姓名"},
        {edtXZDZ, 50, u"现住地址"}, {edtTXDZ, 50, u"通讯地址"}, {edtLXFS, 50, u"联系方式"}, {edtSBBH, 20, u"社保编号"},
        {edtHKSZD, 50, u"户口所在地"}, {edtHKSZDXZQHM, 10, u"户口所在地行政区划码"}, {edtXZQHM, 10, u"行政区划码"},
        {edtGRBH, 20, u"个人编号"}, {edtDWMC, 50, u"单位名称"}, {edtDWBM, 20, u"单位编码"}, {edtGRSF, 20, u"个人身份"},
        {edtSXZY, 30, u"所学专业"}, {edtJHRXM, 30, u"监护人姓名"}, {edtJHGX, 30, u"监护关系"},
        {edtJHRLXDH, 30, u"监护人联系电话"}, {edtDLRXM, 30, u"代理人姓名"}, {edtDLGX, 30, u"代理关系"},
        {edtDLRLXDH, 30, u"代理联系电话"}, {edtJBR, 20, u"经办人"}, {edtJBDW, 30, u"经办单位"}, {edtSLDW, 30, u"受理单位"}};
    // clang-format on
    for (const LengthCheck& check : lengthChecks) {
        const QString message = tooLongMessage(QString::fromUtf16(check.name), check.limit);
        QLineEdit* box = check.box;
        const int limit = check.limit;
        platform::ui::onExit(box, [this, box, limit, message] { CheckFieldLength(box, limit, message); });
    }
    platform::ui::onExit(edtYZBM, [this] { edtYZBMExit(); });
    platform::ui::onExit(edtZJHM, [this] { edtZJHMExit(); });
    platform::ui::onExit(edtJHRSFZH, [this] { edtJHRSFZHExit(); });
    platform::ui::onExit(edtDLRSFZH, [this] { edtDLRSFZHExit(); });
}

void TForm1::reportCheck(QLineEdit* box, const QString& text)
{
    PrepareMessage(u"数据校验"_qs, text, u"information"_qs, u"确定"_qs);
    showMessageDialog();
    m_refocusing = true;
    box->setFocus();
    m_refocusing = false;
}

void TForm1::CheckFieldLength(QLineEdit* box, int limit, const QString& message)
{
    if (m_refocusing)
        return;
    // A text as long as the column holds fits; only a longer one is refused.
    const QString text = box->text().trimmed();
    if (!text.isEmpty() && platform::gbk::byteLength(text) > limit)
        reportCheck(box, message);
}

void TForm1::edtYZBMExit()
{
    if (m_refocusing)
        return;
    const QString text = edtYZBM->text().trimmed();
    if (!text.isEmpty() && platform::gbk::byteLength(text) != 6)
        reportCheck(edtYZBM, u"邮政编码不正确，请重新输入"_qs);
}

void TForm1::CheckIdNumberField(QLineEdit* box)
{
    if (m_refocusing)
        return;
    const QString text = box->text().trimmed();
    if (!text.isEmpty() && !common::idcheck::cCheckIdCard().CheckIdNumber(text.toStdString()))
        reportCheck(box, u"身份证号码不正确，请重新输入"_qs);
}

void TForm1::edtZJHMExit()
{
    CheckIdNumberField(edtZJHM);
}

void TForm1::edtJHRSFZHExit()
{
    CheckIdNumberField(edtJHRSFZH);
}

void TForm1::edtDLRSFZHExit()
{
    CheckIdNumberField(edtDLRSFZH);
}

// ---- document picture ------------------------------------------------------------

void TForm1::connectPictureEvents()
{
    // Watched application-wide, as a wheel turn reaches the control under the
    // pointer first: every turn over the form scrolls the document picture by
    // the form's own step, and a combo box or date picker never changes its
    // value by the wheel, where a slip of the hand would go unnoticed into the
    // record. The picture panel's own mouse events come by the same way.
    qApp->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == imgSLT) {
        if (event->type() == QEvent::MouseButtonPress) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            imgSLTMouseDown(at.x(), at.y());
        } else if (event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            const QPoint at = move->position().toPoint();
            imgSLTMouseMove(move->buttons(), at.x(), at.y());
        }
    } else if (event->type() == QEvent::Wheel) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && (widget == this || isAncestorOf(widget))) {
            FormMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::resizePanel(int width, int height)
{
    // The scroll box places its panel anew when the panel's size changes.
    const QPoint at = imgSLT->pos();
    imgSLT->resize(width, height);
    imgSLT->move(at);
}

void TForm1::btnFDClick()
{
    if (imgSLT->width() > MaxZoomWidth || imgSLT->height() > MaxZoomHeight)
        return;
    resizePanel(static_cast<int>(static_cast<float>(imgSLT->width()) * zoomFactor),
                static_cast<int>(static_cast<float>(imgSLT->height()) * zoomFactor));
}

void TForm1::btnSXClick()
{
    imgSLT->move(0, 0);
    const double width = static_cast<double>(imgSLT->width()) / zoomFactor;
    const double height = static_cast<double>(imgSLT->height()) / zoomFactor;
    if (scrlbx1->width() > width || scrlbx1->height() > height)
        resizePanel(thumbBaseWidth, thumbBaseHeight);
    else
        resizePanel(static_cast<int>(width), static_cast<int>(height));
}

void TForm1::imgSLTMouseDown(int x, int y)
{
    dragStartX = x;
    dragStartY = y;
}

void TForm1::imgSLTMouseMove(Qt::MouseButtons buttons, int x, int y)
{
    if (!(buttons & Qt::LeftButton))
        return;
    // The panel's own edges are held against the scroll box's far edges in
    // the window's coordinates, as the form has always done: a panel of the
    // base size is narrower than that and does not move sideways.
    QPoint at = imgSLT->pos();
    if (x != dragStartX) {
        const int left = at.x() + (x - dragStartX);
        if (left <= 0 && left + imgSLT->width() >= scrlbx1->x() + scrlbx1->width())
            at.setX(left);
    }
    if (y != dragStartY) {
        const int top = at.y() + (y - dragStartY);
        if (top <= 0 && top + imgSLT->height() >= scrlbx1->y() + scrlbx1->height())
            at.setY(top);
    }
    imgSLT->move(at);
}

void TForm1::FormMouseWheel(int delta)
{
    QScrollBar* bar = scrlbx1->verticalScrollBar();
    bar->setValue(bar->value() + (delta < 0 ? WheelStep : -WheelStep));
}

} // namespace entrydesk
