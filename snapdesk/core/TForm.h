#pragma once

#include "Forms.h"
#include "Services.h"

#include <QDialog>
#include <QString>

namespace snapdesk {

// What the program's dialogs share: a name to be found by, a caption, and
// the services and forms they reach. Created once at start-up, hidden between
// modal showings. User-interface thread only.
class TForm : public QDialog
{
    Q_OBJECT

public:
    TForm(Services& services, Forms& forms, const QString& name, const QString& caption)
        : m_services(services)
        , m_forms(forms)
    {
        setObjectName(name);
        setWindowTitle(caption);
    }

protected:
    Services& m_services;
    Forms& m_forms;
};

} // namespace snapdesk
