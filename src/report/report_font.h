#pragma once
// The one font of the PDF reports: a TrueType face with Chinese glyphs,
// registered once per process under the report name "msyh".
#include <QString>

namespace tessivo::report {

// The name every report style uses for its font.
inline constexpr const char* FONT_NAME = "msyh";
// Settings key (config.json) that may name the font file to use.
inline constexpr const char* REPORT_FONT_FILE_SETTING = "report_font_file";
// Raised when no candidate font file exists.
inline constexpr const char* FONT_MISSING_MESSAGE =
    "未找到系统中文字体（msyh.ttc / simsun.ttc），无法生成 PDF 报告";

// Makes sure the report font is registered and returns FONT_NAME. The first
// call loads the best candidate of platform::report_font_candidates (the file
// named by REPORT_FONT_FILE_SETTING first), face 0 of a collection; later
// calls return at once and read no file. Throws NotFoundError with
// FONT_MISSING_MESSAGE when no candidate exists and RuntimeError when the
// chosen file cannot be loaded (it is not skipped). Needs the application
// object; call on the GUI thread before any report is built.
QString register_chinese_font();

// The family under which the toolkit knows the registered face, and its file;
// both empty until register_chinese_font has succeeded.
QString report_font_family();
QString report_font_file();

}  // namespace tessivo::report
