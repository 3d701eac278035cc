// The numeric field's token controls through real routing: the chevron button and the chip open the
// token list below the field, picking binds every key of the field, detaching gives the number back,
// and the right-click menu offers the same. A recorder stands in for the inspector: it performs the
// binding and rebuilds the field from the layers' bound names, as the inspector does after an edit.

#include "ui/controls/FieldTextField.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/MenuView.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/OverlayManager.h"
#include "ui/controls/PickList.h"
#include "ui/controls/VariableBinding.h"

#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "core/model/Variable.h"
#include "core/model/VariableScope.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace numberfieldtokenstest {

using namespace pelto;

/// Two spacing tokens that fit "gap" and a width token that does not.
struct Tokens {
    Document doc = Document::empty();
    std::string small, medium, width;

    Tokens() {
        const std::string collection = addCollection(doc, "Brand");
        small = add("spacing-sm", collection, VariableScope::gap);
        medium = add("space/spacing-md", collection, VariableScope::gap);
        width = add("size/card", collection, VariableScope::widthHeight);
    }
    std::string add(std::string name, const std::string& collection, VariableScope scope) {
        const std::string id =
            addVariable(doc, std::move(name), collection, VariableType::number, VariableValue(8.0)).value();
        doc.variables.write().at(id).scopes = {scope};
        return id;
    }
    [[nodiscard]] std::string nameOf(const std::string& id) const {
        return doc.variables.find(id)->second.name;
    }
};

struct Fixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    MenuPanel::Session session{clock};
    OverlayManager overlays{clock};
    Tokens tokens;
    Editor editor{tokens.doc, clock};
    QWidget window;
    NumberField* field = nullptr;
    std::vector<std::string> keys;
    FieldBinding::BoundNames bound;
    NumberField::Options options;

    struct Bind {
        std::optional<std::string> variable;
        std::vector<std::string> keys;
        bool operator==(const Bind&) const = default;
    };
    std::vector<Bind> binds;
    int edits = 0;

    explicit Fixture(FieldBinding::BoundNames names = {}, NumberField::Options base = {},
                     std::vector<std::string> fieldKeys = {"paddingTop", "paddingLeft"})
        : keys(std::move(fieldKeys)), bound(std::move(names)), options(std::move(base)) {
        VariableBinding::setBinder([this](Editor& e, const std::optional<std::string>& id,
                                          const std::vector<std::string>& boundKeys,
                                          const std::optional<std::vector<NodeID>>&) {
            EXPECT_EQ(&e, &editor);
            binds.push_back({id, boundKeys});
            for (const std::string& key : boundKeys) {
                if (id) {
                    bound[key] = tokens.nameOf(*id);
                } else {
                    bound.erase(key);
                }
            }
            rebuild();
        });
        window.setGeometry(0, 0, 600, 400);
        options.range = {0, 100};
        options.value = options.value.value_or(16);
        options.menus = &session;
        options.overlays = &overlays;
        options.onEdit = [this](const NumberEdit&) { ++edits; };
        options.bind = FieldBinding(editor, keys, bound, VariableType::number);
        field = new NumberField(options, &window);
        field->setGeometry(200, 40, 200, NumberField::height);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ~Fixture() {
        session.closeAll();
        overlays.closeAll();
        VariableBinding::setBinder({});
    }
    /// What the inspector does after a binding changes: the field again, from the layers' names.
    void rebuild() {
        options.bind = FieldBinding(editor, keys, bound, VariableType::number);
        field->setOptions(options);
    }
    void clickRow(const std::string& id) {
        PickList* list = field->tokenList();
        ASSERT_NE(list, nullptr);
        const std::optional<QRect> row = list->rowRect(QString::fromStdString(id));
        ASSERT_TRUE(row);
        QTest::mouseClick(const_cast<QWidget*>(&list->rowsView()), Qt::LeftButton, {}, row->center());
    }
    [[nodiscard]] QStringList menuTitles() const {
        QStringList out;
        for (const MenuPanel::MenuView::Row& row : session.level(0)->view().rows()) {
            if (row.item) {
                out << row.item->text();
            }
        }
        return out;
    }
};

