#pragma once

#include "snapdesk/shell/TForm.h"

namespace snapdesk {

// The capture progress form. TODO: the capture worker comes with the shot command.
class TfrmProgress : public TForm
{
    Q_OBJECT

public:
    TfrmProgress(Services& services, Forms& forms)
        : TForm(services, forms, u"frmProgress"_qs, QString())
    {}
};

} // namespace snapdesk
