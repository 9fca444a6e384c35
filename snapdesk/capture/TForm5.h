#pragma once

#include "snapdesk/shell/TForm.h"

namespace snapdesk {

// The manual naming dialog. TODO: its controls come with manual naming.
class TForm5 : public TForm
{
    Q_OBJECT

public:
    TForm5(Services& services, Forms& forms)
        : TForm(services, forms, u"Form5"_qs, QString())
    {}
};

} // namespace snapdesk
