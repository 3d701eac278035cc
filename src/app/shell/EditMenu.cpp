#include "app/shell/DocumentMenus.h"

#include "app/canvas/CanvasView.h"
#include "app/shell/MenuRows.h"
#include "app/shell/TypingObserver.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/ToastView.h"
#include "commands/Clipboard.h"
#include "commands/Css.h"
#include "commands/DeleteDuplicate.h"
#include "commands/PageCommands.h"
#include "commands/Paste.h"
#include "commands/PropertyClipboard.h"
#include "commands/Selection.h"
#include "commands/ViewCommands.h"
#include "core/model/Color.h"
#include "editor/Editor.h"
#include "interaction/Interaction.h"
#include "interaction/VectorCommands.h"
#include "services/Preferences.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include <algorithm>
#include <cctype>

namespace pelto {

namespace {

/// Whether the last Undo chosen from the menu went to a text field, so Redo goes there too.
bool lastUndoInField = false;

const QString layersType = QString::fromLatin1(commands::clipboardMimeType.data(),
                                               static_cast<qsizetype>(commands::clipboardMimeType.size()));

std::optional<std::string> clipboardLayers() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(layersType))
        return std::nullopt;
    return data->data(layersType).toStdString();
}

bool hasLayersOnClipboard(const MenuHooks& hooks) {
    return hooks.clipboardHasLayers ? hooks.clipboardHasLayers() : clipboardLayers().has_value();
}

// ---- Text fields: what the focused field answers to the edit commands.

QLineEdit* lineEditOf(QWidget* widget) {
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return line;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
        return spin->findChild<QLineEdit*>();
    return nullptr;
}

enum class FieldStep { undo, redo };

/// Undoes or redoes in the focused field when it can; false when there is no field or nothing to do.
bool stepInField(FieldStep step) {
    QWidget* field = TypingObserver::focusedTextWidget();
    const bool undo = step == FieldStep::undo;
    if (QLineEdit* line = lineEditOf(field)) {
        if (!(undo ? line->isUndoAvailable() : line->isRedoAvailable()))
            return false;
        undo ? line->undo() : line->redo();
        return true;
    }
    QTextDocument* document = nullptr;
    if (auto* text = qobject_cast<QTextEdit*>(field))
        document = text->document();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        document = plain->document();
    if (!document || !(undo ? document->isUndoAvailable() : document->isRedoAvailable()))
        return false;
    undo ? document->undo() : document->redo();
    return true;
}

enum class Standard { cut, copy, paste, selectAll };

/// The three kinds of text field share the names of the standard edit slots, not a base class.
template <typename Field> void applyStandard(Field* field, Standard command) {
    switch (command) {
    case Standard::cut:
        field->cut();
        break;
    case Standard::copy:
        field->copy();
        break;
    case Standard::paste:
        field->paste();
        break;
    case Standard::selectAll:
        field->selectAll();
        break;
    }
}

/// A standard edit command goes to the focused text field when there is one, else to the canvas of
/// the front document: the canvas answers for the text being edited on it as well as for the layers,
/// and reads what other programs put on the clipboard (images, SVG, text, files).
void sendStandard(Standard command) {
    QWidget* field = TypingObserver::focusedTextWidget();
    if (QLineEdit* line = lineEditOf(field))
        return applyStandard(line, command);
    if (auto* text = qobject_cast<QTextEdit*>(field))
        return applyStandard(text, command);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        return applyStandard(plain, command);
    EditorWindowController* front = CommandItem::front();
    if (!front)
        return;
    CanvasView& canvas = front->canvas();
    // A paste the document refuses (a layer past a limit) puts the document back and says why in the
    // tab, as every other command of the menus does.
    menurows::runReporting(*front, [&] {
        front->editor().runCommand([&] {
            switch (command) {
            case Standard::cut:
                canvas.cut();
                break;
            case Standard::copy:
                canvas.copy();
                break;
            case Standard::paste:
                canvas.paste();
                break;
            case Standard::selectAll:
                canvas.selectAll();
                break;
            }
        });
    });
}

// ---- Predicates of this menu

/// A focused field has its own steps; otherwise the document must have one and take edits, so the
/// items never look ready with nothing to undo or redo.
bool undoable(EditorWindowController& c) {
    return TypingObserver::focusedTextWidget() != nullptr || (c.editor().canEdit() && c.editor().canUndo());
}

