#pragma once

// Commits an edit transaction that something left open (a live edit whose end never came) before the
// next click, key press or menu acts on the document, so that action starts from a closed step. The
// Escape key, which may cancel that very edit, and keys pressed while a mouse button is held (a drag
// with modifiers) pass untouched.
//
//     StrayTransactionGuard guard([&] { return openEditors(); });
//     qApp->installEventFilter(&guard);

#include <QObject>

#include <functional>
#include <vector>

namespace pelto {

class Editor;

class StrayTransactionGuard final : public QObject {
    Q_OBJECT
public:
    explicit StrayTransactionGuard(std::function<std::vector<Editor*>()> editors, QObject* parent = nullptr);

    /// Whether an event of this type and key (0 for none), with these mouse buttons held, commits.
    [[nodiscard]] static bool commitsBefore(int eventType, int key, bool mouseButtonHeld, bool isMenu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<std::vector<Editor*>()> editors_;
};

} // namespace pelto
