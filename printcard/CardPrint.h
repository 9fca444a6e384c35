#pragma once

#include "CardPainter.h"

#include "platform/base/Result.h"

#include <QString>
#include <QStringList>

namespace printcard {

// How the program was asked to print: the sides (the one argument snapdesk
// passes, "1", "2" or "3"; none means the front) and, with "--pdf <file>",
// a PDF file in place of the printer.
struct PrintOptions
{
    CardSides sides = CardSides::Front;
    QString pdfPath;
};

// Reads the command line (without the program itself).
platform::Result<PrintOptions> parseArguments(const QStringList& arguments);

// Prints one card: the template "Card.xcc" filled from the job file
// "picprintset.ini", both in `folder`. Without a PDF file in the options the
// setting "pdf" of section "output" in the folder's "printcard.ini" may name
// one (relative to the folder); otherwise the card goes to the default
// printer, one page a side, the page the card's size. A PDF file holds every
// card of the print job, in the order printed: the cards printed since the
// active template was last put in place, kept in the folder
// ".<pdf file name>.cards" beside the file.
platform::Status printCard(const QString& folder, PrintOptions options);

} // namespace printcard
