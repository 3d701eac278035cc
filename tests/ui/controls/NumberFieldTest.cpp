// The numeric field through real event routing: typed commits, arrow and stepper steps, label drags
// and Alt-drags, with a recorder that applies every edit to its objects as an inspector would.

#include "ui/controls/NumberField.h"
#include "ui/controls/FieldBinding.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/OptionScrubArea.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace numberfieldtest {

using namespace pelto;
using Phase = NumberEdit::Phase;

/// What an inspector does with the field's edits: applies each to every object, and after a commit
/// rebuilds the field with the objects' common value (none when they differ).
struct Recorder {
    std::vector<double> objects;
    std::vector<std::pair<Phase, std::vector<double>>> edits;
    NumberField* field = nullptr;

    void apply(const NumberEdit& edit) {
        std::vector<double> next;
        for (const double v : objects) {
            next.push_back(edit(v));
        }
        edits.emplace_back(edit.phase, next);
        if (edit.phase == Phase::commit) {
            objects = next;
            field->setValue(common());
        }
    }
    [[nodiscard]] std::optional<double> common() const {
        for (const double v : objects) {
            if (v != objects.front()) {
                return std::nullopt;
            }
        }
        return objects.empty() ? std::nullopt : std::optional<double>(objects.front());
    }
    [[nodiscard]] std::vector<double> commits() const {
        std::vector<double> out;
        for (const auto& [phase, values] : edits) {
            if (phase == Phase::commit) {
                out.insert(out.end(), values.begin(), values.end());
            }
        }
        return out;
    }
    [[nodiscard]] std::vector<double> lives() const {
        std::vector<double> out;
        for (const auto& [phase, values] : edits) {
            if (phase == Phase::live) {
                out.push_back(values.front());
            }
        }
        return out;
    }
};

struct Fixture {
    QWidget window;
    Recorder recorder;
    NumberField* field;
    int autos = 0;

