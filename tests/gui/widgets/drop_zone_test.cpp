// Picking and dropping images on the drop zone: the image test, single and
// multi-file mode, the hover property, the host's gate and the file dialog.
#include <QApplication>
#include <QDir>
#include <QDragLeaveEvent>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "gui/widgets/drop_selection_gate.h"
#include "gui/widgets/drop_zone.h"
#include "gui/widgets/widget_constants.h"
#include "support/drag_events.h"
#include "support/fake_prompter.h"
#include "support/qt_printers.h"

namespace tessivo::gui {
namespace {

using test::drag_and_drop;
using test::FakePrompter;
using test::mime_with_urls;
using test::send_drag_enter;
using test::send_drop;

// sendEvent delivers synchronously, so the hover property can be checked as soon as this returns.
void drag_leave(DropZone& zone)
{
    QDragLeaveEvent event;
    QApplication::sendEvent(&zone, &event);
}

// Looks the label up by object name and gives null if that name changes. The construction test
// asserts on this before other checks rely on it.
QLabel* primary(DropZone& zone)
{
    return zone.findChild<QLabel*>(QStringLiteral("dropZonePrimary"));
}

QLabel* secondary(DropZone& zone)
{
    return zone.findChild<QLabel*>(QStringLiteral("dropZoneSecondary"));
}

// A host page that can refuse new selections, like a page whose workflow runs.
class GatedHost : public QWidget, public DropSelectionGate {
public:
    bool accepts_drop_selection() const override { return accepts; }
    // Tests flip this in the middle of a run. The zone gets no notice of the change, so it has to
    // ask again for each selection.
    bool accepts = true;
};

// None of these files needs to exist. The extension decides, in either case, and it has to be the
// last one: "a.png.txt" is refused, and so are a bare "png" without a dot and a path ending in a
// slash.
TEST(DropZoneImageTest, JudgesTheTextOfThePathAlone)
{
    const struct {
        const char* path;
        bool image;
    } cases[] = {
        {"a.png", true},        {"/x/PHOTO.JPG", true},   {"SCAN.JPEG", true},
        {"photo.WebP", true},   {"b.bmp", true},          {"/no/such/dir/c.jpg", true},
        {"a.png.txt", false},   {"a.gif", false},         {"a.tif", false},
        {"a.jpe", false},       {"png", false},           {"", false},
        {"archive.png/", false}, {"notes.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DropZone::is_image_path(QString::fromUtf8(c.path)), c.image) << c.path;
}

// One row of options with the layout expected from them. Equal minimum and maximum heights mean a
// fixed zone; QWIDGETSIZE_MAX is Qt's value for no upper limit.
struct GeometryCase {
    const char* name;
    DropZoneOptions options;
    int min_height;
    int max_height;
    bool fixed_policy;
    // Stretch below the hint, set against a constant 1 above it.
    int bottom_stretch;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside the struct.
// Failures then show the row's name instead of raw bytes.
void PrintTo(const GeometryCase& c, std::ostream* os)
{
    *os << c.name;
}

class DropZoneGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(DropZoneGeometry, HeightPolicyAndStretchFollowTheOptions)
{
    const GeometryCase& c = GetParam();
    DropZone zone(QString(), QString(), c.options);
    EXPECT_EQ(zone.minimumHeight(), c.min_height);
    EXPECT_EQ(zone.maximumHeight(), c.max_height);
    if (c.fixed_policy) {
        EXPECT_EQ(zone.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        EXPECT_EQ(zone.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    } else {
        // Compared with a fresh QFrame instead of literal values: without a fixed height the zone
        // must leave the policy untouched.
        EXPECT_EQ(zone.sizePolicy(), QFrame().sizePolicy());
    }
    auto* layout = qobject_cast<QVBoxLayout*>(zone.layout());
    ASSERT_NE(layout, nullptr);
    // Asserted because the lines below index items 0 to 2. The hint sits in the middle with
    // stretch 0, so the spare height goes to the outer two: at 1 to 3, a quarter lies above the
    // hint and three quarters below.
    ASSERT_EQ(layout->count(), 3);
    EXPECT_EQ(layout->stretch(0), 1);
    EXPECT_EQ(layout->stretch(1), 0);
    EXPECT_EQ(layout->stretch(2), c.bottom_stretch);
    EXPECT_EQ(layout->contentsMargins(), QMargins(20, 20, 20, 12));
    EXPECT_EQ(layout->itemAt(1)->alignment(), Qt::AlignHCenter | Qt::AlignTop);
}

// An explicit fixed_height wins in both modes: 240 replaces the single-file 172, and 150 replaces
// the multi-file minimum of 220 and also caps the height. ZeroStretchIsKept shows that 0 is a real
// value, not a sign for "use the default 4". The names become test names, so they must be unique
// and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Options, DropZoneGeometry,
    ::testing::Values(
        GeometryCase{"MultiDefaults", {}, 220, QWIDGETSIZE_MAX, false, 3},
        GeometryCase{"Single", {.single_file = true}, 172, 172, true, 4},
        GeometryCase{"MultiFixed", {.fixed_height = 150}, 150, 150, true, 3},
        GeometryCase{"SingleFixed", {.single_file = true, .fixed_height = 240}, 240, 240, true, 4},
        GeometryCase{"ZeroStretchIsKept", {.single_file = true, .hint_bottom_stretch = 0}, 172, 172, true, 0},
        GeometryCase{"MultiStretch", {.hint_bottom_stretch = 6}, 220, QWIDGETSIZE_MAX, false, 6}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

TEST(DropZoneConstruction, HasItsNamesHintsAndBehaviour)
{
    DropZone zone;
    EXPECT_EQ(zone.objectName(), QStringLiteral("dropZone"));
    EXPECT_TRUE(zone.acceptDrops());
    EXPECT_EQ(zone.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(zone.single_file());
    EXPECT_TRUE(zone.file_paths().isEmpty());
    // The property does not exist until a drag is first accepted, which is why later tests check
    // isValid() apart from the value.
    EXPECT_FALSE(zone.property("dragHover").isValid());
    ASSERT_NE(primary(zone), nullptr);
    ASSERT_NE(secondary(zone), nullptr);
    EXPECT_EQ(primary(zone)->text(), QStringLiteral("点击此处或将图片拖拽至此"));
    EXPECT_EQ(secondary(zone)->text(), QStringLiteral("支持 PNG / JPG / WEBP 等常见格式"));
    EXPECT_EQ(primary(zone)->alignment(), Qt::AlignCenter);
    EXPECT_EQ(secondary(zone)->alignment(), Qt::AlignCenter);
    auto* host = zone.findChild<QWidget*>(QStringLiteral("dropZoneHintHost"));
    ASSERT_NE(host, nullptr);
    // Without this attribute the host and its labels would take the presses meant for the zone.
    EXPECT_TRUE(host->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(host->sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
    EXPECT_EQ(primary(zone)->parentWidget(), host);
    EXPECT_EQ(host->layout()->spacing(), 8);
}

// These strings are empty but not null, whereas other tests pass a null QString(). Both must lead
// to the default texts, so the zone has to test for empty, not for null.
TEST(DropZoneConstruction, EmptyHintTextsFallBackToTheDefaults)
{
    DropZone blank(QStringLiteral(""), QStringLiteral(""), {.single_file = true});
    EXPECT_EQ(primary(blank)->text(), DropZone::DEFAULT_PRIMARY);
    EXPECT_EQ(secondary(blank)->text(), DropZone::DEFAULT_SECONDARY);
    DropZone custom(QStringLiteral("拖入原图"), QStringLiteral("仅限一张"));
    EXPECT_EQ(primary(custom)->text(), QStringLiteral("拖入原图"));
    EXPECT_EQ(secondary(custom)->text(), QStringLiteral("仅限一张"));
}

// One drop with all its visible results. items may be local paths or web links; mime_with_urls
// turns them into the URLs of the drag.
struct DropCase {
    const char* name;
    bool single_file;
    QStringList items;
    // Kept apart from selection because entry needs just one usable image, while the selection
    // lists what is taken after filtering.
    bool accepted_on_entry;
    QStringList selection;  // empty: nothing taken
    QString primary_text;
};

void PrintTo(const DropCase& c, std::ostream* os)
{
    *os << c.name;
}

class DropZoneDrops : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropZoneDrops, TakesTheLocalImagesOfTheDrop)
{
    const DropCase& c = GetParam();
    DropZone zone(QString(), QString(), {.single_file = c.single_file});
    QSignalSpy dropped(&zone, &DropZone::files_dropped);
    // Has to outlive both events below, since they refer to this one object.
    const auto mime = mime_with_urls(c.items);

    EXPECT_EQ(send_drag_enter(zone, *mime), c.accepted_on_entry);
    // Sent even when the entry was refused, so the drop has to judge the items itself and not lean
    // on the earlier answer.
    const bool taken = send_drop(zone, *mime);

    EXPECT_EQ(taken, !c.selection.isEmpty());
    EXPECT_EQ(zone.file_paths(), c.selection);
    EXPECT_EQ(zone.first_path(), c.selection.isEmpty() ? std::nullopt : std::optional(c.selection.first()));
    EXPECT_EQ(primary(zone)->text(), c.primary_text);
    // The format hint gives way once something is selected and stays when the drop was refused.
    EXPECT_EQ(secondary(zone)->isHidden(), !c.selection.isEmpty());
    if (c.selection.isEmpty()) {
        EXPECT_EQ(dropped.count(), 0);
    } else {
        ASSERT_EQ(dropped.count(), 1);
        // The signal's argument must equal file_paths(), so a listener gets the filtered list and
        // not the raw drop.
        EXPECT_EQ(dropped.at(0).at(0).toStringList(), c.selection);
    }
}

// Filtering comes before counting or cutting. Of the four items in MultiCountsThreeAndSkipsText,
// notes.txt falls out and the text counts 3; in MixedDragTakesOnlyTheImage the single-file zone
// takes x.webp although readme.md comes first. Web links are refused even with an image extension
// because they are not local files.
INSTANTIATE_TEST_SUITE_P(
    Modes, DropZoneDrops,
    ::testing::Values(
        DropCase{"SingleKeepsTheFirstOfThree", true,
                 {"/img/a.png", "/img/b.jpg", "/img/c.webp"}, true, {"/img/a.png"},
                 QStringLiteral("已就绪：a.png")},
        DropCase{"MultiWithOneImageNamesIt", false, {"/img/one.JPEG"}, true, {"/img/one.JPEG"},
                 QStringLiteral("已就绪：one.JPEG")},
        DropCase{"MultiCountsThreeAndSkipsText", false,
                 {"/img/a.png", "/img/notes.txt", "/img/b.bmp", "/img/c.jpg"}, true,
                 {"/img/a.png", "/img/b.bmp", "/img/c.jpg"}, QStringLiteral("已就绪：共 3 张图片")},
        DropCase{"MixedDragTakesOnlyTheImage", true, {"/docs/readme.md", "/img/x.webp"}, true,
                 {"/img/x.webp"}, QStringLiteral("已就绪：x.webp")},
        DropCase{"OnlyNonImagesAreRefused", false, {"/docs/a.gif", "/docs/b.pdf"}, false, {},
                 DropZone::DEFAULT_PRIMARY},
        DropCase{"WebLinksAreRefused", false,
                 {"https://example.com/a.png", "http://example.com/b.jpg"}, false, {},
                 DropZone::DEFAULT_PRIMARY}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// Walks one zone through a refused drag and then each way a hover can end: leave, drop and reset.
// The order matters, as the first check needs a zone that has never been hovered.
TEST(DropZoneHover, PropertyFollowsEnterLeaveAndDrop)
{
    DropZone zone;
    const auto images = mime_with_urls({"/img/a.png"});
    const auto others = mime_with_urls({"/img/a.gif"});

    EXPECT_FALSE(send_drag_enter(zone, *others));
    EXPECT_FALSE(zone.property("dragHover").isValid()) << "a refused drag sets no hover look";

    EXPECT_TRUE(send_drag_enter(zone, *images));
    EXPECT_TRUE(zone.property("dragHover").toBool());
    drag_leave(zone);
    EXPECT_FALSE(zone.property("dragHover").toBool());
    // Leaving sets the property to false and does not remove it, unlike the untouched state
    // checked above.
    EXPECT_TRUE(zone.property("dragHover").isValid());

    EXPECT_TRUE(send_drag_enter(zone, *images));
    EXPECT_TRUE(send_drop(zone, *images));
    EXPECT_FALSE(zone.property("dragHover").toBool());

    // Reset while a drag is still over the zone: the hover look must go although no leave event
    // came.
    EXPECT_TRUE(send_drag_enter(zone, *images));
    zone.reset();
    EXPECT_FALSE(zone.property("dragHover").toBool());
}

// Qt does not re-evaluate property selectors when a dynamic property changes; the style has to be
// polished again. Setting dragHover alone would pass the property test above and fail here,
// because the old colour would stay.
TEST(DropZoneHover, StyleSheetRuleAppliesAtOnce)
{
    DropZone zone;
    zone.setStyleSheet(QStringLiteral(
        "#dropZone { background-color: rgb(10, 20, 30); }"
        "#dropZone[dragHover=\"true\"] { background-color: rgb(200, 100, 50); }"));
    zone.resize(300, 220);
    const auto images = mime_with_urls({"/img/a.png"});
    const auto colour_at_corner = [&zone] {
        // Pixel (3, 3) lies inside the layout margins of 20, so no hint text can cover the
        // background there.
        return zone.grab().toImage().pixelColor(3, 3);
    };
    EXPECT_EQ(colour_at_corner(), QColor(10, 20, 30));
    ASSERT_TRUE(send_drag_enter(zone, *images));
    EXPECT_EQ(colour_at_corner(), QColor(200, 100, 50));
    drag_leave(zone);
    EXPECT_EQ(colour_at_corner(), QColor(10, 20, 30));
}

TEST(DropZoneSelection, NewSelectionReplacesTheOldAndIsVisibleToTheSlot)
{
    DropZone zone;
    QStringList seen_in_slot;
    // The slot reads the zone instead of the signal's argument, so the selection must be stored
    // before files_dropped is emitted. Emitting first would show the slot the previous list.
    QObject::connect(&zone, &DropZone::files_dropped,
                     [&] { seen_in_slot = zone.file_paths(); });
    drag_and_drop(zone, *mime_with_urls({"/img/a.png", "/img/b.png"}));
    EXPECT_EQ(seen_in_slot, (QStringList{"/img/a.png", "/img/b.png"}));
    drag_and_drop(zone, *mime_with_urls({"/img/c.png"}));
    EXPECT_EQ(zone.file_paths(), QStringList{"/img/c.png"});
    EXPECT_EQ(seen_in_slot, QStringList{"/img/c.png"});
    EXPECT_EQ(primary(zone)->text(), QStringLiteral("已就绪：c.png"));
}

TEST(DropZoneSelection, FileNamesAreShownAsPlainText)
{
    DropZone zone(QString(), QString(), {.single_file = true});
    // The name holds a tag and an entity on purpose. With Qt's automatic text detection a label
    // could render such a name as rich text and show something other than the real file name. A
    // closing tag is left out because its slash would split the path.
    drag_and_drop(zone, *mime_with_urls({"/img/<i>x&amp;y.png"}));
    EXPECT_EQ(primary(zone)->text(), QStringLiteral("已就绪：<i>x&amp;y.png"));
    EXPECT_EQ(primary(zone)->textFormat(), Qt::PlainText);
}

TEST(DropZoneSelection, AShownPathIsTheFirstInTheSystemsSeparators)
{
    QLabel label(QStringLiteral("未选择"));
    // An empty list leaves the label as it is, so its placeholder survives.
    DropZone::show_first_path({}, &label);
    EXPECT_EQ(label.text(), QStringLiteral("未选择"));
    DropZone::show_first_path({"/img/a.png", "/img/b.png"}, &label);
    // Built with the same Qt call because the result depends on the platform: backslashes on
    // Windows, unchanged elsewhere.
    EXPECT_EQ(label.text(), QDir::toNativeSeparators(QStringLiteral("/img/a.png")));
    DropZone::show_first_path({"/img/c.png"}, nullptr);  // no label: nothing to show, no crash
}

TEST(DropZoneSelection, ResetRestoresRestWithoutSignal)
{
    // A custom first text beside a default second one shows that reset goes back to what this zone
    // was built with, not to the class defaults.
    DropZone zone(QStringLiteral("拖入疑似盗图"), QString(), {.single_file = true});
    drag_and_drop(zone, *mime_with_urls({"/img/a.png"}));
    ASSERT_TRUE(secondary(zone)->isHidden());
    // Created after the first drop, so its count covers the reset alone.
    QSignalSpy dropped(&zone, &DropZone::files_dropped);
    zone.reset();
    EXPECT_EQ(dropped.count(), 0);
    EXPECT_TRUE(zone.file_paths().isEmpty());
    EXPECT_EQ(zone.first_path(), std::nullopt);
    EXPECT_EQ(primary(zone)->text(), QStringLiteral("拖入疑似盗图"));
    EXPECT_EQ(secondary(zone)->text(), DropZone::DEFAULT_SECONDARY);
    EXPECT_FALSE(secondary(zone)->isHidden());

    drag_and_drop(zone, *mime_with_urls({"/img/b.png"}));
    // Despite its name this clears the selection as well as the labels, so it must not be used
    // just to refresh the text.
    zone.reset_hint();
    EXPECT_TRUE(zone.file_paths().isEmpty());
    EXPECT_FALSE(secondary(zone)->isHidden());
}

// The program's own choice of paths (the images a run left to do): shown as
// a pick would show them, without the files_dropped signal; none is a reset.
TEST(DropZoneSelection, SetFilePathsShowsThemWithoutSignal)
{
    DropZone zone;
    QSignalSpy dropped(&zone, &DropZone::files_dropped);
    // The labels follow the same rule as a drop: a count for two paths, the file name for one, the
    // original hint for none.
    zone.set_file_paths({"/img/a.png", "/img/b.png"});
    EXPECT_EQ(zone.file_paths(), (QStringList{"/img/a.png", "/img/b.png"}));
    EXPECT_EQ(primary(zone)->text(), QStringLiteral("已就绪：共 2 张图片"));
    EXPECT_TRUE(secondary(zone)->isHidden());
    zone.set_file_paths({"/img/b.png"});
    EXPECT_EQ(primary(zone)->text(), QStringLiteral("已就绪：b.png"));
    zone.set_file_paths({});
    EXPECT_TRUE(zone.file_paths().isEmpty());
    EXPECT_EQ(primary(zone)->text(), DropZone::DEFAULT_PRIMARY);
    EXPECT_FALSE(secondary(zone)->isHidden());
    EXPECT_EQ(dropped.count(), 0);

    DropZone single(QString(), QString(), {.single_file = true});
    // The single-file limit holds for this entry point too: of two paths the first is kept and the
    // other dropped.
    single.set_file_paths({"/img/c.png", "/img/d.png"});
    EXPECT_EQ(single.file_paths(), QStringList{"/img/c.png"});
}

class DropZoneGate : public ::testing::Test {
protected:
    // Must be declared before zone, whose initializer takes this object's address.
    GatedHost host;
    // Owned by host as its Qt child, so the fixture has no delete. A test that moves the zone
    // elsewhere takes over responsibility for its lifetime.
    DropZone* zone = new DropZone(QString(), QString(), {.single_file = true, .parent = &host});
};

TEST_F(DropZoneGate, ABusyHostRefusesDragsClicksAndDrops)
{
    host.accepts = false;
    FakePrompter prompter;  // no answer queued: any dialog fails the test
    QSignalSpy dropped(zone, &DropZone::files_dropped);
    const auto images = mime_with_urls({"/img/a.png"});

    EXPECT_FALSE(send_drag_enter(*zone, *images));
    EXPECT_FALSE(zone->property("dragHover").isValid());
    // A left click would normally open the file dialog, so the empty call list below shows the
    // gate is asked before the prompter is.
    QTest::mouseClick(zone, Qt::LeftButton);
    EXPECT_TRUE(prompter.calls().empty());

    // The same zone works again at once, with nothing reset or rebuilt: a refusal leaves no state
    // behind.
    host.accepts = true;
    EXPECT_TRUE(send_drag_enter(*zone, *images));
    EXPECT_TRUE(send_drop(*zone, *images));
    EXPECT_EQ(zone->file_paths(), QStringList{"/img/a.png"});
}

// The gate can close between entry and drop, so the answer given on entry cannot be reused. The
// hover look still has to end, or the zone would stay highlighted with no drag over it.
TEST_F(DropZoneGate, ADropArrivingAfterTheHostTurnedBusyChangesNothing)
{
    QSignalSpy dropped(zone, &DropZone::files_dropped);
    const auto images = mime_with_urls({"/img/a.png"});
    ASSERT_TRUE(send_drag_enter(*zone, *images));
    host.accepts = false;
    // Taken off the desktop, but the selection stays empty and no signal goes.
    EXPECT_TRUE(send_drop(*zone, *images));
    EXPECT_FALSE(zone->property("dragHover").toBool());
    EXPECT_TRUE(zone->file_paths().isEmpty());
    EXPECT_EQ(primary(*zone)->text(), DropZone::DEFAULT_PRIMARY);
    EXPECT_EQ(dropped.count(), 0);
}

// The gate is looked up through the parent at the time of each drag. A pointer stored at
// construction would still refuse under the plain parent, and could dangle once the old host was
// gone.
TEST_F(DropZoneGate, TheGateIsTheCurrentParent)
{
    host.accepts = false;
    const auto images = mime_with_urls({"/img/a.png"});
    // Destroyed at the end of this test, so the zone must leave it before then or be deleted along
    // with it.
    QWidget plain;
    zone->setParent(&plain);
    EXPECT_TRUE(send_drag_enter(*zone, *images)) << "a parent without the gate allows every selection";
    zone->setParent(&host);
    EXPECT_FALSE(send_drag_enter(*zone, *images));
    zone->setParent(nullptr);
    EXPECT_TRUE(send_drag_enter(*zone, *images));
    // With no parent left, nothing else would free the zone. host no longer lists it as a child,
    // so it is not deleted twice.
    delete zone;
}

TEST(DropZoneClick, SingleFileZoneOpensTheOneFileDialog)
{
    DropZone zone(QString(), QString(), {.single_file = true});
    QSignalSpy dropped(&zone, &DropZone::files_dropped);
    FakePrompter prompter;
    // The answer has to be queued before the click, because the click runs the whole selection
    // before it returns. The upper-case extension shows that picked files get the same case-blind
    // test as dropped ones.
    prompter.answer_path(QStringLiteral("/img/pick.PNG"));
    QTest::mouseClick(&zone, Qt::LeftButton);

    ASSERT_EQ(prompter.calls().size(), 1u);
    const auto& call = prompter.calls().front();
    EXPECT_EQ(call.kind, FakePrompter::Kind::OpenFileName);
    EXPECT_EQ(call.title, QStringLiteral("选择待检测图片"));
    EXPECT_TRUE(call.dir.isEmpty());
    EXPECT_EQ(call.filter, QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp)"));
    EXPECT_EQ(zone.file_paths(), QStringList{"/img/pick.PNG"});
    // A pick emits the same signal as a drop, so listeners need a single connection for both.
    EXPECT_EQ(dropped.count(), 1);
    EXPECT_EQ(primary(zone)->text(), QStringLiteral("已就绪：pick.PNG"));
}

TEST(DropZoneClick, MultiFileZoneKeepsOnlyThePickedImages)
{
    DropZone zone;
    FakePrompter prompter;
    // The dialog's filter is not relied on: b.txt comes back from it and is still removed, which
    // leaves 2 images for the text.
    prompter.answer_paths({"/img/a.png", "/img/b.txt", "/img/c.jpg"});
    QTest::mouseClick(&zone, Qt::LeftButton);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls().front().kind, FakePrompter::Kind::OpenFileNames);
    EXPECT_EQ(prompter.calls().front().title, QStringLiteral("选择图片"));
    EXPECT_EQ(prompter.calls().front().filter, IMAGE_FILTER);
    EXPECT_EQ(zone.file_paths(), (QStringList{"/img/a.png", "/img/c.jpg"}));
    EXPECT_EQ(primary(zone)->text(), QStringLiteral("已就绪：共 2 张图片"));
}

TEST(DropZoneClick, CancelOrNonImagesKeepTheEarlierSelection)
{
    // Each mode reports a cancel in its own way, a null path or an empty list. Both must end like
    // a pick without usable images: selection kept, no signal.
    const struct {
        const char* name;
        bool single_file;
        QString path;        // single-file answer
        QStringList paths;   // multi-file answer
    } cases[] = {
        {"single cancelled", true, QString(), {}},
        {"single non-image", true, QStringLiteral("/img/a.gif"), {}},
        {"multi cancelled", false, QString(), {}},
        {"multi only non-images", false, QString(), {"/img/a.gif", "/img/b.tif"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DropZone zone(QString(), QString(), {.single_file = c.single_file});
        drag_and_drop(zone, *mime_with_urls({"/img/earlier.png"}));
        // Starts counting after the earlier drop, which emits once itself.
        QSignalSpy dropped(&zone, &DropZone::files_dropped);
        FakePrompter prompter;
        if (c.single_file)
            prompter.answer_path(c.path);
        else
            prompter.answer_paths(c.paths);
        QTest::mouseClick(&zone, Qt::LeftButton);
        // Proves the dialog really opened; otherwise the unchanged selection would say nothing
        // about how the answer was handled.
        EXPECT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(zone.file_paths(), QStringList{"/img/earlier.png"});
        EXPECT_EQ(dropped.count(), 0);
    }
}

TEST(DropZoneClick, RightAndMiddleClicksOpenNoDialog)
{
    DropZone zone;
    FakePrompter prompter;  // a dialog would fail the test: none is queued
    QTest::mouseClick(&zone, Qt::RightButton);
    QTest::mouseClick(&zone, Qt::MiddleButton);
    EXPECT_TRUE(prompter.calls().empty());
}

TEST(DropZoneClick, ClickOnTheHintTextReachesTheZone)
{
    DropZone zone;
    zone.resize(400, 220);
    zone.show();
    // The label's position is used below, and the layout has to be in effect before that position
    // means anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&zone));
    FakePrompter prompter;
    // An empty answer acts as a cancel; this test cares only that the dialog is reached.
    prompter.answer_paths({});
    QLabel* label = primary(zone);
    // mapTo, not pos(): the label sits inside the hint host, so its own position is relative to
    // that host and not to the zone.
    const QPoint on_text = label->mapTo(&zone, label->rect().center());
    QWidget* target = zone.childAt(on_text);
    // childAt skips widgets that are transparent for mouse events and returns null when no other
    // child lies there. This is the real proof, since the click below is sent to the zone directly
    // and would arrive even if the host blocked real presses.
    EXPECT_TRUE(target == nullptr || target == &zone) << "the hint host lets presses through";
    QTest::mouseClick(&zone, Qt::LeftButton, {}, on_text);
    EXPECT_EQ(prompter.calls().size(), 1u);
}

}  // namespace
}  // namespace tessivo::gui
