#pragma once
// zord-oc-records --protocol DIR: a PDF protocol in DIR for every record read, named as its record file
// (oc-YYYYMMDD-HHMMSS.pdf; the second and later records of one file get -2, -3, ...), mode 0600, never
// in place of a file already there. A sessions table's row gives the protocol of the record it names,
// with what only the table holds (the focus losses, the program's version); a record that cannot be
// read gives it from the row alone.

#include "tools/RecordReader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// A file's bytes, or null when it is left out (told).
using ReadBytes = std::optional<QByteArray> (*)(const QString &path);
// A diagnostic on stderr: where, and what was wrong.
using Tell = void (*)(const QString &where, const QString &what);

// Writes the protocols of `files` into `folder` and prints each path written on standard output; the
// exit status: 0 every protocol written, 1 some file or protocol left out.
int writeProtocols(const QString &folder, const QStringList &files, DateOrder order, ReadBytes read,
                   Tell tell);
