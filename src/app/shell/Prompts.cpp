#include "app/shell/Prompts.h"

#include "app/windows/EditorWindowController.h"
#include "app/windows/ToastView.h"
#include "commands/FindReplace.h"
#include "commands/TextCommands.h"
#include "commands/ViewCommands.h"
#include "editor/Editor.h"
#include "interaction/Interaction.h"
#include "interaction/VectorCommands.h"
#include "services/Preferences.h"
#include "ui/controls/PromptSheet.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <charconv>
#include <cmath>

namespace pelto::prompts {

namespace {

// Past this many points an offset describes no shape anyone draws, and its outline's round joins
// would be flattened into millions of segments.
constexpr double largestOffset = 1e6;

QWidget* windowOf(EditorWindowController& controller) {
    QWidget* root = controller.rootWidget();
    return root ? root->window() : nullptr;
}

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

std::optional<double> readNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    std::string decimal(text);
    for (char& c : decimal)
        if (c == ',')
            c = '.';
    // A plus sign reads as a number does elsewhere ("+2"); from_chars takes only the minus.
    std::string_view digits = decimal;
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-')
        digits.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string nudgeText(double value) {
    char buffer[64];
    const double whole = std::round(value);
    const auto end = whole == value && std::abs(value) < 1e15
                         ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(whole)).ptr
                         : std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

PromptSheet* findAndReplace(EditorWindowController& controller, Beep beep) {
    const QString find = qt(commands::viewOptions(controller.editor()).findQuery());
    QPointer<EditorWindowController> tab(&controller);
    return PromptSheet::run(windowOf(controller), QStringLiteral("Find and replace"),
                            QStringLiteral("Replaces on the current page."),
                            {{QStringLiteral("Find"), find}, {QStringLiteral("Replace with"), QString()}},
                            {{QStringLiteral("Text content"), true},
                             {QStringLiteral("Layer names"), true},
                             {QStringLiteral("Match case"), false}},
                            {QStringLiteral("Replace all")},
                            [tab, beep = std::move(beep)](std::optional<PromptSheet::Result> result) {
                                if (!result || !tab)
                                    return;
                                const std::string query = result->values[0].toStdString();
                                if (query.empty())
                                    return;
                                const commands::ReplaceOutcome outcome = commands::replaceAll(
                                    tab->editor(), query, result->values[1].toStdString(), result->checks[1],
                                    result->checks[0], result->checks[2]);
                                if (outcome.refusal)
                                    ToastView::show(*outcome.refusal, tab->editor());
                                else if (outcome.replaced == 0) {
                                    if (beep)
                                        beep();
                                    else
                                        QApplication::beep();
                                }
                            });
}

PromptSheet* createLink(EditorWindowController& controller) {
    const std::optional<TextStyle> style = controller.interaction().currentTextStyle();
    const QString initial = style && style->link ? qt(*style->link) : QStringLiteral("https://");
    QPointer<EditorWindowController> tab(&controller);
    return PromptSheet::run(windowOf(controller), QStringLiteral("Create link"), QString(),
                            {{QStringLiteral("URL"), initial}}, {},
                            {QStringLiteral("Create link"), QStringLiteral("Remove link")},
                            [tab](std::optional<PromptSheet::Result> result) {
                                if (!result || !tab)
                                    return;
                                if (result->button == 1)
                                    commands::setLink(tab->editor(), std::nullopt);
                                else
                                    commands::setLink(tab->editor(), result->values[0].toStdString());
                            });
}

PromptSheet* offsetVector(EditorWindowController& controller) {
    QPointer<EditorWindowController> tab(&controller);
    return PromptSheet::run(
        windowOf(controller), QStringLiteral("Offset vector"),
        QStringLiteral("Positive values grow the shape, negative values shrink it."),
        {{QStringLiteral("Offset"), QStringLiteral("10")}}, {{QStringLiteral("Round corners"), true}},
        {QStringLiteral("Offset")}, [tab](std::optional<PromptSheet::Result> result) {
            if (!result || !tab)
                return;
            const std::optional<double> distance = readNumber(result->values[0].toStdString());
            if (!distance || *distance == 0 || std::abs(*distance) > largestOffset)
                return;
            VectorCommands::offsetVector(tab->editor(), tab->interaction(), *distance,
                                         result->checks[0] ? LineJoin::round : LineJoin::miter);
        });
}

PromptSheet* nudgeAmount(Preferences& preferences, QWidget* window) {
    QPointer<Preferences> prefs(&preferences);
    return PromptSheet::run(
        window, QStringLiteral("Nudge amount"),
        QStringLiteral("Arrow keys move by the small nudge, Shift-arrow keys by the big nudge."),
        {{QStringLiteral("Small nudge"), qt(nudgeText(preferences.smallNudge()))},
         {QStringLiteral("Big nudge"), qt(nudgeText(preferences.bigNudge()))}},
        {}, {QStringLiteral("Save")}, [prefs](std::optional<PromptSheet::Result> result) {
            if (!result || !prefs)
                return;
            // Each field on its own: one bad field leaves only its own nudge as it was.
            if (const auto small = readNumber(result->values[0].toStdString()); small && *small > 0)
                prefs->setSmallNudge(*small);
            if (const auto big = readNumber(result->values[1].toStdString()); big && *big > 0)
                prefs->setBigNudge(*big);
        });
}

} // namespace pelto::prompts
