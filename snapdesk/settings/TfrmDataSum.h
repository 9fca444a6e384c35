#pragma once

#include "snapdesk/shell/TForm.h"

namespace snapdesk {

// The statistics dialog. TODO: its controls come with the statistics command.
class TfrmDataSum : public TForm
{
    Q_OBJECT

public:
    TfrmDataSum(Services& services, Forms& forms)
        : TForm(services, forms, u"frmDataSum"_qs, QString())
    {}
};

} // namespace snapdesk
