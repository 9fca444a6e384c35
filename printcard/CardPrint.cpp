#include "CardPrint.h"

#include "CardJob.h"

#include "platform/paths/Paths.h"
#include "platform/profile/Profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <cstdio>
#include <sys/stat.h>

namespace printcard {

using platform::makeError;

namespace {

// One card of a job: its data and the sides it prints.
struct PrintedCard
{
    CardJob job;
    CardSides sides = CardSides::Front;
};

// The cards a job keeps beside its PDF file; more are refused.
constexpr int MaxJobCards = 10000;

// The active template is put in place anew for each print job, so its file's
// identity tells one job from the next.
QString templateIdentity(const QString& path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return QStringLiteral("%1:%2:%3.%4:%5.%6")
        .arg(info.st_ino)
        .arg(info.st_size)
        .arg(info.st_mtim.tv_sec)
        .arg(info.st_mtim.tv_nsec)
        .arg(info.st_ctim.tv_sec)
        .arg(info.st_ctim.tv_nsec);
}

// Adds this card to the cards of its job, kept in a folder beside the PDF
// file (the job file, its photo and its sides), and gives every card of the
// job in order. A card of another job first empties the folder.
platform::Result<std::vector<PrintedCard>>
collectJobCards(const QString& folder, const QString& pdfPath, const CardJob& job, CardSides sides)
{
    const QFileInfo pdf(pdfPath);
    if (!pdf.absoluteDir().exists())
        return makeError(QStringLiteral("cannot write %1: no such folder").arg(pdfPath));
    const QDir store(pdf.absolutePath() + u"/."_qs + pdf.fileName() + u".cards"_qs);
    const QString identity = templateIdentity(platform::paths::join(folder, u"Card.xcc"));
    const QString identityFile = store.filePath(QStringLiteral("job"));
    QFile stored(identityFile);
    const bool sameJob = stored.open(QIODevice::ReadOnly) && QString::fromUtf8(stored.readAll()) == identity;
    stored.close();
    if (!sameJob) {
        if (store.exists() && !QDir(store).removeRecursively())
            return makeError(QStringLiteral("cannot empty %1").arg(store.path()));
        if (!QDir().mkpath(store.path()) || !stored.open(QIODevice::WriteOnly) ||
            stored.write(identity.toUtf8()) != identity.toUtf8().size() || !stored.flush())
            return makeError(QStringLiteral("cannot keep the cards of the job in %1").arg(store.path()));
        stored.close();
    }

    const QStringList kept = store.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name);
    if (kept.size() >= MaxJobCards)
        return makeError(QStringLiteral("%1 holds %2 cards already").arg(store.path()).arg(kept.size()));
    const QString number = QStringLiteral("%1-%2").arg(kept.size() + 1, 5, 10, QLatin1Char('0')).arg(int(sides));
    if (!QFile::copy(platform::paths::join(folder, u"picprintset.ini"), store.filePath(number + u".ini"_qs)))
        return makeError(QStringLiteral("cannot keep the card's job file in %1").arg(store.path()));
    // A photo that cannot be read prints no photo, now as later.
    QFile::copy(job.photoPath, store.filePath(number + u".jpg"_qs));

    std::vector<PrintedCard> cards;
    for (const QString& name : store.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name)) {
        auto card = CardJob::load(store.filePath(name));
        if (!card)
            return card.error();
        const QString base = name.chopped(4);
        card->photoPath = store.filePath(base + u".jpg"_qs);
        const int side = base.section(QLatin1Char('-'), 1).toInt();
        cards.push_back({std::move(*card), side >= 1 && side <= 3 ? static_cast<CardSides>(side) : CardSides::Front});
    }
    return cards;
}

} // namespace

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

    // A PDF file holds every card of the job, a page a side: each card
    // written anew from the cards kept so far.
    std::vector<PrintedCard> cards;
    QString target = options.pdfPath;
    if (!options.pdfPath.isEmpty()) {
        auto kept = collectJobCards(folder, options.pdfPath, *job, options.sides);
        if (!kept)
            return kept.error();
        cards = std::move(*kept);
        target = options.pdfPath + u".part"_qs;
    } else {
        cards.push_back({std::move(*job), options.sides});
    }

    QPrinter printer(QPrinter::HighResolution);
    if (!target.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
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
    bool firstPage = true;
    const auto page = [&](const std::vector<CardItem>& side, const CardJob& data) {
        if (!firstPage)
            printer.newPage();
        firstPage = false;
        drawSide(painter, side, &data, dotsPerMm);
    };
    for (const PrintedCard& printed : cards) {
        if (printed.sides != CardSides::Back)
            page(card->front, printed.job);
        if (printed.sides != CardSides::Front)
            page(card->back, printed.job);
    }
    const bool printed = painter.end();
    if (target != options.pdfPath) {
        // The PDF file is replaced in one piece, or not at all.
        if (printed &&
            std::rename(QFile::encodeName(target).constData(), QFile::encodeName(options.pdfPath).constData()) == 0)
            return platform::success();
        QFile::remove(target);
        return makeError(QStringLiteral("cannot write %1").arg(options.pdfPath));
    }
    if (!printed)
        return makeError(QStringLiteral("printing the card failed"));
    return platform::success();
}

} // namespace printcard
