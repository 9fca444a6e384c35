#pragma once

#include "snapdesk/shell/TForm.h"

namespace snapdesk {

// The login dialog. TODO: the user list and password check come with the login command.
class TloginFrm : public TForm
{
    Q_OBJECT

public:
    TloginFrm(Services& services, Forms& forms)
        : TForm(services, forms, u"loginFrm"_qs, QString())
    {}
};

} // namespace snapdesk
