#include "watermark_codec/watermark_file_ops.h"

#include "evidence/evidence_queries.h"
#include "utils/errors.h"
#include "utils/text_helpers.h"
#include "watermark_codec/payload_codec.h"
#include "watermark_engine/watermark.h"
#include "watermark_engine/watermark_core.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <utility>

namespace tessivo::watermark_codec {

namespace {

// Engines for embedding spread their block work over threads: the result is
// identical to the sequential mode and a large photograph marks about twice
// as fast (bench_watermark_codec). Read-back attempts run side by side and
// spread their block work only over the processors that the memory budget
// leaves idle (engine_threads_per_attempt).
constexpr const char* EMBED_ENGINE_MODE = "multithreading";

}  // namespace

EmbedResult embed_watermark_in_file(const QString& src, const QString& dest, const QString& payload_source)
{
    return detail::embed_watermark_in_file(src, dest, payload_source, EMBED_ENGINE_MODE);
}

namespace {

// seeds null: those of the settings, loaded once the source is read, so a
// source that cannot be read is reported before unusable settings.
EncodedMarkedImage encode_with_seeds(const QString& src, const QString& output_name,
                                     const QString& payload_source, const std::string& engine_mode,
                                     const WatermarkSeeds* seeds)
{
    EncodedMarkedImage result;
    result.mark.payload = normalize_wm_payload(payload_source);
    const std::vector<int> bits = text_to_fixed_bit_array(result.mark.payload);
    cv::Mat marked;
    {
        // The engine and the decoded source go before the encoding: a batch
        // marks several images side by side, each within its memory share.
        cv::Mat img = imread_bgr(src);
        result.mark.width = img.cols;
        result.mark.height = img.rows;
        auto bwm = create_watermark(seeds ? *seeds : load_watermark_seeds(), engine_mode);
        apply_robust_embed_strength(*bwm);
        // Only the marked image is wanted: the engine keeps the block grids,
        // takes the rest from img again while it rebuilds and writes the
        // marked samples over img's own.
        bwm->engine_core.keep_unmarked_bands = false;
        bwm->read_img(img);
        bwm->read_wm(bits, "bit");
        // Rounded to 8 bits as the engine rebuilds it: the float image is
        // never held whole.
        marked = bwm->engine_core.embed_rounded();
    }
    result.encoded = encode_bgr(output_name, std::move(marked));
    return result;
}

}  // namespace

EncodedMarkedImage encode_marked_image(const QString& src, const QString& output_name,
                                       const QString& payload_source, const std::string& engine_mode)
{
    return encode_with_seeds(src, output_name, payload_source, engine_mode, nullptr);
}

EncodedMarkedImage encode_marked_image(const QString& src, const QString& output_name,
                                       const QString& payload_source, const std::string& engine_mode,
                                       const WatermarkSeeds& seeds)
{
    return encode_with_seeds(src, output_name, payload_source, engine_mode, &seeds);
}

namespace detail {

EmbedResult embed_watermark_in_file(const QString& src, const QString& dest, const QString& payload_source,
                                    const std::string& engine_mode)
{
    const EncodedMarkedImage marked = encode_marked_image(src, dest, payload_source, engine_mode);
    write_encoded_image(dest, marked.encoded);
    return marked.mark;
}

SignatureReading read_from_bgr(cv::Mat embed_img, const WatermarkSeeds& seeds, int threads)
{
    auto bwm = threads > 1 ? create_watermark(seeds, "multithreading", threads) : create_watermark(seeds);
    apply_robust_embed_strength(*bwm);
    // The engine's block estimates, with the image handed over to it; the
    // reading's own split gives the bits the facade's mode "bit" would.
    bwm->engine_core.wm_size = WM_PAYLOAD_BITS;
    const cv::Mat estimates = bwm->engine_core.extract_raw(std::move(embed_img));
    return read_signature(estimates, [&bwm](std::vector<double>& values) { bwm->extract_decrypt(values); });
}

SignatureReading read_from_bgr(cv::Mat embed_img)
{
    return read_from_bgr(std::move(embed_img), load_watermark_seeds());
}

std::vector<ExtractionStrategy> build_extraction_strategies(std::optional<ImageSize> reference_size,
                                                            const QString& file_hash)
{
    std::vector<ExtractionStrategy> strategies;
    std::vector<ImageSize> known_sizes;
    const auto add_strategy = [&](const char* name, std::optional<ImageSize> size) {
        if (size) {
            if (std::find(known_sizes.begin(), known_sizes.end(), *size) != known_sizes.end())
                return;
            known_sizes.push_back(*size);
        }
        strategies.push_back({QString::fromLatin1(name), size});
    };

    if (reference_size && reference_size->width > 0 && reference_size->height > 0)
        add_strategy("reference", *reference_size);

    if (!file_hash.isEmpty()) {
        const auto meta = evidence::get_watermark_meta(utils::strip_text(file_hash).toLower());
        if (meta && meta->image_width() > 0 && meta->image_height() > 0)
            add_strategy("database", ImageSize{meta->image_width(), meta->image_height()});
    }

    add_strategy("native", std::nullopt);

    for (const auto& [w, h] : evidence::list_distinct_evidence_image_dimensions())
        add_strategy("history_guess", ImageSize{w, h});
    return strategies;
}

namespace {

cv::Mat trial_image(const cv::Mat& img, const ExtractionStrategy& strategy)
{
    if (!strategy.size)
        return img;
    return resize_bgr_to_dimensions(img, strategy.size->width, strategy.size->height);
}

// What one strategy gave, in the order the loop looks at them.
struct AttemptOutcome {
    enum class Kind { Failed, Read, ResizeError } kind = Kind::Failed;
    SignatureReading reading;
    std::exception_ptr error;
};

AttemptOutcome run_one(const cv::Mat& img, const ExtractionStrategy& strategy,
                       const ExtractionAttempt& attempt)
{
    AttemptOutcome outcome;
    cv::Mat trial;
    try {
        trial = trial_image(img, strategy);
    } catch (...) {
        outcome.kind = AttemptOutcome::Kind::ResizeError;
        outcome.error = std::current_exception();
        return outcome;
    }
    try {
        outcome.reading = attempt(std::move(trial));
        outcome.kind = AttemptOutcome::Kind::Read;
    } catch (...) {
        outcome.kind = AttemptOutcome::Kind::Failed;
    }
    return outcome;
}

bool ends_the_search(const AttemptOutcome& outcome)
{
    return outcome.kind == AttemptOutcome::Kind::ResizeError ||
           (outcome.kind == AttemptOutcome::Kind::Read && is_sure(outcome.reading));
}

// Folds outcomes in strategy order into the result of the call.
class BestCandidate {
public:
    // True when this outcome decides the result (returned by result()).
    bool take(const AttemptOutcome& outcome)
    {
        switch (outcome.kind) {
        case AttemptOutcome::Kind::ResizeError:
            std::rethrow_exception(outcome.error);
        case AttemptOutcome::Kind::Failed:
            return false;
        case AttemptOutcome::Kind::Read:
            break;
        }
        const SignatureReading& reading = outcome.reading;
        if (is_sure(reading)) {
            result_ = {SignatureReadback::Outcome::Found, reading.signature, reading.misread_risk};
            return true;
        }
        // A weak reading lets the search go on; the least likely misread
        // (the earliest among equals) is kept.
        if (is_uncertain(reading) && (result_.outcome == SignatureReadback::Outcome::None ||
                                      reading.misread_risk < result_.misread_risk)) {
            QString shown = reading.signature;
            if (shown.isEmpty())
                shown = recognised_signature(reading.text).value_or(QString());
            result_ = {SignatureReadback::Outcome::Uncertain, shown, reading.misread_risk};
        }
        return false;
    }
    const SignatureReadback& result() const { return result_; }

private:
    SignatureReadback result_;
};

}  // namespace

SignatureReadback run_attempts_in_order(const cv::Mat& img, const std::vector<ExtractionStrategy>& strategies,
                                        const ExtractionAttempt& attempt)
{
    BestCandidate best;
    for (const ExtractionStrategy& strategy : strategies) {
        AttemptOutcome outcome = run_one(img, strategy, attempt);
        if (best.take(outcome))
            break;
    }
    return best.result();
}

std::size_t attempt_memory_bytes(const cv::Mat& img, const ExtractionStrategy& strategy)
{
    const bool sized = strategy.size && strategy.size->width > 0 && strategy.size->height > 0;
    const bool scaled = sized && !(strategy.size->width == img.cols && strategy.size->height == img.rows);
    const double pixels = sized ? double(strategy.size->width) * double(strategy.size->height) : double(img.total());
    const double per_pixel = ENGINE_READ_BYTES_PER_PIXEL + (scaled ? double(img.elemSize()) : 0.0);
    return static_cast<std::size_t>(pixels * per_pixel);
}

std::size_t attempts_side_by_side(const cv::Mat& img, const std::vector<ExtractionStrategy>& strategies,
                                  int threads, std::size_t memory_budget)
{
    std::size_t largest = 1;
    int widest = img.cols;
    for (const ExtractionStrategy& strategy : strategies) {
        largest = std::max(largest, attempt_memory_bytes(img, strategy));
        if (strategy.size && strategy.size->width > 0 && strategy.size->height > 0)
            widest = std::max(widest, strategy.size->width);
    }
    const std::size_t per_thread = watermark_engine::strip_work_bytes(widest);
    const auto processors = static_cast<std::size_t>(std::max(1, threads));
    const std::size_t most =
        std::clamp<std::size_t>(memory_budget / largest, 1, std::max<std::size_t>(1, strategies.size()));
    for (std::size_t n = most; n > 1; --n) {
        const std::size_t engine_threads = n * ((processors + n - 1) / n);
        if (n * largest + engine_threads * per_thread <= memory_budget)
            return n;
    }
    return 1;
}

int engine_threads_per_attempt(const cv::Mat& img, const std::vector<ExtractionStrategy>& strategies, int threads,
                               std::size_t memory_budget)
{
    const std::size_t side_by_side = attempts_side_by_side(img, strategies, threads, memory_budget);
    const auto processors = static_cast<std::size_t>(std::max(1, threads));
    return static_cast<int>((processors + side_by_side - 1) / side_by_side);
}

SignatureReadback run_attempts_in_parallel(const cv::Mat& img, const std::vector<ExtractionStrategy>& strategies,
                                           const ExtractionAttempt& attempt, unsigned threads,
                                           std::size_t memory_budget)
{
    const std::size_t count = strategies.size();
    if (threads == 0)
        threads = static_cast<unsigned>(std::max(1, QThread::idealThreadCount()));
    // No more workers than attempts of the largest size fit side by side:
    // the allocator keeps some freed memory per thread, so every idle
    // worker that once ran an attempt would add to the peak.
    threads = static_cast<unsigned>(std::min({static_cast<std::size_t>(threads), count,
                                              attempts_side_by_side(img, strategies, int(threads), memory_budget)}));
    if (threads <= 1)
        return run_attempts_in_order(img, strategies, attempt);

    // With no more workers than attempts of the largest size fit into the
    // budget, the attempts in flight always fit together.
    std::vector<AttemptOutcome> outcomes(count);
    std::atomic<std::size_t> next = 0;
    // The smallest index known to decide the result; indices are handed out
    // in increasing order, so everything up to it is run.
    std::atomic<std::size_t> decided_at = count;

    const auto work = [&] {
        for (;;) {
            const std::size_t k = next.fetch_add(1);
            if (k >= count || k > decided_at.load())
                return;
            outcomes[k] = run_one(img, strategies[k], attempt);
            if (ends_the_search(outcomes[k])) {
                std::size_t seen = decided_at.load();
                while (k < seen && !decided_at.compare_exchange_weak(seen, k)) {
                }
            }
        }
    };
    std::vector<std::jthread> pool;
    pool.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    pool.clear();  // joins

    BestCandidate best;
    const std::size_t last = std::min(decided_at.load(), count - 1);
    for (std::size_t k = 0; k <= last; ++k) {
        if (best.take(outcomes[k]))
            break;
    }
    return best.result();
}

}  // namespace detail

SignatureReadback read_back_signature(const QString& file_path, std::optional<ImageSize> reference_size,
                                      const QString& file_hash)
{
    if (file_path.isEmpty() || !QFileInfo(file_path).isFile())
        throw NotFoundError((QString::fromUtf8("找不到图片文件: ") + detail::display_path(file_path)).toStdString());
    const cv::Mat img = load_bgr_image(file_path);
    const std::vector<detail::ExtractionStrategy> strategies =
        detail::build_extraction_strategies(reference_size, file_hash);
    const WatermarkSeeds seeds = load_watermark_seeds();
    const int threads = std::max(1, QThread::idealThreadCount());
    const int engine_threads = detail::engine_threads_per_attempt(img, strategies, threads);
    return detail::run_attempts_in_parallel(
        img, strategies,
        [&seeds, engine_threads](cv::Mat trial) {
            return detail::read_from_bgr(std::move(trial), seeds, engine_threads);
        },
        static_cast<unsigned>(threads));
}

QString extract_watermark_from_image(const QString& file_path, std::optional<ImageSize> reference_size,
                                     const QString& file_hash)
{
    const SignatureReadback readback = read_back_signature(file_path, reference_size, file_hash);
    return readback.outcome == SignatureReadback::Outcome::Found ? readback.signature : QString();
}

QString extract_blind_watermark_from_image(const QString& file_path, std::optional<ImageSize> reference_size,
                                           const QString& file_hash)
{
    return extract_watermark_from_image(file_path, reference_size, file_hash);
}

}  // namespace tessivo::watermark_codec
