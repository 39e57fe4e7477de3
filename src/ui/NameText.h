#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

// Device and manufacturer names, and the response lines and summary rows that
// carry them, are single-byte text as the data files hold them: each byte is
// the Latin-1 character of its number. Decoded as UTF-8, "M\xB5P-12" would lose
// its third letter.
inline QString NameText(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// What the person typed or chose, as the bytes the catalogue compares. A
// character Latin-1 cannot hold matches no name; it becomes "?".
inline std::string NameBytes(const QString& text) {
    return text.toLatin1().toStdString();
}
