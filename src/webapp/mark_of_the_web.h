#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The mark Windows puts on files from the internet: a "Zone.Identifier" stream beside the
// file's data, read by the shell and SmartScreen, which then warn before a downloaded
// program runs. Files the web application downloads carry it like a browser's downloads.
namespace MarkOfTheWeb {

// The stream's text: the internet zone, the page that offered the file and the file's
// own address, both without credentials or fragment. An address that is not http or
// https is given as "about:internet".
QByteArray zoneIdentifier(const QUrl& referrer, const QUrl& source);

// Writes the stream for `path`. True where it was written; other systems have no such
// stream, and there it does nothing and answers false.
bool mark(const QString& path, const QUrl& referrer, const QUrl& source);

} // namespace MarkOfTheWeb
