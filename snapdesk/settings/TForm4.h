#pragma once

#include "snapdesk/core/TForm.h"

#include "platform/base/Result.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace platform::report {
class Report;
}

namespace snapdesk {

// The photo statistics report: the template "FastReport/PhotoStatistic.xml"
// of the program folder, the three counts in its texts lblCount (records),
// lblCount1 (photographed) and lblCount2 (not yet photographed), and one
// detail row per person not yet photographed. The form itself is never
// shown; it owns the report and opens its print preview. Created once at
// start-up; user-interface thread only.
class TForm4 : public TForm
{
    Q_OBJECT

public:
    TForm4(Services& services, Forms& forms);
    ~TForm4() override;

    // The field names of the rows handed to Preview, in their order.
    static QStringList fields();

    // Loads the template afresh, sets the counts and rows and opens the
    // maximised print preview, from which the operator prints. A template
    // that cannot be read is returned and nothing is shown.
    platform::Status Preview(int total, int shot, int missing, std::vector<QStringList> rows);

    // The report of the last Preview, or null.
    platform::report::Report* QuickRep1() const { return m_report.get(); }

private:
    std::unique_ptr<platform::report::Report> m_report;
};

} // namespace snapdesk
