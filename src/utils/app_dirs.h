#pragma once
// Where the application's files are: the writable application directory
// (config.json, evidence.db), the read-only bundle directory of an installed
// build, and resource lookup by relative name. Every call looks again, except
// that the per-user data folder is created once per process. Safe on any
// thread.
//
// On Linux an installed build (CMake option TESSIVO_PACKAGED) keeps its data
// files in <prefix>/share/tessivo; a development build finds them in the
// source tree's resources folder, which is also its application directory.
// TESSIVO_APP_DIR, when set and not empty, names the application directory
// in every kind of run.
#include <QString>
#include <optional>
#include <vector>

namespace tessivo::utils {

// True for an installed build, false for a development build.
bool is_bundled_app();
// Absolute path (links resolved) of the application directory: TESSIVO_APP_DIR
// when set; in an installed build the executable's folder when it is writable,
// otherwise the per-user data folder; in a development build the module root.
QString get_app_dir();
// The bundle directory of an installed build, or none in a development build.
std::optional<QString> get_bundle_dir();
// Absolute path of the first existing resource for relative_path, or a
// fallback path that need not exist. An absolute relative_path is returned
// resolved without any search.
QString get_resource_path(const QString& relative_path);

namespace detail {

// What the build fixes about the layout, replaceable by tests. A field left
// empty keeps the built-in value.
struct AppLayout {
    std::optional<bool> packaged = std::nullopt;
    std::optional<QString> installed_data_dir = std::nullopt;  // bundle folder of an installed build
    std::optional<QString> development_root = std::nullopt;    // data folder of a development build
    std::optional<QString> executable_dir = std::nullopt;
};

// Replaces the built-in layout until reset_app_layout() (tests only).
void set_app_layout(const AppLayout& layout);
void reset_app_layout();

// The folder that holds the data files in their own layout: the development
// root in a development build, the installed data folder otherwise.
QString module_root();
// The roots get_resource_path searches, in order, each once.
std::vector<QString> resource_search_roots();
// Absolute, with links resolved as far as the path exists.
QString resolved_path(const QString& path);

}  // namespace detail

}  // namespace tessivo::utils
