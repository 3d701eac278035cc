// The font lists (on a font configuration of Inter and Debian's DejaVu, Liberation and Noto folders),
// the family rule, the family, style and size fields, and the token tabs, through real clicks.

#include "ui/controls/FontFields.h"
#include "ui/controls/FontPicker.h"
#include "ui/controls/Fonts.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/OverlayManager.h"
#include "ui/controls/PickList.h"
#include "ui/controls/TokenTabs.h"
#include "ui/controls/VariableBinding.h"

#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "core/model/Variable.h"
#include "core/model/VariableScope.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "render/text/FontLibrary.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace fontfieldstest {

using namespace pelto;

std::vector<QString> qnames(std::initializer_list<const char*> list) {
    std::vector<QString> out;
    for (const char* n : list) {
        out.push_back(QString::fromUtf8(n));
    }
    return out;
}

/// Puts the standard sources back after a test that replaced them.
struct StandardSourcesAfter {
    ~StandardSourcesAfter() { Fonts::setSourcesForTesting(Fonts::Sources::standard()); }
};

TEST(Fonts, FamiliesAndStylesComeFromTheFontLibraryInItsOrder) {
    StandardSourcesAfter restore;
    Fonts::setSourcesForTesting(Fonts::Sources::standard());
    const std::vector<QString>& families = Fonts::families();
    std::vector<QString> library;
    for (const std::string& f : FontLibrary::families()) {
        library.push_back(QString::fromStdString(f));
    }
    EXPECT_EQ(families, library);
    for (const char* wanted : {"Inter", "DejaVu Sans", "DejaVu Serif"}) {
        EXPECT_NE(std::find(families.begin(), families.end(), QString::fromUtf8(wanted)), families.end())
            << wanted;
    }
    const auto dejavu = std::find(families.begin(), families.end(), QStringLiteral("DejaVu Sans"));
    const auto inter = std::find(families.begin(), families.end(), QStringLiteral("Inter"));
    EXPECT_LT(dejavu, inter) << "sorted by name, case ignored";

    const std::vector<QString>& sans = Fonts::styles(QStringLiteral("DejaVu Sans"));
    ASSERT_FALSE(sans.empty());
    const auto book = std::find(sans.begin(), sans.end(), QStringLiteral("Book"));
    const auto bold = std::find(sans.begin(), sans.end(), QStringLiteral("Bold"));
    ASSERT_NE(book, sans.end());
    ASSERT_NE(bold, sans.end());
    EXPECT_LT(book, bold) << "lightest first";
    EXPECT_EQ(&Fonts::styles(QStringLiteral("DejaVu Sans")), &sans) << "asked once, kept";
}

TEST(Fonts, AnUnknownFamilyGetsRegularOnceAndKeepsIt) {
    StandardSourcesAfter restore;
    int libraryAsked = 0;
    int platformAsked = 0;
    Fonts::Sources sources = Fonts::Sources::standard();
    sources.libraryStyles = [&](const QString& f) {
        ++libraryAsked;
        return Fonts::Sources::standard().libraryStyles(f);
    };
    sources.platformStyles = [&](const QString&) {
        ++platformAsked;
        return std::vector<QString>{};
    };
    Fonts::setSourcesForTesting(sources);
    EXPECT_EQ(Fonts::styles(QStringLiteral("No Such Family 7")), qnames({"Regular"}));
    EXPECT_EQ(Fonts::styles(QStringLiteral("No Such Family 7")), qnames({"Regular"}));
    EXPECT_EQ(libraryAsked, 1);
    EXPECT_EQ(platformAsked, 1) << "the fallback answer is cached too";
}