    explicit Fixture(std::vector<double> objects = {50}, NumberField::Options options = {}) {
        window.setGeometry(0, 0, 400, 120);
        recorder.objects = std::move(objects);
        if (options.range.upper == options.range.lower) {
            options.range = {0, 100};
            options.precision = options.precision ? options.precision : 2;
        }
        options.onEdit = [this](const NumberEdit& e) { recorder.apply(e); };
        options.value = recorder.common();
        field = new NumberField(std::move(options), &window);
        recorder.field = field;
        field->setGeometry(20, 20, 200, NumberField::height);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void type(const QString& text, Qt::Key finish = Qt::Key_Return) {
        FieldTextField& t = field->textField();
        t.setFocus(Qt::TabFocusReason);
        t.selectAll();
        QTest::keyClicks(&t, text);
        QTest::keyClick(&t, finish);
    }
    /// A label drag of `dx` points with `modifiers` held throughout, moving one point at a time.
    void dragLabel(int dx, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* label = field->labelView();
        ASSERT_NE(label, nullptr);
        const QPoint from(12, 16);
        QTest::mouseMove(label, from);
        QTest::mousePress(label, Qt::LeftButton, modifiers, from);
        for (int i = 1; i <= std::abs(dx); ++i) {
            QTest::mouseEvent(QTest::MouseMove, label, Qt::NoButton, modifiers,
                              from + QPoint(dx < 0 ? -i : i, 0));
        }
        QTest::mouseRelease(label, Qt::LeftButton, modifiers, from + QPoint(dx, 0));
    }
    /// Holds Alt over the field at `from` (field coordinates) and drags `dx` points.
    void altDrag(QPoint from, int dx) {
        QTest::mouseMove(field, from);
        QTest::keyPress(&field->textField(), Qt::Key_Alt, Qt::AltModifier);
        QTest::mousePress(field, Qt::LeftButton, Qt::AltModifier, from);
        for (int i = 1; i <= std::abs(dx); ++i) {
            QTest::mouseMove(field, from + QPoint(dx < 0 ? -i : i, 0));
        }
        QTest::mouseRelease(field, Qt::LeftButton, {}, from + QPoint(dx, 0));
        QTest::keyRelease(&field->textField(), Qt::Key_Alt);
    }
};

TEST(NumberField, TypedEntriesCommitClampedOrNothing) {
    struct Case {
        const char* typed;
        std::vector<double> objects;
        std::vector<double> commits; // empty: no edit
    };
    const Case cases[] = {
        {"120", {50}, {100}},       {"+60", {50}, {100}},
        {"50", {50}, {}},           {"50.001", {50}, {50.001}},
        {"abc", {50}, {}},          {"auto", {50}, {}},
        {"+5", {10, 20}, {15, 25}}, {"*10", {10, 20}, {100, 100}},
        {"7", {10, 20}, {7, 7}},
    };
    for (const Case& c : cases) {
        Fixture f(c.objects);
        f.type(QString::fromUtf8(c.typed));
        EXPECT_EQ(f.recorder.commits(), c.commits) << c.typed;
        EXPECT_TRUE(f.recorder.lives().empty());
        if (c.commits.empty()) {
            EXPECT_EQ(f.field->textField().text(), f.field->shownText())
                << "the value comes back: " << c.typed;
        }
    }
}

TEST(NumberField, AutoGoesToItsOwnActionOnlyWhereTheFieldHasOne) {
    for (const char* typed : {"auto", "A", " Auto "}) {
        int autos = 0;
        Fixture f({50}, {.onAuto = [&autos] { ++autos; }});
        f.type(QString::fromUtf8(typed));
        EXPECT_EQ(autos, 1) << typed;
        EXPECT_TRUE(f.recorder.edits.empty());
    }
}

TEST(NumberField, ArrowsAndTheStepperCommitEveryStep) {
    {
        Fixture f;
        f.field->textField().setFocus(Qt::TabFocusReason);
        QTest::keyClick(&f.field->textField(), Qt::Key_Up);
        EXPECT_EQ(f.recorder.commits(), std::vector<double>{51});
        EXPECT_EQ(f.field->textField().text(), QStringLiteral("51"));
    }
    {
        Fixture f;
        f.field->textField().setFocus(Qt::TabFocusReason);
        QTest::keyClick(&f.field->textField(), Qt::Key_Down, Qt::ShiftModifier);
        EXPECT_EQ(f.recorder.commits(), std::vector<double>{40});
        EXPECT_EQ(f.field->textField().text(), QStringLiteral("40"));
    }
    {
        Fixture f({359}, {.unit = QStringLiteral("°"), .range = {0, 360}, .precision = 2});
        f.field->textField().setFocus(Qt::TabFocusReason);
        QTest::keyClick(&f.field->textField(), Qt::Key_Up);
        EXPECT_EQ(f.recorder.commits(), std::vector<double>{360});
        EXPECT_EQ(f.field->textField().text(), QStringLiteral("360°"));
    }
    {
        Fixture f;
        f.field->textField().setFocus(Qt::TabFocusReason);
        f.field->textField().selectAll();
        QTest::keyClicks(&f.field->textField(), QStringLiteral("70"));
        QTest::keyClick(&f.field->textField(), Qt::Key_Up);
        EXPECT_EQ(f.recorder.commits(), std::vector<double>{71}) << "typed but uncommitted text is the start";
    }
    {
        Fixture f({100});
        f.field->textField().setFocus(Qt::TabFocusReason);
        QTest::keyClick(&f.field->textField(), Qt::Key_Up);
        EXPECT_EQ(f.recorder.commits(), std::vector<double>{100}) << "an edit although nothing changes";
    }
    {
        // The stepper shows on hover; its halves step by 1, or 10 with Shift.
        Fixture f;
        EXPECT_FALSE(f.field->stepper().isVisible());
        QTest::mouseMove(f.field, QPoint(100, 16));
        ASSERT_TRUE(f.field->stepper().isVisible());
        QWidget& stepper = f.field->stepper();
        QTest::mouseClick(&stepper, Qt::LeftButton, {}, QPoint(8, 8));
        QTest::mouseClick(&stepper, Qt::LeftButton, Qt::ShiftModifier, QPoint(8, 24));
        EXPECT_EQ(f.recorder.commits(), (std::vector<double>{51, 41}));
    }
}

TEST(NumberField, TheNudgePreferencesSizeStepsOfUnitlessFields) {
    NumberField::setNudgeSource([] { return NumberField::Nudges{2, 5}; });
    Fixture f;
    f.field->textField().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&f.field->textField(), Qt::Key_Up);
    QTest::keyClick(&f.field->textField(), Qt::Key_Up, Qt::ShiftModifier);
    NumberField::setNudgeSource({});
    EXPECT_EQ(f.recorder.commits(), (std::vector<double>{52, 57}));
}

