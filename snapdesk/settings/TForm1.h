#pragma once

#include "snapdesk/shell/TForm.h"

namespace snapdesk {

// The folder chooser of the tools dialog. TODO: its folder tree comes with the folder chooser command; the tools dialog
// asks through the file prompts meanwhile.
class TForm1 : public TForm
{
    Q_OBJECT

public:
    TForm1(Services& services, Forms& forms)
        : TForm(services, forms, u"Form1"_qs, u"选择路径"_qs)
    {}
};

} // namespace snapdesk
