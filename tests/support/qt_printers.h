#pragma once
// Readable GoogleTest output for Qt values: a QString (and so every element
// of a QStringList) prints as its UTF-8 text in quotes, QColor by its name.
#include <QColor>
#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QColor& colour, std::ostream* os)
{
    *os << colour.name(QColor::HexArgb).toStdString();
}