TEST(Fonts, WithoutLibraryFamiliesThePlatformListIsUsedInCharacterOrder) {
    StandardSourcesAfter restore;
    Fonts::Sources sources;
    sources.libraryFamilies = [] { return std::vector<QString>{}; };
    sources.platformFamilies = [] { return qnames({"beta", ".Hidden", "Zeta", "Alpha", "alpha"}); };
    sources.libraryStyles = [](const QString&) { return std::vector<QString>{}; };
    sources.platformStyles = [](const QString& f) {
        return f == QStringLiteral("Zeta") ? qnames({"Medium", "Light", "Medium"}) : std::vector<QString>{};
    };
    Fonts::setSourcesForTesting(sources);
    EXPECT_EQ(Fonts::families(), qnames({"Alpha", "Zeta", "alpha", "beta"}));
    EXPECT_EQ(Fonts::styles(QStringLiteral("Zeta")), qnames({"Medium", "Light", "Medium"}))
        << "the platform's members in its order";

    // The real platform list (Qt's database on the same Fontconfig) as the fallback.
    Fonts::Sources platform = Fonts::Sources::standard();
    platform.libraryFamilies = [] { return std::vector<QString>{}; };
    const std::vector<QString> fallback = Fonts::familiesFrom(platform);
    EXPECT_NE(std::find(fallback.begin(), fallback.end(), QStringLiteral("DejaVu Sans")), fallback.end());
    EXPECT_TRUE(std::is_sorted(fallback.begin(), fallback.end()));
}

TEST(Fonts, TheFamilyRuleKeepsFallsBackToRegularOrTakesTheFirst) {
    const struct {
        std::vector<QString> listed;
        const char* style;
        const char* result;
    } cases[] = {
        {qnames({"Regular", "Bold"}), "Bold", "Bold"},
        {qnames({"Regular", "Medium"}), "Bold", "Regular"},
        {qnames({"Light", "Medium"}), "Bold", "Light"},
        {{}, "Bold", "Regular"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fonts::styleForFamily(c.listed, QString::fromUtf8(c.style)), QString::fromUtf8(c.result))
            << c.style;
    }
}

// ---- Fields and tabs

struct Tokens {
    Document doc;
    std::string family, size, weight;
    Tokens() {
        const std::string collection = addCollection(doc, "Type");
        family = add("font-sans", collection, VariableType::string, {VariableScope::fontFamily});
        size = add("text-lg", collection, VariableType::number, {VariableScope::fontSize});
        weight = add("font-weight-bold", collection, VariableType::number, {VariableScope::fontWeight});
    }
    std::string add(std::string name, const std::string& collection, VariableType type,
                    std::vector<VariableScope> scopes) {
        const std::string id = addVariable(doc, std::move(name), collection, type, std::nullopt).value();
        doc.variables.write().at(id).scopes = std::move(scopes);
        return id;
    }
};

struct BinderCall {
    std::optional<std::string> variable;
    std::vector<std::string> keys;
    bool withIDs = false;
};

struct Fixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Tokens tokens;
    Editor editor{tokens.doc, clock};
    MenuPanel::Session menus{clock};
    OverlayManager overlays{clock};
    QWidget window;
    std::vector<BinderCall> binds;

    Fixture() {
        VariableBinding::setBinder([this](Editor&, const std::optional<std::string>& variable,
                                          const std::vector<std::string>& keys,
                                          const std::optional<std::vector<NodeID>>& ids) {
            binds.push_back({variable, keys, ids.has_value()});
        });
        window.setGeometry(0, 0, 800, 600);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ~Fixture() { VariableBinding::setBinder({}); }
    void place(QWidget& w) {
        w.setParent(&window);
        w.setGeometry(560, 100, 200, 32);
        w.show();
    }
    void settle() {
        clock->advance(0.3);
        QApplication::processEvents();
    }
};

