/*
 * Asks for the task history, checks the reply's code and passes on a filtered copy of its items.
 */
#include "gui/workers/trace_history_load_worker.h"

#include <exception>

#include "gui/workers/trace_reply.h"

namespace tessivo::gui {

QuarvoHistoryLoadWorker::QuarvoHistoryLoadWorker(const api_client::PayApiClient& api_client,
                                                 QObject* parent)
    : QThread(parent), api_client_(api_client)
{
}

void QuarvoHistoryLoadWorker::run()
{
    try {
        const utils::Json reply = api_client_.fetch_quarvo_task_history(
            HISTORY_LIMIT, [this] { return isInterruptionRequested(); });
        // A reply without a readable code ends here too, since an empty optional is unequal to
        // 200.
        if (trace_reply::code_of(reply) != 200) {
            emit error(trace_reply::text_of_fields(reply, {"msg", "message"},
                                                   QStringLiteral("加载失败")));
            return;
        }
        const utils::Json data = trace_reply::data_of(reply);
        // Entries past the limit asked for are not passed on.
        const utils::Json& items = utils::json_member(data, "items");
        // Starts as an empty array, so a 200 reply without an items array ends in loaded with an
        // empty list, not in error.
        utils::Json kept = utils::Json::array();
        if (items.is_array())
            for (const utils::Json& item : items) {
                // Counts the entries kept, not those seen: of 12 items with 2 non-objects among
                // them, the 10 objects are all passed on.
                if (kept.size() >= std::size_t(HISTORY_LIMIT))
                    break;
                if (item.is_object())
                    kept.push_back(item);
            }
        emit loaded(kept);
    } catch (const std::exception& failure) {
        emit error(QString::fromUtf8(failure.what()));
    } catch (...) {
        emit error(QStringLiteral("加载失败"));
    }
}

}  // namespace tessivo::gui
