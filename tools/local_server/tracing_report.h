#pragma once
// What the stand-in tracing service says about a task: the diagnosis report
// in its three shapes, the growing progress commentary and the one-line
// summary of the history list.
#include <nlohmann/json.hpp>
#include <string>

namespace tessivo::local_server {

// The shape of the report a finished task delivers.
enum class TracingReport {
    Complete,    // report_markdown and layers
    LayersOnly,  // layers alone; the application builds the text from them
    Empty,       // a blank report_markdown and empty layers: nothing to export
};

// The report object of a task (data.report of a query or a cached submit).
nlohmann::ordered_json tracing_report(const std::string& task_id, const std::string& file_name,
                                      TracingReport shape);

// The service's commentary after `polls` queries that found the task running;
// every text begins with the text of the query before it.
std::string progress_message(int polls);

// The summary column of the history for a task in this status.
std::string history_summary(const std::string& status, TracingReport shape);

}  // namespace tessivo::local_server
