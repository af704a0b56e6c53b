// The sidebar of the main window and the one way to switch its pages.
#include "gui/main_window.h"

#include "gui/pages/image_trace_page.h"

#include "gui/main_window_constants.h"
#include "gui/widgets/log_panel.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tessivo::gui {

namespace {

// Label and hint of an entry that cannot be used yet. Its button never joins nav_group_, so it has
// no menu index and cannot reach on_nav_clicked.
constexpr const char* PLACEHOLDER_LABEL = "视频暗水印注入";
constexpr const char* PLACEHOLDER_HINT = "V2.0 升级中";

}  // namespace

// Builds the sidebar top down and fills nav_group_ and nav_buttons_, which go_to_stack_page relies
// on later. The returned widget has no parent, so the caller has to place it.
QWidget* MainWindow::build_sidebar()
{
    auto* sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(SIDEBAR_WIDTH);
    // A plain QWidget only paints a style-sheet background with this set.
    sidebar->setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(12, 20, 12, 20);
    layout->setSpacing(0);
    layout->addSpacing(8);

    auto* nav_block = new QWidget(sidebar);
    nav_block->setObjectName(QStringLiteral("navBlock"));
    auto* nav_layout = new QVBoxLayout(nav_block);
    nav_layout->setContentsMargins(0, 2, 0, 2);
    nav_layout->setSpacing(0);

    nav_group_ = new QButtonGroup(this);
    nav_group_->setExclusive(true);
    // The position in this list has to equal the menu index, so a repeated build must start from
    // an empty list.
    nav_buttons_.clear();
    for (int menu_index = 0; menu_index < static_cast<int>(NAV_MENU_ENTRIES.size()); ++menu_index) {
        const NavMenuEntry& entry = NAV_MENU_ENTRIES[menu_index];
        auto* button = new QPushButton(QString::fromUtf8(entry.label));
        button->setObjectName(QString::fromUtf8(entry.object_name));
        button->setCheckable(true);
        button->setFixedHeight(NAV_BUTTON_HEIGHT);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setCursor(Qt::PointingHandCursor);
        // The id given here is what idClicked passes to on_nav_clicked.
        nav_group_->addButton(button, menu_index);
        nav_buttons_.append(button);
        nav_layout->addWidget(button);
    }
    // Only the highlight is set here. setChecked does not emit idClicked, so no page is switched.
    for (int menu_index = 0; menu_index < nav_buttons_.size(); ++menu_index) {
        if (NAV_MENU_ENTRIES[menu_index].stack_index == NAV_QUARVO) {
            nav_buttons_[menu_index]->setChecked(true);
            break;
        }
    }
    connect(nav_group_, &QButtonGroup::idClicked, this, &MainWindow::on_nav_clicked);
    layout->addWidget(nav_block);

    auto* v2_row = new QWidget(sidebar);
    v2_row->setObjectName(QStringLiteral("navV2Row"));
    auto* v2_layout = new QVBoxLayout(v2_row);
    v2_layout->setContentsMargins(8, 10, 8, 0);
    v2_layout->setSpacing(4);
    auto* placeholder = new QPushButton(QString::fromUtf8(PLACEHOLDER_LABEL), v2_row);
    placeholder->setObjectName(QStringLiteral("navButtonDisabled"));
    placeholder->setEnabled(false);
    placeholder->setFixedHeight(NAV_BUTTON_HEIGHT);
    placeholder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    v2_layout->addWidget(placeholder);
    auto* hint = new QLabel(QString::fromUtf8(PLACEHOLDER_HINT), v2_row);
    hint->setObjectName(QStringLiteral("navV2Hint"));
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v2_layout->addWidget(hint);
    layout->addWidget(v2_row);

    // Takes all the free height, which holds the version label at the bottom edge.
    layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* version = new QLabel(QStringLiteral("v") + QString::fromUtf8(CURRENT_VERSION), sidebar);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    return sidebar;
}

// Turns a menu index into a stack index; the two may differ, since each entry names its own page.
// An index outside the table is ignored.
void MainWindow::on_nav_clicked(int menu_index)
{
    if (menu_index < 0 || menu_index >= static_cast<int>(NAV_MENU_ENTRIES.size()))
        return;
    go_to_stack_page(NAV_MENU_ENTRIES[menu_index].stack_index);
}

// Switches to a page by its stack index, whether a click or other code asks for it. It therefore
// sets the buttons itself instead of counting on the click to have done so.
void MainWindow::go_to_stack_page(int stack_index)
{
    // Stays -1 when no menu entry leads to the page; the loop below then checks no button.
    int target_menu_index = -1;
    for (int menu_index = 0; menu_index < static_cast<int>(NAV_MENU_ENTRIES.size()); ++menu_index) {
        if (NAV_MENU_ENTRIES[menu_index].stack_index == stack_index) {
            target_menu_index = menu_index;
            break;
        }
    }
    for (int menu_index = 0; menu_index < nav_buttons_.size(); ++menu_index)
        nav_buttons_[menu_index]->setChecked(menu_index == target_menu_index);

    // The page and the log panel's visibility are set before the size adjustments below are
    // queued. Those run from the event loop, after this method has returned, so they work on the
    // new arrangement.
    stack_->setCurrentIndex(stack_index);
    log_panel_->setVisible(shows_log_panel(stack_index));
    // The certificate list is read anew on every visit.
    if (stack_index == NAV_EVIDENCE)
        reload_evidence_table();

    // This page gets its own size adjustment. Since it is tested first, the splitter sync is not
    // queued for it, whatever shows_log_panel returns.
    if (stack_index == NAV_QUARVO) {
        quarvo_page_->show_trace_page();
        QTimer::singleShot(0, this, &MainWindow::expand_work_surface_for_quarvo);
    }
    else if (shows_log_panel(stack_index))
        QTimer::singleShot(0, this, &MainWindow::sync_content_splitter_sizes);
}

}  // namespace tessivo::gui
