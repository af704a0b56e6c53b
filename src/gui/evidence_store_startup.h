#pragma once
// The evidence store as the start-up opens it: a database that another
// process (most likely a second Tessivo) keeps locked is explained to the
// user in a message box before the start-up ends.
#include <QString>

class QWidget;

namespace tessivo::gui {

inline const QString DATABASE_LOCKED_TITLE = QStringLiteral("无法打开存证数据库");

// The box text for the locked database at path.
QString database_locked_text(const QString& path);

// Runs evidence::init_evidence_db(). When the database stays locked, the
// box (through the Prompter) names the file first; every failure is then
// raised again unchanged, so that the start-up ends with status 1. The
// splash screen, when given, is hidden before the box so as not to cover it.
void open_evidence_store(QWidget* splash = nullptr);

}  // namespace tessivo::gui