bool redoable(EditorWindowController& c) {
    return TypingObserver::focusedTextWidget() != nullptr || (c.editor().canEdit() && c.editor().canRedo());
}

std::string lowerCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return text;
}

std::string stepTitle(const std::string& verb, bool canEdit, const std::optional<std::string>& name) {
    return canEdit && name ? verb + " " + lowerCased(*name) : verb;
}

bool hasFindQuery(EditorWindowController& c) {
    return !commands::viewOptions(c.editor()).findQuery().empty();
}

bool canDelete(EditorWindowController& c) {
    return menus::sel(c) || c.interaction().vectorEdit() != nullptr;
}

bool canPasteProperties(EditorWindowController& c) {
    return menus::sel(c) && commands::hasCopiedProperties();
}

/// "Pick color": asks for a colour, fills the selection with it and copies its code.
void pickColor(const MenuHooksPtr& hooks, EditorWindowController& c) {
    if (!hooks->pickColor)
        return;
    QPointer<EditorWindowController> tab(&c);
    hooks->pickColor(c, [tab](double r, double g, double b, double a) {
        const RGBA color{r, g, b, a};
        if (tab && !tab->editor().selection().empty())
            commands::setSolidFill(tab->editor(), color);
        QGuiApplication::clipboard()->setText(QLatin1Char('#') + QString::fromStdString(color.hex()));
    });
}

} // namespace

