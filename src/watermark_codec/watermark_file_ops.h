#pragma once
// Marking an image file with a payload and reading a signature back from an
// image file. The read-back is calibrated by size: the mark decodes only at
// the pixel size it was made at, so the image is scaled to each candidate size
// (a size the caller knows, the size recorded for the file's fingerprint, its
// own size, then every size recorded in the evidence store) and read there.
// A reading that may be wrong is told apart from a signature found.
#include "watermark_codec/image_files.h"
#include "watermark_codec/signature_reading.h"
#include "watermark_codec/watermark_settings.h"

#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <opencv2/core.hpp>
#include <vector>

namespace tessivo::watermark_codec {

struct EmbedResult {
    QString payload;  // the normalised payload that was embedded
    int width = 0;    // size of the source image, which the marked copy keeps
    int height = 0;
};

// Marks the image file src with normalize_wm_payload(payload_source) and
// writes the marked image to dest (format by dest's suffix). Every error of
// reading, marking (CapacityError for an image too small for the payload) and
// writing reaches the caller; nothing is written on an error before the write.
EmbedResult embed_watermark_in_file(const QString& src, const QString& dest, const QString& payload_source);

// A marked image in memory, encoded as embed_watermark_in_file writes it.
struct EncodedMarkedImage {
    EmbedResult mark;
    EncodedBytes encoded;  // empty when the encoder refused the image
};

// Marks the image file src as embed_watermark_in_file does, with the engine
// processing mode of choice ("common": all on the calling thread, or
// "multithreading"), and encodes the marked image for a file named like
// output_name (its suffix picks the format); write_encoded_image puts it in
// place. The errors of reading and marking reach the caller.
EncodedMarkedImage encode_marked_image(const QString& src, const QString& output_name,
                                       const QString& payload_source, const std::string& engine_mode);
// The same with the given seeds instead of those of the settings, so that a
// batch loads them once and marks every image with the same ones.
EncodedMarkedImage encode_marked_image(const QString& src, const QString& output_name,
                                       const QString& payload_source, const std::string& engine_mode,
                                       const WatermarkSeeds& seeds);

// What the calibrated read-back made of an image file.
struct SignatureReadback {
    enum class Outcome {
        Found,      // a signature the reading stands behind
        Uncertain,  // a mark was read, but the reading may be wrong
        None,       // no mark at any candidate size
    };
    Outcome outcome = Outcome::None;
    // Found: the signature; Uncertain: the likeliest reading; None: empty.
    QString signature;
    double misread_risk = 1.0;
    friend bool operator==(const SignatureReadback&, const SignatureReadback&) = default;
};

// The calibrated read-back over the candidate sizes in order: the first
// sure reading is found; otherwise the least likely misread of the readings
// that come from a mark is uncertain; otherwise none. file_hash, when not
// empty, is the SHA-256 of the file. Throws the reading errors of imread_bgr
// and the evidence store's errors.
SignatureReadback read_back_signature(const QString& file_path, std::optional<ImageSize> reference_size = std::nullopt,
                                      const QString& file_hash = QString());
// The signature read_back_signature finds; empty text for an uncertain
// reading or none.
QString extract_watermark_from_image(const QString& file_path,
                                     std::optional<ImageSize> reference_size = std::nullopt,
                                     const QString& file_hash = QString());
// A second name of extract_watermark_from_image.
QString extract_blind_watermark_from_image(const QString& file_path,
                                           std::optional<ImageSize> reference_size = std::nullopt,
                                           const QString& file_hash = QString());

namespace detail {

// embed_watermark_in_file with the engine processing mode of choice.
EmbedResult embed_watermark_in_file(const QString& src, const QString& dest, const QString& payload_source,
                                    const std::string& engine_mode);

// One candidate of the read-back: no size means the decoded image as it is.
struct ExtractionStrategy {
    QString name;  // "reference", "database", "native" or "history_guess"
    std::optional<ImageSize> size;
    friend bool operator==(const ExtractionStrategy&, const ExtractionStrategy&) = default;
};

// The ordered candidate list; a size already listed is not listed again.
// Reads the evidence store (one lookup when file_hash is not empty, one
// listing) and lets its errors through.
std::vector<ExtractionStrategy> build_extraction_strategies(std::optional<ImageSize> reference_size,
                                                            const QString& file_hash);

// One extraction attempt on an array: the reading of the 80 bits, with the
// engine's block work on `threads` threads (the same reading on any). An
// array that nothing else holds is freed once the engine has laid it out.
SignatureReading read_from_bgr(cv::Mat embed_img, const WatermarkSeeds& seeds, int threads = 1);
SignatureReading read_from_bgr(cv::Mat embed_img);

// An attempt takes the image to read over: a scaled copy is the attempt's alone.
using ExtractionAttempt = std::function<SignatureReading(cv::Mat)>;

// The attempts over the strategies, one after another: scale img to the
// strategy's size (an error there ends the call), attempt (an error there
// skips the strategy), stop at a sure reading, else keep the least likely
// misread among the uncertain ones.
SignatureReadback run_attempts_in_order(const cv::Mat& img, const std::vector<ExtractionStrategy>& strategies,
                                        const ExtractionAttempt& attempt);
// Memory a read-back attempt holds at its peak besides img: the scaled copy
// when it scales (until the engine has laid it out), and the engine's bands
// and block results. Each engine thread adds its row strips
// (watermark_engine::strip_work_bytes).
inline constexpr double ENGINE_READ_BYTES_PER_PIXEL = 3.5;
// The memory all read-back attempts in flight may hold together, strips
// included. The process's allocator hands large arrays back when they are
// freed (platform::configure_memory_allocator); kept by thread arenas
// instead, a 12 MP photograph against 12 MP sizes held about 530 MiB.
inline constexpr std::size_t ATTEMPTS_MEMORY_BUDGET = std::size_t(400) << 20;
std::size_t attempt_memory_bytes(const cv::Mat& img, const ExtractionStrategy& strategy);
// How many attempts of the largest size fit into the budget, together with
// the strips of the engine threads that keep `threads` processors busy (at
// least one, at most one per strategy).
std::size_t attempts_side_by_side(const cv::Mat& img, const std::vector<ExtractionStrategy>& strategies,
                                  int threads, std::size_t memory_budget = ATTEMPTS_MEMORY_BUDGET);
// Engine threads for each attempt, so that the attempts that fit side by
// side keep `threads` processors busy.
int engine_threads_per_attempt(const cv::Mat& img, const std::vector<ExtractionStrategy>& strategies, int threads,
                               std::size_t memory_budget = ATTEMPTS_MEMORY_BUDGET);

// The same result, with the attempts spread over up to `threads` threads
// (0: one per processor available to the process) and no more than
// attempts_side_by_side (at least one), so the attempts in flight fit into
// memory_budget by attempt_memory_bytes. Attempts beyond an index that
// already decides the result are not started.
SignatureReadback run_attempts_in_parallel(const cv::Mat& img, const std::vector<ExtractionStrategy>& strategies,
                                           const ExtractionAttempt& attempt, unsigned threads = 0,
                                           std::size_t memory_budget = ATTEMPTS_MEMORY_BUDGET);

}  // namespace detail

}  // namespace tessivo::watermark_codec
