#pragma once
// The page background of both reports: a certificate frame around a white
// field that holds the text, compiled into the program.
#include <QImage>

namespace tessivo::report {

// Decodes the artwork (941 x 1672, opaque). Each export decodes it once and
// paints the same image on every page. Throws RuntimeError if it cannot.
QImage load_report_background();

}  // namespace tessivo::report