TEST(TokenTabs, TheFirstTabFollowsTheBindingAndAClickOverridesIt) {
    Fixture f;
    int built = 0;
    const auto primary = [&built]() -> std::unique_ptr<QWidget> {
        ++built;
        return std::make_unique<QWidget>();
    };
    const struct {
        const char* label;
        std::optional<QString> title;
        FieldBinding::BoundNames bound;
        bool tokens;
    } cases[] = {
        {"unbound", QStringLiteral("Fonts"), {}, false},
        {"bound", QStringLiteral("Fonts"), {{"fontFamily", "font-sans"}}, true},
        {"no primary", std::nullopt, {}, true},
    };
    for (const auto& c : cases) {
        TokenTabs tabs(c.title, FieldBinding(f.editor, "fontFamily", c.bound, VariableType::string), primary,
                       {});
        EXPECT_EQ(tabs.tokensActive(), c.tokens) << c.label;
        EXPECT_EQ(tabs.tokenList() != nullptr, c.tokens) << c.label;
        EXPECT_EQ(tabs.primaryTab() != nullptr, c.title.has_value()) << c.label;
        if (!c.title) {
            tabs.choose(false);
            EXPECT_TRUE(tabs.tokensActive()) << "nothing else to show";
        }
    }

    // A bound field switched to its primary tab keeps it when the binding changes.
    TokenTabs tabs(QStringLiteral("Fonts"),
                   FieldBinding(f.editor, "fontFamily", {{"fontFamily", "font-sans"}}, VariableType::string),
                   primary, {});
    f.place(tabs);
    tabs.setGeometry(500, 100, 240, 300);
    QTest::mouseClick(tabs.primaryTab(), Qt::LeftButton);
    EXPECT_FALSE(tabs.tokensActive());
    ASSERT_NE(tabs.primaryContent(), nullptr);
    tabs.setBinding(FieldBinding(f.editor, "fontFamily", {}, VariableType::string));
    EXPECT_FALSE(tabs.tokensActive());
}

TEST(TokenTabs, PickAndDetachActOnAllKeysOfTheSelectionAndCallDoneOnce) {
    Fixture f;
    int done = 0;
    FieldBinding binding(f.editor, std::vector<std::string>{"fontStyle", "fontWeight"},
                         {{"fontStyle", "font-weight-bold"}, {"fontWeight", "font-weight-bold"}},
                         VariableType::number, std::vector<NodeID>{NodeID(7)});
    TokenTabs tabs(std::nullopt, binding, {}, [&done] { ++done; });
    ASSERT_NE(tabs.tokenList(), nullptr);
    ASSERT_NE(tabs.tokenList()->footerButton(), nullptr) << "bound: the footer detaches";
    tabs.tokenList()->setQuery({});
    // Pick through the list's own callback road: a click on the row.
    f.place(tabs);
    tabs.setGeometry(500, 50, 240, 400);
    QApplication::processEvents();
    const std::optional<QRect> row = tabs.tokenList()->rowRect(QString::fromStdString(f.tokens.weight));
    ASSERT_TRUE(row.has_value());
    QTest::mouseClick(const_cast<QWidget*>(&tabs.tokenList()->rowsView()), Qt::LeftButton, {}, row->center());
    ASSERT_EQ(f.binds.size(), 1u);
    EXPECT_EQ(f.binds[0].variable, f.tokens.weight);
    EXPECT_EQ(f.binds[0].keys, (std::vector<std::string>{"fontStyle", "fontWeight"}));
    EXPECT_FALSE(f.binds[0].withIDs) << "the tabs act on the selection";
    EXPECT_EQ(done, 1);

    QTest::mouseClick(tabs.tokenList()->footerButton(), Qt::LeftButton);
    ASSERT_EQ(f.binds.size(), 2u);
    EXPECT_EQ(f.binds[1].variable, std::nullopt);
    EXPECT_EQ(done, 2);

    TokenTabs unbound(std::nullopt, FieldBinding(f.editor, "fontSize", {}, VariableType::number), {}, {});
    EXPECT_EQ(unbound.tokenList()->footerButton(), nullptr) << "nothing to detach";
    EXPECT_EQ(unbound.tokenList()->shownEmptyText(), QString());
}

