/*
 * Stores the services and the caller by reference, so both must outlive the dialog, and names it.
 */
#include "TForm2.h"

#include "QueryCaller.h"

namespace formsheet {

TForm2::TForm2(Services& services, QueryCaller& caller, QWidget* parent)
    : QDialog(parent)
    , m_services(services)
    , m_caller(caller)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(u"组合查询"_qs);
}

TForm2::~TForm2() = default;

} // namespace formsheet
