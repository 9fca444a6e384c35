#pragma once

#include "snapdesk/shell/TForm.h"

namespace snapdesk {

// The photo editor. TODO: the editor itself is the imaging work; this placeholder keeps the start-up order until it
// replaces it.
class TfrmModifyPic : public TForm
{
    Q_OBJECT

public:
    TfrmModifyPic(Services& services, Forms& forms)
        : TForm(services, forms, u"frmModifyPic"_qs, QString())
    {}
};

} // namespace snapdesk
