// Variable binding: which tokens fit which keys, the token list, the common bound name, and the
// field's right-click menu and token list through real routing.

#include "ui/controls/VariableBinding.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/MenuView.h"
#include "ui/controls/OverlayManager.h"

#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "core/model/TokenCategory.h"
#include "core/model/Variable.h"
#include "core/model/VariableScope.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"

#include <QAction>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace variablebindingtest {

using namespace pelto;
using S = VariableScope;

Variable variable(VariableType type, std::vector<VariableScope> scopes) {
    Variable v("V:00000001", "token", "C:00000001", type);
    v.scopes = std::move(scopes);
    return v;
}

TEST(VariableBinding, ScopesDecideWhichKeysATokenFits) {
    const struct {
        VariableType type;
        std::vector<VariableScope> scopes;
        const char* key;
        bool fits;
    } cases[] = {
        {VariableType::number, {S::widthHeight}, "minWidth", true},
        {VariableType::number, {S::widthHeight}, "gap", false},
        {VariableType::number, {S::allScopes}, "gap", true},
        {VariableType::number, {}, "gap", true},
        {VariableType::number, {S::opacity}, "effects/0/radius", false},
        {VariableType::number, {S::effectFloat}, "effects/0/radius", true},
        {VariableType::number, {S::duration}, "reactions/1/duration", true},
        {VariableType::number, {S::gap}, "reactions/1/duration", false},
        {VariableType::color, {S::textFill}, "fills/0", true},
        {VariableType::number, {S::fontWeight}, "fontStyle", true},
        {VariableType::number, {S::fontStyle}, "fontStyle", false},
        {VariableType::number, {S::cornerRadius}, "bottomLeftRadius", true},
        {VariableType::number, {S::gap}, "paddingLeft", true},
        {VariableType::number, {S::strokeFloat}, "strokeWeight", true},
        {VariableType::number, {S::widthHeight}, "Width", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VariableBinding::fits(variable(c.type, c.scopes), c.key), c.fits) << c.key;
    }
    EXPECT_EQ(VariableBinding::scopeFor("effectsX"), std::nullopt) << "only the prefix with its slash counts";
}