QAction* editMenu(const MenuHooksPtr& hooks) {
    const auto always = CommandItem::EnabledFor{};
    const auto sel = CommandItem::EnabledFor(menus::sel);

    MenuItems undo = cmd(
        "Undo", "⌘Z", undoable, {},
        [](EditorWindowController& c) {
            return stepTitle("Undo", c.editor().canEdit(), c.editor().undoName());
        },
        [](EditorWindowController& c) {
            if (TypingObserver::typingIsNewer(c.editor().undoDate()) && stepInField(FieldStep::undo)) {
                lastUndoInField = true;
                return;
            }
            c.editor().undo();
            lastUndoInField = false;
        });
    MenuItems redo = cmd(
        "Redo", "⇧⌘Z", redoable, {},
        [](EditorWindowController& c) {
            return stepTitle("Redo", c.editor().canEdit(), c.editor().redoName());
        },
        [](EditorWindowController& c) {
            if (lastUndoInField && stepInField(FieldStep::redo))
                return;
            c.editor().redo();
        });
    for (QAction* item : undo)
        item->setProperty(keyOverFieldsProperty, true);
    for (QAction* item : redo)
        item->setProperty(keyOverFieldsProperty, true);

    // The canvas answers them for the text edited on it too.
    MenuItems standard = markKeyInText(hidden({
        standardItem("Cut", "⌘X", [] { sendStandard(Standard::cut); }),
        standardItem("Copy", "⌘C", [] { sendStandard(Standard::copy); }),
        standardItem("Paste", "⌘V", [] { sendStandard(Standard::paste); }),
    }));

    std::vector<MenuGroup> selectAllWith;
    for (commands::SelectAllCriterion criterion : commands::allSelectAllCriteria)
        selectAllWith.emplace_back(
            cmd(commands::title(criterion), "", sel, {}, {},
                [criterion](EditorWindowController& c) { commands::selectAll(c.editor(), criterion); }));

    return submenu(
        "Edit",
        {
            undo,
            redo,
            standard,
            separator,
            submenu("Copy as",
                    {
                        cmd("Copy as PNG", "⇧⌘C", sel, {}, {},
                            [hooks](EditorWindowController& c) { callHook(hooks->copyAsPNG, c); }),
                        cmd("Copy as SVG", "", sel, {}, {},
                            [hooks](EditorWindowController& c) { callHook(hooks->copyAsSVG, c); }),
                        cmd("Copy as CSS", "", sel, {}, {},
                            [](EditorWindowController& c) {
                                const std::optional<std::string> css = commands::cssForSelection(c.editor());
                                if (!css)
                                    return;
                                QGuiApplication::clipboard()->setText(QString::fromStdString(*css));
                                ToastView::show("Copied as CSS", c.editor());
                            }),
                    }),
            markKeyInText(cmd(
                "Paste over selection", "⇧⌘V",
                [hooks](EditorWindowController& c) {
                    return c.interaction().textEdit().has_value() ||
                           (menus::sel(c) && hasLayersOnClipboard(*hooks));
                },
                {}, {},
                [](EditorWindowController& c) {
                    // During a text edit on the canvas the clipboard's text goes into the text.
                    if (c.interaction().textEdit()) {
                        c.canvas().paste(false);
                        return;
                    }
                    if (std::optional<std::string> bytes = clipboardLayers())
                        commands::pasteOverSelection(c.editor(), *bytes);
                })),
            cmd(
                "Paste to replace", "⇧⌘R",
                [hooks](EditorWindowController& c) { return menus::sel(c) && hasLayersOnClipboard(*hooks); },
                {}, {},
                [](EditorWindowController& c) {
                    if (std::optional<std::string> bytes = clipboardLayers())
                        commands::pasteReplacingSelection(c.editor(), *bytes);
                }),
            cmd("Duplicate", "⌘D", sel, {}, {},
                [hooks](EditorWindowController& c) {
                    const bool rename =
                        hooks->preferences &&
                        hooks->preferences->value(Preferences::Switch::renameDuplicatedLayers);
                    commands::duplicateRenaming(c.editor(), rename ? commands::DuplicateNames::incremented
                                                                   : commands::DuplicateNames::kept);
                }),
            cmd("Delete", "⌫", canDelete, {}, {},
                [](EditorWindowController& c) {
                    Editor& editor = c.editor();
                    Interaction& interaction = c.interaction();
                    const bool shift = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
                    if (shift && VectorCommands::canDeleteAndHeal(editor, interaction)) {
                        VectorCommands::deleteAndHealSelection(editor, interaction);
                        return;
                    }
                    if (!interaction.deleteSelectedVertices())
                        commands::deleteSelection(editor);
                }),
            separator,
            markKeyFromFields(cmd("Find", "⌘F", always, {}, {},
                                  [](EditorWindowController& c) { commands::requestFind(c.editor()); })),
            markKeyFromFields(cmd("Find next", "⇧⌘F", hasFindQuery, {}, {},
                                  [hooks](EditorWindowController& c) { callHook(hooks->findNext, c, 1); })),
            markKeyFromFields(cmd("Find previous", "⇧⌘D", hasFindQuery, {}, {},
                                  [hooks](EditorWindowController& c) { callHook(hooks->findNext, c, -1); })),
            cmd("Find and replace…", "", always, {}, {},
                [hooks](EditorWindowController& c) { callHook(hooks->findAndReplace, c); }),
            separator,
            // The single selected layer, else the last of several.
            cmd("Set default properties", "", sel, {}, {},
                [hooks](EditorWindowController& c) {
                    const std::vector<Node> layers = c.editor().selectedNodes();
                    if (hooks->preferences && !layers.empty())
                        hooks->preferences->setDefaultsFrom(layers.back());
                }),
            cmd("Copy properties", "⌥⌘C", sel, {}, {},
                [](EditorWindowController& c) { commands::copyProperties(c.editor()); }),
            cmd("Paste properties", "⌥⌘V", canPasteProperties, {}, {},
                [](EditorWindowController& c) { commands::pasteCopiedProperties(c.editor()); }),
            separator,
            cmd("Pick color", "⌥C", always, {}, {},
                [hooks](EditorWindowController& c) { pickColor(hooks, c); }),
            hidden(cmd("Pick color (eyedropper)", "I", always, {}, {},
                       [hooks](EditorWindowController& c) { pickColor(hooks, c); })),
            separator,
            markKeyInText(standardItem("Select all", "⌘A", [] { sendStandard(Standard::selectAll); })),
            cmd("Select matching layers", "⌥⌘A", sel, {}, {},
                [](EditorWindowController& c) { commands::selectMatchingLayers(c.editor()); }),
            cmd("Select none", "Esc", always, {}, {},
                [](EditorWindowController& c) {
                    c.interaction().escape();
                    c.canvas().update();
                }),
            cmd("Select inverse", "⇧⌘A", always, {}, {},
                [](EditorWindowController& c) { commands::selectInverse(c.editor()); }),
            submenu("Select all with", selectAllWith),
            hidden(cmd("Rename", "⌘R", sel, {}, {},
                       [hooks](EditorWindowController& c) { callHook(hooks->renameLayers, c); })),
            hidden(cmd("Add page", "", always, {}, {},
                       [](EditorWindowController& c) { (void)commands::addPage(c.editor()); })),
        });
}

} // namespace pelto
