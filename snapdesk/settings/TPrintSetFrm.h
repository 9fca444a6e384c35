#pragma once

#include "snapdesk/shell/TForm.h"

namespace snapdesk {

// The card-print set-up. TODO: its controls come with the card printing command.
class TPrintSetFrm : public TForm
{
    Q_OBJECT

public:
    TPrintSetFrm(Services& services, Forms& forms)
        : TForm(services, forms, u"PrintSetFrm"_qs, QString())
    {}
};

} // namespace snapdesk
