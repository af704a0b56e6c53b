#pragma once
// The signature extraction: starts one extraction worker for the image on
// the extraction page, shows what it read (a signature only when the
// read-back stands behind it; a reading that may be wrong as uncertain) and
// releases the page when the worker ends.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include "gui/workflows/workflow.h"

namespace tessivo::gui {

class ExtractPage;

class ExtractWorkflow : public QObject, public Workflow {
    Q_OBJECT
public:
    static const QString SUCCESS_PREFIX;  // "🎉 成功提取数字签名："
    static const QString FAILURE_TEXT;    // "未能识别有效数字签名"
    static const QString UNCERTAIN_PREFIX;  // "⚠️ 疑似签名："
    static const QString UNCERTAIN_NOTE;    // "（读取可信度低，可能有误读）"

    ExtractWorkflow(WorkflowHost& host, ExtractPage& page, QObject* parent = nullptr);

    QList<HeldWorker> held_workers() const override;
    QThread* worker() const { return worker_; }
    bool running() const;

public slots:
    void on_extract_clicked();
    // A new image was picked: the previous result goes.
    void on_extract_file_changed(const QStringList& paths);

private:
    void start_extraction();
    void on_extract_result(const QString& signature, bool success, bool uncertain);
    void on_extract_finished();

    WorkflowHost& host_;
    ExtractPage& page_;
    QPointer<QThread> worker_;
};

}  // namespace tessivo::gui