TEST(NumberFieldTokens, TheButtonOpensTheListAndPickingBindsEveryKey) {
    Fixture f;
    QWidget& button = f.field->tokenButton();
    ASSERT_TRUE(button.isVisible());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Apply token"));
    EXPECT_EQ(button.geometry().right(), f.field->width() - 1) << "the accessory ends the row, no padding";
    QTest::mouseMove(&f.window, QPoint(500, 300));
    QTest::mouseMove(f.field, QPoint(60, 16));
    EXPECT_TRUE(f.field->isHovering());
    EXPECT_FALSE(f.field->stepper().isVisible()) << "the token button takes the stepper's place";

    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(12, 16));
    ASSERT_TRUE(f.field->tokensOpen());
    PickList* list = f.field->tokenList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rowRect(QString::fromStdString(f.tokens.width)), std::nullopt) << "width does not fit";
    EXPECT_EQ(list->footerButton(), nullptr) << "nothing bound: nothing to detach";
    const OverlayPanel* panel = f.overlays.top()->panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->width(), NumberField::tokenListWidth);
    EXPECT_GE(panel->mapToGlobal(QPoint(0, 0)).y(), f.field->mapToGlobal(QPoint(0, NumberField::height)).y())
        << "below the field";

    f.clickRow(f.tokens.medium);
    EXPECT_FALSE(f.field->tokensOpen());
    EXPECT_EQ(f.binds, (std::vector<Fixture::Bind>{{f.tokens.medium, {"paddingTop", "paddingLeft"}}}));
    EXPECT_EQ(f.edits, 0) << "binding is no numeric edit";
    EXPECT_EQ(f.field->chipText(), QStringLiteral("md"));
    EXPECT_FALSE(f.field->textField().isVisible());
}

TEST(NumberFieldTokens, TheChipOpensTheListWhoseFooterDetachesAndGivesTheNumberBack) {
    Fixture f({{"paddingTop", "space/spacing-md"}, {"paddingLeft", "space/spacing-md"}});
    EXPECT_EQ(f.field->chipText(), QStringLiteral("md"));
    EXPECT_TRUE(f.field->tokenButton().isVisible());
    QTest::mouseClick(f.field, Qt::LeftButton, {}, f.field->chipRect().center());
    ASSERT_TRUE(f.field->tokensOpen());
    PickList* list = f.field->tokenList();
    ASSERT_NE(list, nullptr);
    QWidget* detach = list->footerButton();
    ASSERT_NE(detach, nullptr);
    QTest::mouseClick(detach, Qt::LeftButton, {}, detach->rect().center());
    EXPECT_FALSE(f.field->tokensOpen());
    EXPECT_EQ(f.binds, (std::vector<Fixture::Bind>{{std::nullopt, {"paddingTop", "paddingLeft"}}}));
    EXPECT_TRUE(f.field->chipText().isEmpty());
    EXPECT_TRUE(f.field->chipRect().isEmpty());
    EXPECT_TRUE(f.field->textField().isVisible());
    EXPECT_EQ(f.field->textField().text(), QStringLiteral("16"));
}

TEST(NumberFieldTokens, AClickOnTheButtonOfAnOpenListClosesIt) {
    Fixture f;
    QWidget& button = f.field->tokenButton();
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(12, 16));
    ASSERT_TRUE(f.field->tokensOpen());
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(12, 16));
    f.clock->runDue();
    f.clock->advance(1);
    EXPECT_FALSE(f.field->tokensOpen());
    EXPECT_EQ(f.overlays.top(), nullptr);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(12, 16));
    EXPECT_TRUE(f.field->tokensOpen()) << "and the next click opens it again";
    EXPECT_TRUE(f.binds.empty());
}

TEST(NumberFieldTokens, TheRightClickMenuOverTheTextAppliesAndDetaches) {
    Fixture f({{"paddingTop", "spacing-sm"}, {"paddingLeft", "spacing-sm"}});
    // Unbound first: the text takes the right press, and the menu opens over it all the same.
    f.bound.clear();
    f.rebuild();
    ASSERT_TRUE(f.field->textField().isVisible());
    QTest::mouseClick(&f.field->textField(), Qt::RightButton, {}, QPoint(20, 16));
    ASSERT_TRUE(f.session.isOpen());
    EXPECT_EQ(f.menuTitles(), QStringList{QStringLiteral("Apply token…")});
    f.session.closeAll();
    VariableBinding::Area* area = f.field->bindingArea();
    ASSERT_NE(area, nullptr);
    area->entries()[0]->action();
    ASSERT_TRUE(area->isOpen());
    PickList* list = area->list();
    ASSERT_NE(list, nullptr);
    const std::optional<QRect> row = list->rowRect(QString::fromStdString(f.tokens.small));
    ASSERT_TRUE(row);
    QTest::mouseClick(const_cast<QWidget*>(&list->rowsView()), Qt::LeftButton, {}, row->center());
    EXPECT_EQ(f.field->chipText(), QStringLiteral("sm"));

    QTest::mouseClick(f.field, Qt::RightButton, {}, f.field->chipRect().center());
    ASSERT_TRUE(f.session.isOpen());
    EXPECT_EQ(f.menuTitles(), (QStringList{QStringLiteral("Apply token…"), QStringLiteral("Detach token")}));
    f.session.closeAll();
    f.field->bindingArea()->entries()[1]->action();
    EXPECT_EQ(f.binds, (std::vector<Fixture::Bind>{{f.tokens.small, {"paddingTop", "paddingLeft"}},
                                                   {std::nullopt, {"paddingTop", "paddingLeft"}}}));
    EXPECT_EQ(f.field->textField().text(), QStringLiteral("16"));

    f.options.bind.reset();
    f.field->setOptions(f.options);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.field->bindingArea(), nullptr);
    EXPECT_EQ(f.field->textField().contextMenuPolicy(), Qt::DefaultContextMenu)
        << "without a binding the text keeps its own edit menu";
}

