#pragma once

#include <QByteArrayView>
#include <QString>

namespace platform::sheetio {

// A small pull scanner for the XML parts of a workbook, several times faster
// than a general XML reader on the large sheet and string parts. It knows
// elements, attributes, text, the five named entities and numeric character
// references, CDATA, comments and processing instructions; names lose their
// namespace prefix ("x:c" is "c"). It does not check that end tags match.
// A reference that names no XML character makes the document an error.
class XmlScanner
{
public:
    enum class Token
    {
        StartElement, // also for an empty element; selfClosing() tells
        EndElement,
        Text,
        End,
        Error,
    };

    explicit XmlScanner(QByteArrayView utf8)
        : m_data(utf8)
    {}

    Token next();

    QByteArrayView name() const { return m_name; }
    bool selfClosing() const { return m_selfClosing; }
    // The decoded value of an attribute of the current start element; empty when absent.
    QString attribute(QByteArrayView localName, bool* present = nullptr) const;
    // The decoded text of a Text token.
    QString text() const;
    // All text up to the end of the current element, its children's included
    // (call it on a start element; afterwards the scanner stands on that end).
    QString elementText();
    // Skips the current element with everything inside it.
    bool skipElement();

    const QString& errorString() const { return m_error; }

private:
    Token fail(const char* what);
    // Reads to the end of the current element, adding its text to `text` when given.
    bool walkToEnd(QString* text);
    // Decodes references; a reference that names no character (an unknown
    // entity, "&#0;", a lone '&') is kept as '&' or dropped, and recorded as
    // the document's error, so the next token is an Error: a damaged value is
    // never taken silently.
    QString decode(QByteArrayView raw) const;
    void badReference(QByteArrayView reference) const;

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    QByteArrayView m_name;
    QByteArrayView m_attributes;
    QByteArrayView m_text;
    bool m_textIsCdata = false;
    bool m_selfClosing = false;
    mutable QString m_error;
};

} // namespace platform::sheetio