TEST(NumberField, LabelDragsScrubFromTheStartValueOnTheirGrid) {
    struct Case {
        double step;
        Qt::KeyboardModifiers modifiers;
        double expected;
    };
    const Case cases[] = {{0.5, {}, 53.5}, {1, Qt::ShiftModifier, 100}};
    for (const Case& c : cases) {
        Fixture f({50}, {.label = QStringLiteral("X"), .range = {0, 100}, .step = c.step, .precision = 2});
        f.dragLabel(7, c.modifiers);
        ASSERT_FALSE(f.recorder.lives().empty());
        EXPECT_DOUBLE_EQ(f.recorder.lives().back(), c.expected);
        ASSERT_EQ(f.recorder.commits().size(), 1u);
        EXPECT_DOUBLE_EQ(f.recorder.commits().front(), c.expected);
    }
    // Every live value counts from the value at the start, not from the last one applied.
    Fixture f({50}, {.label = QStringLiteral("X"), .range = {0, 100}, .step = 1, .precision = 2});
    f.dragLabel(4);
    EXPECT_EQ(f.recorder.lives(), (std::vector<double>{52, 53, 54})) << "from 2 points on";
}

TEST(NumberField, AltDragsScrubAnywhereAndFinelyFromTheLabel) {
    struct Case {
        int pressX;
        double expected;
        const char* what;
    };
    // Field at 200 wide with a 24-point label column; the text starts after it.
    const Case cases[] = {{100, 45, "over the text"}, {10, 49.5, "over the label"}};
    for (const Case& c : cases) {
        Fixture f({50}, {.label = QStringLiteral("X"), .range = {0, 100}, .step = 1, .precision = 2});
        f.window.setFocusPolicy(Qt::StrongFocus);
        f.window.setFocus();
        f.altDrag(QPoint(c.pressX, 16), -5);
        ASSERT_FALSE(f.recorder.lives().empty()) << c.what;
        EXPECT_DOUBLE_EQ(f.recorder.lives().back(), c.expected) << c.what;
        ASSERT_EQ(f.recorder.commits().size(), 1u) << c.what;
        EXPECT_DOUBLE_EQ(f.recorder.commits().front(), c.expected) << c.what;
        EXPECT_FALSE(f.field->textField().hasFocus()) << "the press never reached the text: " << c.what;
    }
    // Alt over the label with the label drag's own factor gives the same tenth: 50 + 0.7.
    Fixture f({50}, {.label = QStringLiteral("X"), .range = {0, 100}, .step = 1, .precision = 2});
    f.altDrag(QPoint(12, 16), 7);
    ASSERT_FALSE(f.recorder.commits().empty());
    EXPECT_DOUBLE_EQ(f.recorder.commits().back(), 50.7);
}

TEST(NumberField, WithoutAltAClickEditsTheText) {
    Fixture f;
    QTest::mouseMove(f.field, QPoint(100, 16));
    EXPECT_FALSE(f.field->scrubArea().takesClicks());
    QTest::mouseClick(f.field, Qt::LeftButton, {}, QPoint(100, 16));
    EXPECT_TRUE(f.field->textField().hasFocus());
    EXPECT_TRUE(f.recorder.edits.empty());
}

