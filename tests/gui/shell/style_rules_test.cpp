// Every object name and dynamic property that the code sets for styling has
// a rule in the application style sheet: a name without a rule, or a rule
// written for another name or another widget type, leaves a widget unstyled
// without anyone noticing.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/dialogs/copyright_signature_required_dialog.h"
#include "gui/dialogs/evidence_image_required_dialog.h"
#include "gui/dialogs/single_evidence_success_dialog.h"
#include "gui/main_window.h"
#include "gui/theme.h"
#include "gui/widgets/drop_zone.h"
#include "gui/widgets/help_dialog.h"
#include "support/drag_events.h"
#include "support/offline_window_fixture.h"
#include "support/qt_printers.h"

namespace tessivo::gui {
namespace {

// Names given for lookup or for tests only, never styled, with the reason.
// Check boxes (StyledCheckBox) paint themselves completely, box and text, so
// their names only find them.
const QSet<QString> kUnstyledNames = {
    QStringLiteral("singleEvidenceSignatureCheck"),
    QStringLiteral("quarvoAgreement"),
    QStringLiteral("blockchainCheck"),
    QStringLiteral("rightsReportAgreement"),
};

// Names that Qt gives its own inner widgets (besides the "qt_" ones).
const QSet<QString> kToolkitNames = {
    QStringLiteral("ScrollLeftButton"),   // a tab bar's scroll buttons
    QStringLiteral("ScrollRightButton"),
};

// One compound selector, e.g. QFrame#dropZone[dragHover="true"]:hover.
struct Compound {
    QString type;  // empty: any widget
    QString id;
    QList<QPair<QString, QString>> attributes;  // name, value
};

// A rule selector as the list of its compounds, outermost first.
using Selector = std::vector<Compound>;

Compound parse_compound(const QString& text)
{
    static const QRegularExpression type_re(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)"));
    static const QRegularExpression id_re(QStringLiteral("#([A-Za-z_][A-Za-z0-9_-]*)"));
    static const QRegularExpression attribute_re(
        QStringLiteral("\\[\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*(\"([^\"]*)\"|([A-Za-z0-9_-]+))\\s*\\]"));
    Compound compound;
    const auto type = type_re.match(text);
    if (type.hasMatch())
        compound.type = type.captured(1);
    const auto id = id_re.match(text);
    if (id.hasMatch())
        compound.id = id.captured(1);
    for (auto it = attribute_re.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString value = match.captured(3).isNull() ? match.captured(4) : match.captured(3);
        compound.attributes.append({match.captured(1), value});
    }
    return compound;
}

// Every selector of the sheet; comments and rule bodies are left out.
std::vector<Selector> parse_selectors(QString sheet)
{
    sheet.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"),
                                    QRegularExpression::DotMatchesEverythingOption));
    // A body ends the selector list before it, like a comma.
    sheet.replace(QRegularExpression(QStringLiteral("\\{[^}]*\\}")), QStringLiteral(","));
    std::vector<Selector> selectors;
    for (const QString& part : sheet.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        Selector selector;
        const QStringList compounds = part.simplified().split(
            QRegularExpression(QStringLiteral("\\s*>\\s*|\\s+")), Qt::SkipEmptyParts);
        for (const QString& compound : compounds)
            selector.push_back(parse_compound(compound));
        if (!selector.empty())
            selectors.push_back(selector);
    }
    return selectors;
}

// Whether a compound can apply to the widget by its type.
bool type_fits(const Compound& compound, const QObject* widget)
{
    return compound.type.isEmpty() || widget->inherits(compound.type.toLatin1().constData());
}

bool has_attribute(const Compound& compound, const QString& name, const QString& value)
{
    for (const auto& [attribute, attribute_value] : compound.attributes) {
        if (attribute == name && attribute_value == value)
            return true;
    }
    return false;
}

// The text a style sheet compares a property value with; empty for the
// values that mean "not marked" (false, an empty text).
QString styled_value(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QString();
    return value.toString();
}

// The offline window's application directory holds no style sheet that
// would shadow the shipped one.
class StyleRules : public test::OfflineWindowTest {
protected:
    void SetUp() override
    {
        const QString sheet = load_app_stylesheet();
        ASSERT_FALSE(sheet.isEmpty()) << "the application style sheet was not found";
        selectors_ = parse_selectors(sheet);
        ASSERT_FALSE(selectors_.empty());
    }

