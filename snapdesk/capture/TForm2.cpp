/*
 * Lists the cameras of two libraries in one combo box and settles which is used. The constructor
 * takes the PowerShot sources first and the CStillCap devices after them, keeping the counts and
 * the last source record. ChooseCamera decides from these counts: none warns, one is taken without
 * showing the dialog, more show it and leave the choice to suiButton1Click. The outcome is left in
 * cameraChosen and pickedPowerShot.
 */
#include "TForm2.h"

#include "CStillCap.h"

#include "platform/ui/Controls.h"
#include "platform/ui/DialogRunner.h"
#include "platform/ui/MessageService.h"

#include <QComboBox>
#include <QPushButton>

#include <cstring>

namespace snapdesk {

namespace {

// The length is bounded by the field, so a name that fills it without a terminating zero is not
// read past its end.
QString sourceName(const CdSdkSourceRecord& record)
{
    return QString::fromUtf8(record.name, static_cast<qsizetype>(strnlen(record.name, sizeof record.name)));
}

} // namespace

TForm2::TForm2(Services& services, Forms& forms, CStillCap& stillCap)
    : TForm(services, forms, u"Form2"_qs, u"选择相机"_qs)
    , m_stillCap(stillCap)
{
    setFixedSize(300, 110);
    ComboBox1 = platform::ui::named<QComboBox>(this, "ComboBox1", {20, 20, 260, 24});
    ComboBox1->setEditable(true);
    ComboBox1->setEditText(u"无可用相机"_qs);
    suiButton1 = platform::ui::namedText<QPushButton>(this, "suiButton1", u"确定"_qs, {110, 64, 80, 28});
    connect(suiButton1, &QPushButton::clicked, this, &TForm2::suiButton1Click);
    connect(this, &QDialog::finished, this, &TForm2::FormClose);

    ComboBox1->clear();
    // This order matters: listSources assigns cameraCount and listDevices adds to it. One source
    // and two devices give 3; the other way round the devices would be lost from the count.
    listSources();
    listDevices();
}

void TForm2::listSources()
{
    CdSdkHandle listing = 0;
    if (CdSdk_EnumSourceStart(1, &listing) != 0)
        return;
    uint32_t count = 0;
    if (CdSdk_GetSourceCount(listing, &count) == 0 && count != 0) {
        CdSdkSourceRecord last{};
        for (uint32_t i = 0; i < count; ++i) {
            CdSdkSourceRecord record{};
            if (CdSdk_EnumSourceNext(listing, &record) != 0)
                continue;
            ComboBox1->addItem(sourceName(record));
            if (i == 0)
                ComboBox1->setEditText(sourceName(record));
            last = record;
        }
        sourceCount = static_cast<int>(count);
        cameraCount = static_cast<int>(count);
        sourceRecord = last;
    }
    // Ends the listing that was started, also when the count failed or was zero.
    if (CdSdk_EnumSourceEnd(listing) != 0)
        m_services.messages.inform(QString(), u"error"_qs, platform::ui::MessageIcon::None, this);
}

void TForm2::listDevices()
{
    // The library writes at most ten names; a larger count would name slots
    // that are not there.
    const int found = std::min(m_stillCap.GetDevices(deviceNames.data()), STILLCAP_MAX_DEVICES);
    if (found <= 0)
        return;
    for (int i = 0; i < found; ++i) {
        const char* name = deviceNames[static_cast<size_t>(i)];
        ComboBox1->addItem(QString::fromUtf8(name, static_cast<qsizetype>(strnlen(name, STILLCAP_NAME_SIZE))));
    }
    ComboBox1->setCurrentIndex(0);
    cameraCount += found;
}

void TForm2::ChooseCamera(CdSdkSourceRecord& source)
{
    cameraChosen = 0;
    if (cameraCount == 0) {
        warn(u"无可用相机!"_qs);
        return;
    }
    if (cameraCount == 1) {
        // With a single camera in all, no source means that it is the device in slot 0.
        if (sourceCount == 1) {
            source = sourceRecord;
            cameraChosen = 1;
            pickedPowerShot = 1;
        } else if (m_stillCap.ChooseDevices(deviceNames[0]) != 0) {
            cameraChosen = 1;
            pickedPowerShot = 0;
        }
        return;
    }
    // Filled in before the dialog shows, so the caller's record is overwritten whatever is picked;
    // pickedPowerShot tells whether it applies.
    source = sourceRecord;
    m_services.dialogs.showModal(*this);
}

void TForm2::suiButton1Click()
{
    cameraChosen = 0;
    // Emits finished, so FormClose runs before the choice below is made; the rest of this slot
    // still runs afterwards.
    accept();
    if (cameraCount <= 1)
        return;
    // The devices are asked first, by the text in the box; a zero result leads on to the PowerShot
    // branch. The temporary UTF-8 bytes live until the call has returned.
    if (m_stillCap.ChooseDevices(ComboBox1->currentText().toUtf8().constData()) != 0) {
        cameraChosen = 1;
        pickedPowerShot = 0;
    } else if (sourceCount > 0) {
        // Whichever PowerShot name was picked, the source opened is the one
        // listed last.
        cameraChosen = 1;
        pickedPowerShot = 1;
    } else {
        warn(u"无法选择此摄像头!"_qs);
    }
}

void TForm2::warn(const QString& text)
{
    m_services.messages.inform(mainMessageCaption(), text, platform::ui::MessageIcon::Warning, this);
}

} // namespace snapdesk
