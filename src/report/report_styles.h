#pragma once
// The paragraph styles of both reports. Every style uses the one report
// font; bold text is drawn in the same face, so it looks like the rest.
#include <QColor>
#include <QMap>
#include <QString>

namespace tessivo::report {

struct ParagraphStyle {
    QString name;
    double size_pt = 10;
    double leading_pt = 12;
    Qt::Alignment alignment = Qt::AlignLeft;
    QColor color = Qt::black;
    double space_before_pt = 0;
    double space_after_pt = 0;
    double left_indent_pt = 0;
};

using StyleSheet = QMap<QString, ParagraphStyle>;

// "title", "body", "cell", "cell_header", "caption" and "legal".
StyleSheet make_styles();

}  // namespace tessivo::report