TEST(NumberField, DisabledMixedAndBoundFieldsRefuseWhatTheyMust) {
    {
        Fixture f({50}, {.label = QStringLiteral("X"), .range = {0, 100}, .isEnabled = false});
        EXPECT_EQ(f.field->stepBy(1, QStringLiteral("50")), std::nullopt);
        f.field->commit(QStringLiteral("20"));
        f.dragLabel(7);
        f.field->optionScrub(10, Phase::commit, false);
        EXPECT_TRUE(f.recorder.edits.empty());
        EXPECT_FALSE(f.field->scrubArea().isEnabledForScrub());
    }
    {
        // Mixed: Alt-drags do nothing, a label drag scrubs every object from 0 to the same value.
        Fixture f({10, 20}, {.label = QStringLiteral("X"), .range = {0, 100}, .precision = 2});
        EXPECT_TRUE(f.field->textField().text().isEmpty());
        f.field->optionScrub(10, Phase::commit, false);
        EXPECT_TRUE(f.recorder.edits.empty());
        f.dragLabel(7);
        EXPECT_EQ(f.recorder.commits(), (std::vector<double>{7, 7}));
    }
}

TEST(NumberField, TheStepperShowsOnlyOnAPlainHoveredField) {
    struct Case {
        NumberField::Options options;
        std::vector<double> objects;
        bool shown;
        const char* what;
    };
    const Case cases[] = {
        {{}, {50}, true, "plain"},
        {{.boxed = false}, {50}, false, "not boxed"},
        {{.isEnabled = false}, {50}, false, "disabled"},
        {{.boundTo = QStringLiteral("spacing-md")}, {50}, false, "bound"},
        {{}, {1, 2}, false, "mixed"},
        {{.unit = QStringLiteral("%"), .unitOutside = true}, {50}, false, "unit outside"},
    };
    for (const Case& c : cases) {
        Fixture f(c.objects, c.options);
        // From outside the field: a move to where the pointer already is would not enter it.
        QTest::mouseMove(&f.window, QPoint(380, 100));
        QTest::mouseMove(f.field, QPoint(100, 16));
        ASSERT_TRUE(f.field->isHovering()) << c.what;
        EXPECT_EQ(f.field->stepper().isVisible(), c.shown) << c.what;
    }
    Fixture f;
    f.field->setTrailing(new QWidget);
    QTest::mouseMove(&f.window, QPoint(380, 100));
    QTest::mouseMove(f.field, QPoint(100, 16));
    ASSERT_TRUE(f.field->isHovering());
    EXPECT_FALSE(f.field->stepper().isVisible()) << "with a trailing view";
}

TEST(NumberField, PaddingUnitCaptionAndTokenChip) {
    EXPECT_EQ(Fixture({50}, {.boxed = false}).field->leadingPadding(), 4);
    EXPECT_EQ(Fixture({50}, {}).field->leadingPadding(), 7);
    EXPECT_EQ(Fixture({50}, {.label = QStringLiteral("W")}).field->leadingPadding(), 0);

    Fixture percent({40}, {.unit = QStringLiteral("%"), .range = {0, 100}, .unitOutside = true});
    EXPECT_EQ(percent.field->textField().text(), QStringLiteral("40"));
    EXPECT_FALSE(percent.field->unitCaptionRect().isEmpty());
    Fixture mixed({40, 41}, {.unit = QStringLiteral("%"),
                             .range = {0, 100},
                             .placeholder = QStringLiteral("Mixed"),
                             .unitOutside = true});
    EXPECT_TRUE(mixed.field->unitCaptionRect().isEmpty());
    EXPECT_EQ(mixed.field->textField().placeholderText(), QStringLiteral("Mixed"));

    Fixture bound({700}, {.range = {0, 1000}, .boundTo = QStringLiteral("font-weight-bold")});
    EXPECT_FALSE(bound.field->textField().isVisible());
    EXPECT_FALSE(bound.field->chipRect().isEmpty());
}

