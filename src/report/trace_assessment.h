#pragma once
// The watermark trace assessment behind the rights report: the signatures
// read from an original and a suspect copy, how alike they are, and the
// case with its fixed verdict and complaint texts.
#include <QMetaType>
#include <QString>
#include <functional>

namespace tessivo::report {

// Called with a whole percentage and a status text, in the exporting thread.
using ProgressCallback = std::function<void(int, const QString&)>;

// Calls callback, when there is one, with percent and text.
void report_progress(const ProgressCallback& callback, int percent, const QString& text);

struct TraceAssessment {
    // The signatures read back (payload form), empty where a side has none.
    QString ext_original;
    QString ext_suspect;
    // Of the two signatures; 0 when either side has none.
    double similarity = 0.0;
    QString case_id;  // "A", "B" or "C"
    QString fingerprint_verdict;
    QString appeal_text;
    QString conclusion_headline;
    QString conclusion_detail;
};

struct TraceAssessmentInputs {
    QString original_path;
    QString suspect_path;
    QString original_sha;
    QString suspect_sha;
    ProgressCallback progress_callback = {};
};

// Ratcliff/Obershelp similarity, 2M / (|a| + |b|) over code points, case
// sensitive; two empty texts give 0.0.
double gestalt_ratio(const QString& a, const QString& b);

// The record for the raw readings and fingerprints given: equal
// fingerprints are case A; two equal signatures case B; anything else C.
TraceAssessment assess_readings(const QString& ext_original, const QString& ext_suspect,
                                const QString& original_sha, const QString& suspect_sha);

// Reads both signatures (progress 10, 40, 70) and assesses them. Errors of
// reading the images reach the caller: a missing or unreadable original
// before any progress, a missing or unreadable suspect copy after 40.
TraceAssessment run_trace_assessment(const TraceAssessmentInputs& inputs);

}  // namespace tessivo::report

Q_DECLARE_METATYPE(tessivo::report::TraceAssessment)
