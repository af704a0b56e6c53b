#pragma once
// The evidence store as the start-up opens it: a database that another
// process (most likely a second Tessivo) keeps locked, or one that cannot be
// created or written (a full disk, a read-only folder), is explained to the
// user in a message box before the start-up ends.
#include <QString>

class QWidget;

namespace tessivo::gui {

inline const QString DATABASE_LOCKED_TITLE = QStringLiteral("无法打开存证数据库");

// The box text for the locked database at path.
QString database_locked_text(const QString& path);
// The box text for a database at path that cannot be opened, with why.
QString database_unusable_text(const QString& path, const QString& reason);

// Runs evidence::init_evidence_db(). When it fails, the box (through the
// Prompter) names the file and the cause first, and an empty database file
// that the attempt itself left is removed; the failure is then raised again
// unchanged, so that the start-up ends with status 1. The splash screen,
// when given, is hidden before the box so as not to cover it.
void open_evidence_store(QWidget* splash = nullptr);

}  // namespace tessivo::gui