TEST(NumberField, TheLabelPushesAndPopsOneResizeCursor) {
    Fixture f({50}, {.label = QStringLiteral("X"), .range = {0, 100}});
    QTest::mouseMove(f.field, QPoint(12, 16));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
    QTest::mouseMove(f.field, QPoint(100, 16));
    QTest::mouseMove(&f.window, QPoint(350, 100));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(FieldBinding, ShortNamesDropTheLongestCategoryPrefix) {
    const std::pair<const char*, const char*> cases[] = {
        {"font-weight-bold", "bold"}, {"text-lg", "lg"},     {"spacing-", "spacing-"},
        {"leading", "leading"},       {"font-sans", "sans"}, {"brand/color-primary", "primary"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(FieldBinding::shortName(QString::fromUtf8(name)), QString::fromUtf8(expected)) << name;
    }
}

// ---- The scrub area on its own ---------------------------------------------------------------

struct AreaFixture {
    QWidget window;
    QWidget* row;
    OptionScrubArea* area;
    std::vector<std::tuple<double, Phase, bool>> reports;

    AreaFixture() {
        window.setGeometry(0, 0, 300, 100);
        row = new QWidget(&window);
        row->setGeometry(0, 0, 200, 32);
        area = new OptionScrubArea(row);
        area->setFineWidth(24);
        area->onScrub = [this](double d, Phase p, bool fine) { reports.emplace_back(d, p, fine); };
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::mouseMove(row, QPoint(10, 16));
        QTest::keyPress(row, Qt::Key_Alt, Qt::AltModifier);
    }
};

TEST(OptionScrubArea, ReportsDistancesFromThePressPastTwoPoints) {
    AreaFixture f;
    ASSERT_TRUE(f.area->takesClicks());
    QTest::mousePress(f.row, Qt::LeftButton, Qt::AltModifier, QPoint(10, 16));
    QTest::keyRelease(f.row, Qt::Key_Alt); // releasing Alt does not end the drag
    QTest::mouseMove(f.row, QPoint(11, 16));
    QTest::mouseMove(f.row, QPoint(25, 16));
    QTest::mouseMove(f.row, QPoint(40, 16));
    QTest::mouseRelease(f.row, Qt::LeftButton, {}, QPoint(40, 16));
    using R = std::tuple<double, Phase, bool>;
    EXPECT_EQ(f.reports,
              (std::vector<R>{{15, Phase::live, true}, {30, Phase::live, true}, {30, Phase::commit, true}}));
    EXPECT_FALSE(f.area->takesClicks()) << "Alt is up again";
}

TEST(OptionScrubArea, AOnePointWiggleReportsNothing) {
    AreaFixture f;
    QTest::mousePress(f.row, Qt::LeftButton, Qt::AltModifier, QPoint(100, 16));
    QTest::mouseMove(f.row, QPoint(101, 16));
    QTest::mouseRelease(f.row, Qt::LeftButton, Qt::AltModifier, QPoint(101, 16));
    EXPECT_TRUE(f.reports.empty());
}

TEST(OptionScrubArea, AltHoverShowsTheResizeCursorAndLeavingRestoresIt) {
    AreaFixture f;
    ASSERT_TRUE(f.area->holdsCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
    QTest::keyRelease(f.row, Qt::Key_Alt);
    EXPECT_FALSE(f.area->holdsCursor());
    QTest::keyPress(f.row, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(f.area->holdsCursor());
    QTest::mouseMove(&f.window, QPoint(250, 80), -1);
    EXPECT_FALSE(f.area->holdsCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    f.area->setEnabledForScrub(false);
    QTest::mouseMove(f.row, QPoint(10, 16));
    QTest::keyPress(f.row, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_FALSE(f.area->takesClicks()) << "a disabled area lets every click through";
    EXPECT_FALSE(f.area->holdsCursor());
}

} // namespace numberfieldtest