TEST(NumberFieldTokens, WhenTheButtonAndChipShow) {
    struct Case {
        const char* what;
        FieldBinding::BoundNames bound;
        std::vector<std::string> keys;
        NumberField::Options options;
        bool withBinding;
        bool button;
        QString chip;
        bool stepperOnHover;
    };
    const std::vector<std::string> gap{"gap"}, font{"fontFamily"};
    const Case cases[] = {
        {"tokens fit", {}, gap, {}, true, true, {}, false},
        {"no binding", {}, gap, {}, false, false, {}, true},
        {"no token fits, none bound", {}, font, {}, true, false, {}, true},
        {"no token fits, one bound",
         {{"fontFamily", "old-font"}},
         font,
         {},
         true,
         true,
         QStringLiteral("old-font"),
         false},
        {"disabled", {}, gap, {.isEnabled = false}, true, false, {}, false},
        {"the binding's name wins over boundTo",
         {{"gap", "spacing-sm"}},
         gap,
         {.boundTo = QStringLiteral("font-weight-bold")},
         true,
         true,
         QStringLiteral("sm"),
         false},
        {"boundTo stays without a bound name",
         {},
         gap,
         {.boundTo = QStringLiteral("font-weight-bold")},
         true,
         true,
         QStringLiteral("bold"),
         false},
    };
    for (const Case& c : cases) {
        Fixture f(c.bound, c.options, c.keys);
        if (!c.withBinding) {
            f.options.bind.reset();
            f.field->setOptions(f.options);
        }
        EXPECT_EQ(f.field->tokenButton().isVisible(), c.button) << c.what;
        EXPECT_EQ(f.field->chipText(), c.chip) << c.what;
        // From outside the field: a move to where the pointer already is would not enter it.
        QTest::mouseMove(&f.window, QPoint(500, 300));
        QTest::mouseMove(f.field, QPoint(60, 16));
        ASSERT_TRUE(f.field->isHovering()) << c.what;
        EXPECT_EQ(f.field->stepper().isVisible(), c.stepperOnHover) << c.what;
    }
}

TEST(NumberFieldTokens, ATrailingViewOrMissingHostsLeaveNoTokenButton) {
    {
        Fixture f;
        auto* accessory = new QWidget;
        f.field->setTrailing(accessory);
        EXPECT_FALSE(f.field->tokenButton().isVisible()) << "the trailing view takes its place";
        EXPECT_TRUE(accessory->isVisible());
        QTest::mouseMove(&f.window, QPoint(500, 300));
        QTest::mouseMove(f.field, QPoint(60, 16));
        ASSERT_TRUE(f.field->isHovering());
        EXPECT_FALSE(f.field->stepper().isVisible());
    }
    Fixture f;
    f.options.menus = nullptr;
    f.field->setOptions(f.options);
    EXPECT_FALSE(f.field->tokenButton().isVisible()) << "nowhere to open the list";
    f.field->setTokensOpen(true);
    EXPECT_FALSE(f.field->tokensOpen());
}

TEST(NumberFieldTokens, ADisabledFieldsChipOpensNothing) {
    Fixture f({{"paddingTop", "spacing-sm"}, {"paddingLeft", "spacing-sm"}}, {.isEnabled = false});
    EXPECT_EQ(f.field->chipText(), QStringLiteral("sm"));
    QTest::mouseClick(f.field, Qt::LeftButton, {}, f.field->chipRect().center());
    EXPECT_FALSE(f.field->tokensOpen());
}

} // namespace numberfieldtokenstest
