#pragma once
// A Desktop for tests: records every open and reveal request instead of
// starting a browser or a file manager, and answers with a result that the
// test chooses (true by default). It installs itself as the process-wide
// desktop while it lives.
#include <QString>
#include <QUrl>

#include <map>
#include <vector>

#include "gui/desktop.h"

namespace tessivo::test {

class FakeDesktop final : public gui::Desktop {
public:
    enum class Kind { OpenUrl, OpenFile, RevealFile };
    struct Call {
        Kind kind;
        QString target;  // the URL as text, or the file path
    };

    FakeDesktop();
    ~FakeDesktop() override;
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    // What every following request answers.
    void set_result(bool result)
    {
        result_ = result;
        by_kind_.clear();
    }
    // What the following requests of one kind answer (the others keep theirs).
    void set_result(Kind kind, bool result) { by_kind_[kind] = result; }

    const std::vector<Call>& calls() const { return calls_; }
    // The targets of the calls of one kind, in order.
    std::vector<QString> targets(Kind kind) const;

    bool open_url(const QUrl& url) override;
    bool open_file(const QString& path) override;
    bool reveal_file(const QString& path) override;

private:
    bool result_of(Kind kind) const;

    std::vector<Call> calls_;
    bool result_ = true;
    std::map<Kind, bool> by_kind_;
    gui::Desktop* previous_ = nullptr;
};

}  // namespace tessivo::test
