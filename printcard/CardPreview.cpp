// Build tool: draws one side of a card template as the preview picture the
// card-print dialog shows ("1.bmp" the front of "Card1.xcc", "12.bmp" its back).
// Usage: printcard_preview <template> front|back <picture>

#include "printcard/CardPainter.h"
#include "printcard/CardTemplate.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4 || (arguments[2] != u"front" && arguments[2] != u"back")) {
        std::fprintf(stderr, "usage: printcard_preview <template> front|back <picture>\n");
        return 2;
    }
    const auto card = printcard::CardTemplate::load(arguments[1]);
    if (!card) {
        std::fprintf(stderr, "printcard_preview: %s\n", qUtf8Printable(card.error().message));
        return 1;
    }
    constexpr double DotsPerMm = 4;
    QImage picture(qRound(card->width * DotsPerMm), qRound(card->height * DotsPerMm), QImage::Format_RGB888);
    picture.setDotsPerMeterX(qRound(DotsPerMm * 1000));
    picture.setDotsPerMeterY(qRound(DotsPerMm * 1000));
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        printcard::drawSide(painter, arguments[2] == u"front" ? card->front : card->back, nullptr, DotsPerMm);
    }
    if (!picture.save(arguments[3], "BMP")) {
        std::fprintf(stderr, "printcard_preview: cannot write %s\n", qUtf8Printable(arguments[3]));
        return 1;
    }
    return 0;
}
