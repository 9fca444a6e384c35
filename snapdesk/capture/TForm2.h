#pragma once

#include "snapdesk/core/TForm.h"

#include "platform/cdsdk/cdsdk.h"
#include "platform/stillcap/stillcap.h"

#include <array>

class QComboBox;
class QPushButton;

namespace snapdesk {

class CStillCap;

// The camera chooser "选择相机": lists the PowerShot cameras of the CD-SDK and
// the webcams of the still-capture library when it is created, and lets the
// operator pick one when there is more than one. Made by the connect command
// for one connect attempt. User-interface thread only.
class TForm2 : public TForm
{
    Q_OBJECT

public:
    TForm2(Services& services, Forms& forms, CStillCap& stillCap);

    // Decides from the list, showing the dialog modally when there is more
    // than one camera; afterwards cameraChosen and pickedPowerShot tell the
    // result, and `source` holds the CD-SDK source record to open.
    void ChooseCamera(CdSdkSourceRecord& source);

    void suiButton1Click();
    void FormClose() {}

    QComboBox* ComboBox1;
    QPushButton* suiButton1;

    CdSdkSourceRecord sourceRecord{};
    int cameraCount = 0;
    int sourceCount = 0;
    std::array<char[STILLCAP_NAME_SIZE], STILLCAP_MAX_DEVICES> deviceNames{};
    int cameraChosen = 0;
    int pickedPowerShot = 0;

private:
    void listSources();
    void listDevices();
    void warn(const QString& text);

    CStillCap& m_stillCap;
};

} // namespace snapdesk
