#include "CardPrint.h"

#include "CardJob.h"

#include "platform/paths/Paths.h"
#include "platform/profile/Profile.h"

#include <QDir>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

namespace printcard {

using platform::makeError;

platform::Result<PrintOptions> parseArguments(const QStringList& arguments)
{
    PrintOptions options;
    bool sideGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString argument = arguments[i].trimmed();
        if (argument == u"--pdf") {
            if (i + 1 == arguments.size() || arguments[i + 1].isEmpty())
                return makeError(QStringLiteral("--pdf needs a file"));
            options.pdfPath = arguments[++i];
        } else if (!sideGiven && (argument == u"1" || argument == u"2" || argument == u"3")) {
            options.sides = static_cast<CardSides>(argument.toInt());
            sideGiven = true;
        } else {
            return makeError(
                QStringLiteral("unexpected argument \"%1\" (usage: printcard [1|2|3] [--pdf file])").arg(arguments[i]));
        }
    }
    return options;
}

platform::Status printCard(const QString& folder, PrintOptions options)
{
    auto card = CardTemplate::load(platform::paths::join(folder, u"Card.xcc"));
    if (!card)
        return card.error();
    auto job = CardJob::load(platform::paths::join(folder, u"picprintset.ini"));
    if (!job)
        return job.error();

    if (options.pdfPath.isEmpty()) {
        const auto pdf =
            platform::profile::findString(platform::paths::join(folder, u"printcard.ini"), u"output", u"pdf");
        if (pdf && !pdf->isEmpty())
            options.pdfPath = QDir(folder).absoluteFilePath(platform::paths::fromWindows(*pdf));
    }

    QPrinter printer(QPrinter::HighResolution);
    if (!options.pdfPath.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(options.pdfPath);
    } else if (!printer.isValid()) {
        return makeError(QStringLiteral("no printer to print the card on"));
    }
    printer.setDocName(QStringLiteral("card"));
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QSizeF(card->width, card->height), QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setPageOrientation(QPageLayout::Portrait);

    QPainter painter;
    if (!painter.begin(&printer))
        return makeError(options.pdfPath.isEmpty() ? QStringLiteral("the printer refused the card")
                                                   : QStringLiteral("cannot write %1").arg(options.pdfPath));
    const double dotsPerMm = printer.resolution() / 25.4;
    const bool front = options.sides != CardSides::Back;
    const bool back = options.sides != CardSides::Front;
    if (front)
        drawSide(painter, card->front, &*job, dotsPerMm);
    if (front && back)
        printer.newPage();
    if (back)
        drawSide(painter, card->back, &*job, dotsPerMm);
    if (!painter.end())
        return makeError(QStringLiteral("printing the card failed"));
    return platform::success();
}

} // namespace printcard
