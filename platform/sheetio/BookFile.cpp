/*
 * Joins the workbook reader and writer to the disk: loading puts the path in front of a parse
 * error, and saving builds all the bytes first, so a refused book never reaches the file.
 */
#include "BookFile.h"

#include "BiffReader.h"
#include "BiffWriter.h"

#include "platform/textfile/TextFile.h"

namespace platform::sheetio {

Result<Book> loadXlsBook(const QString& path)
{
    auto bytes = textfile::readBytes(path);
    if (!bytes)
        return bytes.error();
    auto book = readXlsBook(std::move(bytes.value()));
    if (!book)
        return makeError(QStringLiteral("%1: %2").arg(path, book.error().message));
    return book;
}

Status saveXlsBook(const Book& book, const QString& path)
{
    auto bytes = writeXlsBook(book);
    if (!bytes)
        return bytes.error();
    return textfile::replaceFile(path, bytes.value());
}

} // namespace platform::sheetio
