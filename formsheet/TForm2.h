#pragma once

#include "Services.h"

#include "common/rosterquery/RecordQuery.h"
#include "platform/ui/MessageService.h"

#include <QDialog>

namespace formsheet {

class QueryCaller;

// The combined query dialog "组合查询": up to two conditions on roster
// fields chosen by caption, joined by and or or, run through the caller's
// record query. Created once at start after the main window, shown modally
// by the caller. User-interface thread only.
class TForm2 : public QDialog
{
    Q_OBJECT

public:
    TForm2(Services& services, QueryCaller& caller, QWidget* parent = nullptr);
    ~TForm2() override;

protected:
    Services& m_services;
    QueryCaller& m_caller;
};

} // namespace formsheet
