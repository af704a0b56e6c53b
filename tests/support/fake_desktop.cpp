/*
 * Swaps itself in as the desktop on construction and puts the earlier one back on destruction, so
 * nested fakes have to be destroyed in reverse order. Each request is recorded and then answered
 * with the result set for its kind, or with the shared result when that kind has none.
 */
#include "support/fake_desktop.h"

namespace tessivo::test {

FakeDesktop::FakeDesktop()
    : previous_(gui::set_desktop(this))
{
}

FakeDesktop::~FakeDesktop()
{
    gui::set_desktop(previous_);
}

std::vector<QString> FakeDesktop::targets(Kind kind) const
{
    std::vector<QString> result;
    for (const Call& call : calls_) {
        if (call.kind == kind)
            result.push_back(call.target);
    }
    return result;
}

bool FakeDesktop::result_of(Kind kind) const
{
    const auto found = by_kind_.find(kind);
    return found != by_kind_.end() ? found->second : result_;
}

bool FakeDesktop::open_url(const QUrl& url)
{
    // Recorded before the link is checked, so refused URLs show up in the calls too.
    calls_.push_back({Kind::OpenUrl, url.toString()});
    // Like the real desktop, a link that is not http(s) with a host is refused.
    return gui::is_openable_web_url(url) && result_of(Kind::OpenUrl);
}

bool FakeDesktop::open_file(const QString& path)
{
    calls_.push_back({Kind::OpenFile, path});
    return result_of(Kind::OpenFile);
}

bool FakeDesktop::reveal_file(const QString& path)
{
    calls_.push_back({Kind::RevealFile, path});
    return result_of(Kind::RevealFile);
}

}  // namespace tessivo::test
