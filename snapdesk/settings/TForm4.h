#pragma once

#include "snapdesk/shell/TForm.h"

namespace snapdesk {

// The photo statistics report. TODO: the report comes with the statistics command.
class TForm4 : public TForm
{
    Q_OBJECT

public:
    TForm4(Services& services, Forms& forms)
        : TForm(services, forms, u"Form4"_qs, QString())
    {}
};

} // namespace snapdesk