TEST(FieldBinding, SeveralKeysShareANameOnlyWhenAllAgree) {
    Editor editor(Document::empty(), std::make_shared<FakeClock>());
    using Names = FieldBinding::BoundNames;
    const std::vector<std::string> padding{"paddingTop", "paddingLeft"};
    const struct {
        const char* label;
        Names bound;
        std::optional<std::string> name;
    } cases[] = {
        {"same token", {{"paddingTop", "space/md"}, {"paddingLeft", "space/md"}}, "space/md"},
        {"two tokens", {{"paddingTop", "space/md"}, {"paddingLeft", "space/lg"}}, std::nullopt},
        {"one unbound", {{"paddingTop", "space/md"}}, std::nullopt},
        {"none bound", {{"gap", "space/md"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        const FieldBinding b(editor, padding, c.bound, VariableType::number);
        EXPECT_EQ(b.name, c.name) << c.label;
        EXPECT_EQ(b.key, "paddingTop");
        EXPECT_EQ(b.keys, padding);
    }
    const FieldBinding single(editor, "gap", {{"gap", "space/md"}}, VariableType::number);
    EXPECT_EQ(single.name, "space/md");
    EXPECT_EQ(single.keys, std::vector<std::string>{"gap"});
}

struct Tokens {
    Document doc = Document::empty();
    std::string brand, system, colorAccent, spacing, width, boolean, text, family, twin;

    Tokens() {
        brand = addCollection(doc, "Brand");
        system = addCollection(doc, "System");
        width = add("size/card", brand, VariableType::number, VariableValue(240.0), {S::widthHeight});
        colorAccent = add("brand/primary/color-accent", brand, VariableType::color, std::nullopt,
                          {S::textFill}, TokenCategory::color);
        spacing = add("spacing-md", brand, VariableType::number, VariableValue(16.0), {S::gap},
                      TokenCategory::spacing);
        boolean = add("flags/dark", brand, VariableType::boolean, std::nullopt, {S::allScopes});
        text = add("label", brand, VariableType::string, std::nullopt, {S::allScopes});
        family = add("font-sans", brand, VariableType::string, std::nullopt, {S::fontFamily});
        twin = add("spacing-md", system, VariableType::number, VariableValue(8.0), {S::gap},
                   TokenCategory::spacing);
        // A collection that lists a variable the table no longer has.
        doc.collections.write()[0].variableIDs.push_back("V:deadbeef");
    }
    std::string add(std::string name, const std::string& collection, VariableType type,
                    std::optional<VariableValue> value, std::vector<VariableScope> scopes,
                    std::optional<TokenCategory> category = std::nullopt) {
        const std::string id = addVariable(doc, std::move(name), collection, type, std::move(value)).value();
        Variable& v = doc.variables.write().at(id);
        v.scopes = std::move(scopes);
        v.category = category;
        return id;
    }
};

QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

TEST(VariableBinding, TheTokenListGroupsByCategoryAndMarksTheBoundName) {
    Tokens t;
    Editor editor(t.doc, std::make_shared<FakeClock>());

    const FieldBinding gap(editor, "gap", {{"gap", "spacing-md"}}, VariableType::number);
    const std::vector<PickItem> spacing = VariableBinding::items(gap);
    ASSERT_EQ(spacing.size(), 2u) << "the width token does not fit gap";
    for (const PickItem& item : spacing) {
        EXPECT_EQ(item.title, QStringLiteral("md"));
        EXPECT_TRUE(item.isSelected) << "both tokens named spacing-md carry the check";
        EXPECT_EQ(item.group, q(title(TokenCategory::spacing)));
        EXPECT_EQ(item.symbol, q(ThemeSym::symbol(TokenCategory::spacing)));
    }
    EXPECT_EQ(spacing[0].id, q(t.spacing));
    EXPECT_EQ(spacing[1].id, q(t.twin));
    EXPECT_EQ(spacing[0].subtitle, q(display(TokenCategory::spacing, VariableValue(16.0))));

    const FieldBinding width(editor, "minWidth", {}, VariableType::number);
    const std::vector<PickItem> sizes = VariableBinding::items(width);
    ASSERT_EQ(sizes.size(), 1u) << "gap tokens do not fit minWidth";
    EXPECT_EQ(sizes[0].id, q(t.width));
    EXPECT_FALSE(sizes[0].isSelected) << "nothing bound";
    EXPECT_EQ(sizes[0].subtitle,
              q(display(*tokenCategoryOf(t.doc.variables.find(t.width)->second), VariableValue(240.0))));

    const FieldBinding fill(editor, "fills/0", {}, VariableType::color);
    const std::vector<PickItem> colors = VariableBinding::items(fill);
    ASSERT_EQ(colors.size(), 1u) << "colour tokens are not filtered by scope";
    EXPECT_EQ(colors[0].title, QStringLiteral("accent"));
    EXPECT_EQ(colors[0].group, q(title(TokenCategory::color)) + QStringLiteral(" · brand / primary"));

    const FieldBinding label(editor, "characters", {}, VariableType::string);
    const std::vector<PickItem> strings = VariableBinding::items(label);
    ASSERT_EQ(strings.size(), 2u) << "only strings for a string field";
    EXPECT_EQ(strings[0].id, q(t.family)) << "categorised first, though walked second";
    EXPECT_EQ(strings[0].title, QStringLiteral("sans"));
    EXPECT_EQ(strings[1].id, q(t.text));
    EXPECT_EQ(strings[1].group, QStringLiteral("Other")) << "no category, no folder";
    EXPECT_EQ(strings[1].subtitle, QStringLiteral("Brand")) << "no category: the collection's name";
    EXPECT_EQ(strings[1].symbol, QStringLiteral("text-2"));

    const std::vector<PickItem> flags =
        VariableBinding::items(FieldBinding(editor, "visible", {}, VariableType::boolean));
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0].group, QStringLiteral("Other · flags"));
    EXPECT_EQ(flags[0].symbol, QStringLiteral("settings-toggle-1"));
    EXPECT_EQ(flags[0].title, QStringLiteral("dark"));

    EXPECT_EQ(VariableBinding::items(FieldBinding(editor, "fontFamily", {}, VariableType::number)).size(), 0u)
        << "no number token fits fontFamily";
}

struct AreaFixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    MenuPanel::Session session{clock};
    OverlayManager overlays{clock};
    Tokens tokens;
    Editor editor{tokens.doc, clock};
    QWidget window;
    QWidget* field = new QWidget(&window);
    VariableBinding::Area* area = nullptr;
    struct Call {
        std::optional<std::string> variable;
        std::vector<std::string> keys;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;

    explicit AreaFixture(FieldBinding::BoundNames bound) {
        VariableBinding::setBinder([this](Editor& e, const std::optional<std::string>& id,
                                          const std::vector<std::string>& keys,
                                          const std::optional<std::vector<NodeID>>&) {
            EXPECT_EQ(&e, &editor);
            calls.push_back({id, keys});
        });
        window.setGeometry(100, 100, 600, 500);
        field->setGeometry(300, 40, 120, 32);
        area = new VariableBinding::Area(session, overlays, *field,
                                         FieldBinding(editor,
                                                      std::vector<std::string>{"paddingTop", "paddingLeft"},
                                                      bound, VariableType::number));
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ~AreaFixture() {
        session.closeAll();
        overlays.closeAll();
        VariableBinding::setBinder({});
    }
    QStringList menuTitles() const {
        QStringList out;
        for (const MenuPanel::MenuView::Row& row : session.level(0)->view().rows()) {
            if (row.item) {
                out << row.item->text();
            }
        }
        return out;
    }
};

TEST(VariableBinding, TheRightClickMenuOffersApplyAndDetachWhileBound) {
    {
        AreaFixture f(FieldBinding::BoundNames{{"paddingTop", "spacing-md"}, {"paddingLeft", "spacing-md"}});
        QTest::mouseClick(f.field, Qt::RightButton, {}, QPoint(20, 10));
        ASSERT_TRUE(f.session.isOpen());
        EXPECT_EQ(f.menuTitles(),
                  (QStringList{QStringLiteral("Apply token…"), QStringLiteral("Detach token")}));
        f.session.closeAll();
        f.area->entries()[1]->action();
        EXPECT_EQ(f.calls, (std::vector<AreaFixture::Call>{{std::nullopt, {"paddingTop", "paddingLeft"}}}));
    }
    AreaFixture f(FieldBinding::BoundNames{{"paddingTop", "spacing-md"}});
    QTest::mouseClick(f.field, Qt::RightButton, {}, QPoint(20, 10));
    ASSERT_TRUE(f.session.isOpen());
    EXPECT_EQ(f.menuTitles(), QStringList{QStringLiteral("Apply token…")})
        << "keys disagree: nothing to detach";
    f.area->setBinding(std::nullopt);
    f.session.closeAll();
    QTest::mouseClick(f.field, Qt::RightButton, {}, QPoint(20, 10));
    EXPECT_FALSE(f.session.isOpen()) << "no binding, no menu";
}

TEST(VariableBinding, PickingATokenClosesTheListThenBindsEveryKey) {
    AreaFixture f(FieldBinding::BoundNames{});
    f.area->entries()[0]->action();
    ASSERT_TRUE(f.area->isOpen());
    PickList* list = f.area->list();
    ASSERT_NE(list, nullptr);
    const auto row = list->rowRect(q(f.tokens.twin));
    ASSERT_TRUE(row);
    QWidget* rows = const_cast<QWidget*>(&list->rowsView());
    QTest::mouseClick(rows, Qt::LeftButton, {}, row->center());
    EXPECT_FALSE(f.area->isOpen());
    EXPECT_EQ(f.calls, (std::vector<AreaFixture::Call>{{f.tokens.twin, {"paddingTop", "paddingLeft"}}}));
}

} // namespace variablebindingtest
