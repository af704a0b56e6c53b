// The extraction page's picker: the empty and chosen states, the path label
// (full path, plain text), picks and drops replacing the choice, reset
// without a signal, and the locked state that refuses picks and drops while
// an extraction runs.
#include "gui/widgets/extract_drop_section.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "gui/widgets/drop_zone.h"
#include "support/drag_events.h"
#include "support/fake_prompter.h"
#include "support/qt_printers.h"

namespace tessivo::gui {
namespace {

using test::FakePrompter;

// A whole drag onto the zone: entry, then the drop. Returns whether the drop was taken.
bool drag_and_drop(DropZone& zone, const QStringList& paths)
{
    return test::drag_and_drop(zone, *test::mime_with_urls(paths));
}

TEST(ExtractDropSection, IsBuiltEmptyWithASingleFileZoneAboveThePathLabel)
{
    // Runs with no prompter and no input, so what it reads is the state the constructor leaves
    // behind.
    ExtractDropSection section;
    EXPECT_EQ(section.objectName(), "extractDropSection");
    // nullopt is the empty state here. An empty string would not compare equal to it, so callers
    // can test the optional alone.
    EXPECT_EQ(section.file_path(), std::nullopt);
    EXPECT_EQ(section.path_label->text(), "未选择待检测图片");
    EXPECT_EQ(section.path_label->objectName(), "extractPathLabel");
    EXPECT_TRUE(section.path_label->wordWrap());
    EXPECT_EQ(section.path_label->alignment(), Qt::AlignCenter);
    EXPECT_EQ(section.path_label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(section.drop_zone->single_file());
    // The section is the zone's parent, so Qt deletes the zone with it and the raw drop_zone
    // pointer is good for as long as the section lives.
    EXPECT_EQ(section.drop_zone->parent(), &section);

    auto* layout = qobject_cast<QVBoxLayout*>(section.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(layout->spacing(), 8);
    // Fatal on purpose: itemAt() returns null past the end, and the two lines below dereference
    // its result.
    ASSERT_EQ(layout->count(), 2);
    EXPECT_EQ(layout->itemAt(0)->widget(), section.drop_zone);
    EXPECT_EQ(layout->itemAt(1)->widget(), section.path_label);
}

TEST(ExtractDropSection, DropKeepsTheFirstImageAndItsFullPathIsShownBeforeTheOwnerHears)
{
    ExtractDropSection section;
    QString label_seen_by_owner;
    // Qt runs directly connected slots in the order they were connected. This listener is added
    // after the constructor has finished, like an owner's would be, and reads the label from
    // inside the signal.
    QObject::connect(section.drop_zone, &DropZone::files_dropped, &section,
                     [&] { label_seen_by_owner = section.path_label->text(); });
    ASSERT_TRUE(drag_and_drop(*section.drop_zone, {"/shop/suspect one.png", "/shop/b.jpg", "/shop/c.webp"}));
    EXPECT_EQ(section.file_path(), std::optional<QString>("/shop/suspect one.png"));
    // The label shows the platform's separators while file_path() keeps forward slashes. On
    // Windows the label reads \shop\suspect one.png for a stored /shop/suspect one.png.
    EXPECT_EQ(section.path_label->text(), QDir::toNativeSeparators("/shop/suspect one.png"));
    // If the signal reached the owner before the label was updated, the captured text would still
    // be the empty-state hint.
    EXPECT_EQ(label_seen_by_owner, section.path_label->text());
}

TEST(ExtractDropSection, APickReplacesTheEarlierChoice)
{
    ExtractDropSection section;
    ASSERT_TRUE(drag_and_drop(*section.drop_zone, {"/shop/first.png"}));
    // Constructing the fake installs it as the current prompter, so it has to exist before the
    // click that opens the file dialog.
    FakePrompter prompter;
    // The name holds tags because a label left on automatic format could take it for rich text and
    // drop the tags from view.
    prompter.answer_path("/shop/<b>second</b>.jpg");
    QTest::mouseClick(section.drop_zone, Qt::LeftButton);
    EXPECT_EQ(section.file_path(), std::optional<QString>("/shop/<b>second</b>.jpg"));
    // Shown as the characters of the name, never as markup.
    EXPECT_EQ(section.path_label->text(), QDir::toNativeSeparators("/shop/<b>second</b>.jpg"));
    EXPECT_EQ(section.path_label->textFormat(), Qt::PlainText);
}

TEST(ExtractDropSection, ResetReturnsToTheEmptyStateWithoutASignal)
{
    ExtractDropSection section;
    ASSERT_TRUE(drag_and_drop(*section.drop_zone, {"/shop/a.png"}));
    // The spy starts after the first drop, so a count of 0 at the end speaks for reset() alone.
    QSignalSpy dropped(section.drop_zone, &DropZone::files_dropped);
    section.reset();
    EXPECT_EQ(section.file_path(), std::nullopt);
    EXPECT_EQ(section.path_label->text(), "未选择待检测图片");
    // The zone's own list has to be emptied too, or the section and its zone would disagree about
    // the choice.
    EXPECT_TRUE(section.drop_zone->file_paths().isEmpty());
    EXPECT_EQ(dropped.count(), 0);
}

TEST(ExtractDropSection, LockedSectionRefusesDropsAndPicksAndKeepsItsChoice)
{
    ExtractDropSection section;
    // A choice is made before locking, so the checks below can tell a kept path from one that was
    // cleared.
    ASSERT_TRUE(drag_and_drop(*section.drop_zone, {"/shop/running.png"}));
    section.set_locked(true);
    EXPECT_TRUE(section.is_locked());
    QSignalSpy dropped(section.drop_zone, &DropZone::files_dropped);

    FakePrompter prompter;  // no answer queued: a file dialog would fail the test
    // The refused path differs from the held one, so a drop that slipped through would show up in
    // file_path().
    EXPECT_FALSE(drag_and_drop(*section.drop_zone, {"/shop/other.png"}));
    QTest::mouseClick(section.drop_zone, Qt::LeftButton);
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_EQ(dropped.count(), 0);
    EXPECT_EQ(section.file_path(), std::optional<QString>("/shop/running.png"));
    EXPECT_EQ(section.path_label->text(), QDir::toNativeSeparators("/shop/running.png"));

    section.set_locked(false);
    EXPECT_TRUE(drag_and_drop(*section.drop_zone, {"/shop/other.png"}));
    // Unlocking is enough to take drops again: the same path that was refused above now replaces
    // the held one.
    EXPECT_EQ(section.file_path(), std::optional<QString>("/shop/other.png"));
}

}  // namespace
}  // namespace tessivo::gui
