#pragma once

// A long file operation the person watches and may stop: moving or copying their files between this
// computer and the cloud folder, or waiting for a document to arrive from the cloud folder before it
// opens. The operation belongs to its caller; this holds what it shows and carries the request to
// stop. `StorageProgressView` draws it in a 400 by 136 point sheet: the title, a bar, one status line
// and Stop.
//
//     StorageProgress progress("Copying Files to This Computer");
//     auto* sheet = StorageProgressSheet::present(progress, window);
//     progress.setTotal(items.size());
//     for (item : items) { if (progress.stopped()) break; progress.setCurrent(name); ...; progress.advance(); }
//     sheet->end();

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QProgressBar;

namespace pelto {

class SecondaryButton;
class StorageProgressView;

class StorageProgress final : public QObject {
    Q_OBJECT
public:
    explicit StorageProgress(std::string title, QObject* parent = nullptr);

    [[nodiscard]] const std::string& title() const { return title_; }
    [[nodiscard]] int done() const { return done_; }
    [[nodiscard]] int total() const { return total_; }
    [[nodiscard]] const std::string& current() const { return current_; }
    [[nodiscard]] bool stopped() const { return stopped_; }

    void setTitle(std::string title);
    /// The items finished so far; `advance` adds one.
    void setDone(int done);
    void advance() { setDone(done_ + 1); }
    /// The items to do; below 1 while they are still being counted.
    void setTotal(int total);
    /// The name of the item in hand.
    void setCurrent(std::string current);

    /// The status while the items are being counted; set before the view shows.
    std::string waiting = "Getting ready\u2026";
    /// The Stop button's help; set before the view shows.
    std::string stopHelp = "Stop after this item; the rest stays where it is";
    /// Called once, when the person asks to stop.
    std::function<void()> onStop;

    /// Asks to stop: the first call sets `stopped` and then runs `onStop`; later calls do nothing.
    void stop();
    /// "Stopping…"; else `waiting` while the count is unknown; else "5 of 12: name" (": name" only
    /// with a current item).
    [[nodiscard]] std::string status() const;

Q_SIGNALS:
    void changed();

private:
    std::string title_;
    int done_ = 0;
    int total_ = 0;
    std::string current_;
    bool stopped_ = false;
};

class StorageProgressView final : public QWidget {
public:
    static constexpr int width = 400;
    static constexpr int height = 136;

    explicit StorageProgressView(StorageProgress& progress, QWidget* parent = nullptr);


    [[nodiscard]] QLabel& statusLabel() const { return *status_; }
    [[nodiscard]] QProgressBar& bar() const { return *bar_; }
    [[nodiscard]] SecondaryButton& stopButton() const { return *stop_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();

    StorageProgress& progress_;
    QLabel* title_;
    QProgressBar* bar_;
    QLabel* status_;
    SecondaryButton* stop_;
};

/// The view in a window-modal sheet over a window. Escape and the window's close button ask to stop;
/// only the caller ends the sheet, when the work is over. It goes with its progress at the latest.
class StorageProgressSheet final : public QDialog {
public:
    static StorageProgressSheet* present(StorageProgress& progress, QWidget* window);
    [[nodiscard]] StorageProgressView& view() const { return *view_; }
    /// The work is over: hides the sheet and deletes it later.
    void end();

protected:
    void reject() override;

private:
    StorageProgressSheet(StorageProgress& progress, QWidget* window);
    QPointer<StorageProgress> progress_;
    StorageProgressView* view_;
    bool ended_ = false;
};

} // namespace pelto