TEST(TokenTabs, TheCloseButtonClosesTheOverlayWithoutDoneOrEdit) {
    Fixture f;
    int done = 0;
    QWidget anchor(&f.window);
    anchor.setGeometry(560, 100, 200, 32);
    anchor.show();
    OverlayHost host(f.overlays, anchor, 240, OverlayPlacement::leftOfColumn);
    TokenTabs* tabs = nullptr;
    host.content = [&]() -> std::unique_ptr<QWidget> {
        auto t = std::make_unique<TokenTabs>(
            QStringLiteral("Sizes"), FieldBinding(f.editor, "fontSize", {}, VariableType::number),
            [] { return std::make_unique<QWidget>(); }, [&done] { ++done; });
        tabs = t.get();
        return t;
    };
    host.setPresented(true);
    f.settle();
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(host.controller() && host.controller()->isOpen());
    QTest::mouseClick(&tabs->closeButton(), Qt::LeftButton);
    f.settle();
    EXPECT_FALSE(host.isPresented());
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(f.binds.empty());
}

TEST(FontFields, LabelsShowFamilyStyleMixedOrTheBoundToken) {
    Fixture f;
    const FieldBinding::BoundNames bound{{"fontFamily", "font-sans"}, {"fontWeight", "font-weight-bold"}};
    const struct {
        const char* label;
        std::optional<QString> family;
        FieldBinding::BoundNames bound;
        bool tokens;
        const char* text;
        bool token;
    } cases[] = {
        {"family", QStringLiteral("Inter"), {}, true, "Inter", false},
        {"mixed", std::nullopt, {}, true, "Mixed", false},
        {"bound with tokens", QStringLiteral("Inter"), bound, true, "sans", true},
        {"bound without tokens", QStringLiteral("Inter"), bound, false, "Inter", false},
    };
    for (const auto& c : cases) {
        FontFamilyField field(f.editor, f.menus, f.overlays, {.family = c.family, .bound = c.bound, .tokens = c.tokens});
        EXPECT_EQ(field.shownText(), QString::fromUtf8(c.text)) << c.label;
        EXPECT_EQ(field.showsToken(), c.token) << c.label;
    }
    FontStyleField mixedFamily(f.editor, f.overlays, {.family = std::nullopt, .style = QStringLiteral("Bold")});
    f.place(mixedFamily);
    EXPECT_FALSE(mixedFamily.isEnabled()) << "no family: inactive";
    QTest::mouseClick(&mixedFamily, Qt::LeftButton);
    EXPECT_FALSE(mixedFamily.isOpen());
    FontStyleField boundStyle(f.editor, f.overlays,
                              {.family = QStringLiteral("Inter"), .style = QStringLiteral("Bold"), .bound = bound});
    EXPECT_EQ(boundStyle.shownText(), QStringLiteral("bold")) << "always shows a bound weight token";
    EXPECT_TRUE(boundStyle.showsToken());
}

TEST(FontFields, PickingAFamilyClosesTheOverlayBeforeTheCallerRuns) {
    Fixture f;
    std::vector<std::pair<QString, bool>> picks;
    FontFamilyField* field = nullptr;
    FontFamilyField::Options options{.family = QStringLiteral("Inter"), .tokens = true};
    options.onPick = [&](const QString& family) { picks.emplace_back(family, field->isOpen()); };
    field = new FontFamilyField(f.editor, f.menus, f.overlays, options);
    f.place(*field);
    QTest::mouseClick(field, Qt::LeftButton);
    f.settle();
    ASSERT_TRUE(field->isOpen());
    ASSERT_NE(field->tokenTabs(), nullptr);
    EXPECT_FALSE(field->tokenTabs()->tokensActive()) << "unbound: the Fonts tab first";
    ASSERT_NE(field->picker(), nullptr);
    EXPECT_FALSE(field->picker()->options().showsHeader) << "the tabs carry the title";
    field->picker()->setQuery(QStringLiteral("DejaVu Serif"));
    field->picker()->submit();
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].first, QStringLiteral("DejaVu Serif"));
    EXPECT_FALSE(picks[0].second);
    delete field;

    FontFamilyField plain(f.editor, f.menus, f.overlays, {.family = QStringLiteral("Inter"), .tokens = false});
    f.place(plain);
    QTest::mouseClick(&plain, Qt::LeftButton);
    f.settle();
    ASSERT_NE(plain.picker(), nullptr);
    EXPECT_EQ(plain.tokenTabs(), nullptr);
    EXPECT_TRUE(plain.picker()->options().showsHeader);
    EXPECT_EQ(plain.picker()->options().title, QStringLiteral("Fonts"));
}

