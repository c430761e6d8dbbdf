#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vl {

// The work area as the mint and the send edit it: a list of lines. Its text is the lines joined
// by line breaks; an empty text has no lines, and a text that ends with a line break ends with
// an empty line.
QStringList workAreaLines(const QString& text);
QString workAreaText(const QStringList& lines);

// Adds a text as new lines after the last one, as a memo adds a string: each line of the text
// (CR LF or LF), a line break at its very end ending the last one; an empty text adds one empty
// line.
void addLines(QStringList& lines, const QString& text);

// The lines of a text file: UTF-8 where valid, else Latin-1; CR LF or LF, the last line end
// closing the last line.
QStringList fileLines(const QByteArray& contents);
// Each line followed by CR LF.
QByteArray fileBytes(const QStringList& lines);

// The first line, from `from` on, that contains the text; -1 when none does.
qsizetype firstLineContaining(const QStringList& lines, QStringView text, qsizetype from = 0);

} // namespace vl
