#pragma once
// A main window that talks to no server, for tests of the window's frame,
// layout and looks: the settings in an OfflineAppDir (server and update
// addresses on a closed loopback port), every modal answered through a
// FakePrompter and the desktop replaced by a FakeDesktop. A box that the
// start-up checks would show fails the test instead of blocking it.
#include <gtest/gtest.h>

#include <memory>

#include "gui/main_window.h"
#include "support/fake_desktop.h"
#include "support/fake_prompter.h"
#include "support/temp_app_dir.h"

namespace tessivo::test {

class OfflineWindowTest : public ::testing::Test {
protected:
    void TearDown() override;

    // The window, built at the first call.
    gui::MainWindow& window();

    OfflineAppDir app_dir_;
    FakePrompter prompter_;
    FakeDesktop desktop_;

private:
    std::unique_ptr<gui::MainWindow> window_;
};

}  // namespace tessivo::test