TEST(FontFields, TheSizeListMarksTheValueAndAPickCommitsTheSize) {
    const std::vector<PickItem> mixed = FontSizeField::items(std::nullopt);
    ASSERT_EQ(mixed.size(), 16u);
    EXPECT_EQ(mixed.front().title, QStringLiteral("10"));
    EXPECT_EQ(mixed.back().title, QStringLiteral("128"));
    EXPECT_TRUE(std::none_of(mixed.begin(), mixed.end(), [](const PickItem& i) { return i.isSelected; }));
    const std::vector<PickItem> at24 = FontSizeField::items(24.0);
    EXPECT_EQ(std::count_if(at24.begin(), at24.end(), [](const PickItem& i) { return i.isSelected; }), 1);
    EXPECT_TRUE(at24[8].isSelected);

    Fixture f;
    std::vector<NumberEdit> edits;
    FontSizeField field(f.menus, f.overlays, {.value = std::nullopt, .onEdit = [&](const NumberEdit& e) { edits.push_back(e); }});
    f.place(field);
    QTest::mouseClick(&field.chevron(), Qt::LeftButton);
    f.settle();
    ASSERT_TRUE(field.isOpen());
    EXPECT_EQ(field.tokenTabs(), nullptr) << "no binding: the plain size list";
    ASSERT_NE(field.sizeList(), nullptr);
    QApplication::processEvents();
    const std::optional<QRect> row = field.sizeList()->rowRect(QStringLiteral("24"));
    ASSERT_TRUE(row.has_value());
    QTest::mouseClick(const_cast<QWidget*>(&field.sizeList()->rowsView()), Qt::LeftButton, {}, row->center());
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].phase, NumberEdit::Phase::commit);
    for (double current : {9.0, 24.0, 300.0}) {
        EXPECT_EQ(edits[0](current), 24.0);
    }
    EXPECT_FALSE(field.isOpen());
    EXPECT_FALSE(FontSizeField::pickEdit(QStringLiteral("x")).has_value());

    FontSizeField bound(f.menus, f.overlays,
                        {.value = 16.0, .bind = FieldBinding(f.editor, "fontSize", {}, VariableType::number)});
    f.place(bound);
    QTest::mouseClick(&bound.chevron(), Qt::LeftButton);
    f.settle();
    ASSERT_NE(bound.tokenTabs(), nullptr);
    ASSERT_NE(bound.tokenTabs()->primaryTab(), nullptr);
}

TEST(FontFields, TheStyleListListsTheFamilysStyles) {
    StandardSourcesAfter restore;
    Fonts::setSourcesForTesting(Fonts::Sources::standard());
    const std::vector<PickItem> items = FontStyleField::items(QStringLiteral("DejaVu Sans"), QStringLiteral("Bold"));
    ASSERT_EQ(items.size(), Fonts::styles(QStringLiteral("DejaVu Sans")).size());
    for (const PickItem& item : items) {
        EXPECT_EQ(item.isSelected, item.id == QStringLiteral("Bold")) << item.id.toStdString();
    }
    EXPECT_EQ(FontStyleField::items(std::nullopt, std::nullopt).size(), 1u) << "the empty family: Regular";
}

} // namespace fontfieldstest