    // The selectors that reach the widget: the application's and those of
    // the style sheets that the widget and its ancestors carry themselves.
    std::vector<Selector> selectors_for(const QWidget* widget) const
    {
        std::vector<Selector> all = selectors_;
        for (const QWidget* w = widget; w; w = w->parentWidget()) {
            if (!w->styleSheet().isEmpty()) {
                const std::vector<Selector> own = parse_selectors(w->styleSheet());
                all.insert(all.end(), own.begin(), own.end());
            }
        }
        return all;
    }

    // Whether some selector addresses the widget by its object name.
    bool name_styled(const QWidget* widget) const
    {
        for (const Selector& selector : selectors_for(widget)) {
            for (const Compound& compound : selector) {
                if (compound.id == widget->objectName() && type_fits(compound, widget))
                    return true;
            }
        }
        return false;
    }

    // Whether some selector addresses the widget's property value: by the
    // widget's own name or by no name, for a type the widget has.
    bool property_styled(const QWidget* widget, const QString& name, const QString& value) const
    {
        for (const Selector& selector : selectors_for(widget)) {
            const Compound& last = selector.back();
            if (has_attribute(last, name, value) && type_fits(last, widget) &&
                (last.id.isEmpty() || last.id == widget->objectName()))
                return true;
        }
        return false;
    }

    // Whether any selector mentions the property with the value.
    bool property_mentioned(const QString& name, const QString& value) const
    {
        for (const Selector& selector : selectors_) {
            for (const Compound& compound : selector) {
                if (has_attribute(compound, name, value))
                    return true;
            }
        }
        return false;
    }

    bool id_mentioned(const QString& name) const
    {
        for (const Selector& selector : selectors_) {
            for (const Compound& compound : selector) {
                if (compound.id == name)
                    return true;
            }
        }
        return false;
    }

    // Checks the object names and marked dynamic properties of the widget
    // and all widgets below it.
    void expect_tree_styled(const QWidget* root)
    {
        QList<const QWidget*> widgets{root};
        for (const QWidget* child : root->findChildren<QWidget*>())
            widgets.append(child);
        for (const QWidget* widget : widgets) {
            const QString name = widget->objectName();
            if (!name.isEmpty() && !name.startsWith(QStringLiteral("qt_")) &&
                !kUnstyledNames.contains(name) && !kToolkitNames.contains(name)) {
                EXPECT_TRUE(name_styled(widget))
                    << "no rule in styles.qss for " << widget->metaObject()->className() << "#"
                    << name.toStdString();
            }
            for (const QByteArray& property : widget->dynamicPropertyNames()) {
                if (property.startsWith("_q_"))
                    continue;
                const QString value = styled_value(widget->property(property.constData()));
                if (value.isEmpty())
                    continue;
                EXPECT_TRUE(property_styled(widget, QString::fromLatin1(property), value))
                    << "no rule in styles.qss for " << widget->metaObject()->className() << "#"
                    << name.toStdString() << "[" << property.toStdString() << "=\""
                    << value.toStdString() << "\"]";
            }
        }
    }

    std::vector<Selector> selectors_;
};

TEST(StyleSheetSelectors, AreReadWithTheirTypeNameAndProperties)
{
    const std::vector<Selector> selectors = parse_selectors(QStringLiteral(
        "/* QLabel#commentedOut { } */\n"
        "QFrame#dropZone[dragHover=\"true\"]:hover,\nQLabel#a { color: red; }\n"
        "QTableWidget#table QHeaderView::section { padding: 8px; }\n"
        "QLineEdit[invalid=true] { border: 1px solid red; }"));
    ASSERT_EQ(selectors.size(), 4u);
    EXPECT_EQ(selectors[0][0].type, "QFrame");
    EXPECT_EQ(selectors[0][0].id, "dropZone");
    EXPECT_TRUE(has_attribute(selectors[0][0], "dragHover", "true"));
    EXPECT_EQ(selectors[1][0].id, "a");
    ASSERT_EQ(selectors[2].size(), 2u);
    EXPECT_EQ(selectors[2][0].id, "table");
    EXPECT_EQ(selectors[2][1].type, "QHeaderView");
    EXPECT_TRUE(has_attribute(selectors[3][0], "invalid", "true"));
}

TEST_F(StyleRules, EveryNamedWidgetOfTheWindowHasARule)
{
    expect_tree_styled(&window());
}

