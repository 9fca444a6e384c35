/*
 * Loads a report template, writes three counts and a set of rows into it and opens its preview,
 * replacing the held report only once the new template has loaded.
 */
#include "TForm4.h"

#include "platform/paths/Paths.h"
#include "platform/report/Report.h"
#include "platform/report/ReportPreview.h"

namespace snapdesk {

using platform::report::Report;
using platform::report::ReportObject;
using platform::report::ReportTemplate;

TForm4::TForm4(Services& services, Forms& forms)
    : TForm(services, forms, u"Form4"_qs, QString())
{}

TForm4::~TForm4() = default;

QStringList TForm4::fields()
{
    return {u"fld0"_qs, u"fld1"_qs, u"fld2"_qs, u"fld3"_qs, u"fld4"_qs};
}

platform::Status TForm4::Preview(int total, int shot, int missing, std::vector<QStringList> rows)
{
    auto layout = ReportTemplate::load(platform::paths::inProgramDir(u"FastReport/PhotoStatistic.xml"));
    if (!layout)
        return layout.error();
    // Held in the member, so the report outlives this call and stays reachable through
    // QuickRep1().
    m_report = std::make_unique<Report>(std::move(*layout));
    const std::pair<const char16_t*, int> counts[] = {
        {u"lblCount", total}, {u"lblCount1", shot}, {u"lblCount2", missing}};
    for (const auto& [name, value] : counts) {
        // A text that the template lacks is passed over, so a template may leave out a count
        // without failing the preview.
        if (ReportObject* text = m_report->find(QString::fromUtf16(name), ReportObject::Kind::Text))
            text->text = QString::number(value);
    }
    m_report->setData(fields(), std::move(rows));
    platform::report::showPreview(*m_report, m_services.dialogs, this);
    return platform::success();
}

} // namespace snapdesk
