#pragma once

#include "snapdesk/shell/TForm.h"

namespace snapdesk {

// The rename dialog of a photo. TODO: its name box and overwrite question come with the naming commands.
class TfrmModiPicName : public TForm
{
    Q_OBJECT

public:
    TfrmModiPicName(Services& services, Forms& forms)
        : TForm(services, forms, u"frmModiPicName"_qs, u"修改像片名称"_qs)
    {}
};

} // namespace snapdesk