TEST_F(StyleRules, EveryNamedWidgetOfTheDialogsHasARule)
{
    std::vector<std::unique_ptr<QWidget>> dialogs;
    dialogs.push_back(CopyrightSignatureHelpDialog::for_watermark_signature());
    dialogs.push_back(CopyrightSignatureHelpDialog::for_blockchain_evidence());
    dialogs.push_back(CopyrightSignatureHelpDialog::for_extract_evidence());
    dialogs.push_back(std::make_unique<CopyrightSignatureRequiredDialog>());
    dialogs.push_back(std::make_unique<EvidenceImageRequiredDialog>());
    dialogs.push_back(std::make_unique<SingleEvidenceSuccessDialog>(
        QStringLiteral("EV-20261221-0001"), QDir::temp().filePath(QStringLiteral("shoe.png"))));
    for (const auto& dialog : dialogs)
        expect_tree_styled(dialog.get());
}

TEST_F(StyleRules, EveryDropZoneHasAHoverLookWhileAnImageIsDraggedOverIt)
{
    const QList<DropZone*> zones = window().findChildren<DropZone*>();
    ASSERT_FALSE(zones.isEmpty());
    const auto mime = test::mime_with_urls({QDir::temp().filePath(QStringLiteral("product.png"))});
    for (DropZone* zone : zones) {
        test::send_drag_enter(*zone, *mime);
        ASSERT_TRUE(zone->property("dragHover").toBool()) << zone->objectName().toStdString();
        expect_tree_styled(zone);
    }
}

// What the code relies on must not be taken away by a broader rule: a bar
// that the code makes show its percentage draws it, though the general
// progress-bar rule makes the text of the thin bars transparent.
TEST_F(StyleRules, AProgressBarShowingItsTextDrawsIt)
{
    qApp->setStyleSheet(load_app_stylesheet());
    int checked = 0;
    for (QProgressBar* bar : window().findChildren<QProgressBar*>()) {
        if (!bar->isTextVisible())
            continue;
        ++checked;
        bar->ensurePolished();
        const int value = bar->value();
        bar->setValue(bar->minimum());  // no chunk: only the text can be dark
        const QImage picture = bar->grab().toImage();
        bar->setValue(value);
        int dark = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (picture.pixelColor(x, y).lightness() < 128)
                    ++dark;
            }
        }
        EXPECT_GT(dark, 0) << "QProgressBar#" << bar->objectName().toStdString()
                           << " shows its text but nothing of it is drawn";
    }
    qApp->setStyleSheet(QString());
    EXPECT_GT(checked, 0) << "no progress bar shows its text";
}

// What the source of the interface sets: object names and property values
// written as literals. Names and values computed at run time are covered by
// the widget tree checks above.
TEST_F(StyleRules, EveryNameAndPropertyTheSourceSetsHasARule)
{
    const QString source_dir = QStringLiteral(QT_TESTCASE_SOURCEDIR "/../../src/gui");
    ASSERT_TRUE(QFileInfo(source_dir).isDir()) << source_dir.toStdString();
    static const QRegularExpression name_re(
        QStringLiteral("setObjectName\\(\\s*(?:QStringLiteral\\()?\"([^\"]+)\""));
    static const QRegularExpression property_re(
        QStringLiteral("setProperty\\(\\s*\"([A-Za-z_][A-Za-z0-9_]*)\"\\s*,\\s*([^;]*)\\)\\s*;"));
    static const QRegularExpression literal_re(QStringLiteral("\"([^\"]*)\""));
    int files = 0;
    for (QDirIterator it(source_dir, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        ++files;
        const QString where = QDir(source_dir).relativeFilePath(path);
        for (auto match = name_re.globalMatch(text); match.hasNext();) {
            const QString name = match.next().captured(1);
            // A style sheet of the file's own (a page that styles itself)
            // may address the name.
            const QRegularExpression own_rule(QStringLiteral("#") + QRegularExpression::escape(name)
                                              + QStringLiteral("(?![A-Za-z0-9_-])"));
            if (!kUnstyledNames.contains(name) && !text.contains(own_rule)) {
                EXPECT_TRUE(id_mentioned(name))
                    << "no rule in styles.qss for #" << name.toStdString() << " (" << where.toStdString() << ")";
            }
        }
        for (auto match = property_re.globalMatch(text); match.hasNext();) {
            const auto found = match.next();
            const QString property = found.captured(1);
            QStringList values;
            for (auto literal = literal_re.globalMatch(found.captured(2)); literal.hasNext();)
                values << literal.next().captured(1);
            if (values.isEmpty())  // a flag: its marked state is "true"
                values << QStringLiteral("true");
            for (const QString& value : values) {
                if (value.isEmpty() || value == QStringLiteral("false"))
                    continue;
                EXPECT_TRUE(property_mentioned(property, value))
                    << "no rule in styles.qss for [" << property.toStdString() << "=\""
                    << value.toStdString() << "\"] (" << where.toStdString() << ")";
            }
        }
    }
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace tessivo::gui
