#pragma once

#include "snapdesk/core/TForm.h"

class QPushButton;

namespace snapdesk {

// The statistics dialog "数据统计": "打印" previews the photo statistics
// report, "保存" writes them to a text file the operator names; both rebuild
// the print data first (TmainFrm::BuildPrintData). It stays open after
// either; the operator closes it. Created once at start-up; user-interface
// thread only.
class TfrmDataSum : public TForm
{
    Q_OBJECT

public:
    TfrmDataSum(Services& services, Forms& forms);

    // Handlers.
    void suitempbtnSaveClick();
    void suitempbtnPrintClick();

    QPushButton* btnSave;
    QPushButton* btnPrint;
};

} // namespace snapdesk
