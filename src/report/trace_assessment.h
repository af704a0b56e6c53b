#pragma once
// The watermark trace assessment behind the rights report: the signatures
// read from an original and a suspect copy, how alike they are, and the
// case with its fixed verdict and complaint texts.
#include <QMetaType>
#include <QString>
#include <functional>

#include "watermark_codec/watermark_file_ops.h"

namespace tessivo::report {

// Called with a whole percentage and a status text, in the exporting thread.
using ProgressCallback = std::function<void(int, const QString&)>;

// Calls callback, when there is one, with percent and text.
void report_progress(const ProgressCallback& callback, int percent, const QString& text);

struct TraceAssessment {
    // The signatures read back (payload form), empty where a side has none.
    QString ext_original;
    QString ext_suspect;
    // Readings that may be wrong, where a side has no signature: shown as
    // such and never compared as signatures.
    QString uncertain_original;
    QString uncertain_suspect;
    // Of the two signatures; 0 when either side has none.
    double similarity = 0.0;
    QString case_id;  // "A", "B" or "C"
    // False when the two images could not be compared (a case C that clears
    // no one), with the reason: the original carries no signature, or a
    // side's reading may be wrong.
    bool conclusive = true;
    QString inconclusive_reason;
    // The suspect copy's signature is one this installation embedded and
    // recorded when it marked a file.
    bool suspect_recorded_here = false;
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

struct TraceReadings {
    watermark_codec::SignatureReadback original;
    watermark_codec::SignatureReadback suspect;
    bool suspect_recorded_here = false;
};

// The record for the readings and fingerprints given: equal fingerprints are
// case A; two equal signatures found case B; anything else C, which is
// conclusive only when the original's signature was found and the suspect's
// was found or is missing.
TraceAssessment assess_readings(const TraceReadings& readings, const QString& original_sha,
                                const QString& suspect_sha);

// Reads both signatures (progress 10, 40, 70; two files of one fingerprint
// are read once) and assesses them. Errors of reading the images reach the
// caller: a missing or unreadable original before any progress, a missing or
// unreadable suspect copy after 40.
TraceAssessment run_trace_assessment(const TraceAssessmentInputs& inputs);

}  // namespace tessivo::report

Q_DECLARE_METATYPE(tessivo::report::TraceAssessment)
