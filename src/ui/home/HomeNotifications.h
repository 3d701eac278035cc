#pragma once

// The bell's panel: the invitations to shared files waiting in the inbox, each with its sender, the
// file's title, the access and the date, and the Accept and Decline answers. Opening the panel marks
// every listed invitation seen (the bell's dot goes away) while those that were new stay marked new
// until the panel closes; invitations that arrive while it is open are marked new too.

#include "ui/home/HomeBars.h"

#include <QPointer>

#include <set>
#include <string>

namespace pelto {

class Inbox;
class PanelScroller;
class ProfileDirectory;
struct InviteNotice;

class NotificationsPanel final : public HomeHotspots {
    Q_OBJECT
public:
    static constexpr int panelWidth = 320;
    static constexpr int scrollHeight = 504;
    explicit NotificationsPanel(Inbox& inbox, QWidget* parent = nullptr);

    /// The panel was opened: note what is new, mark everything seen, ask for a fresh list.
    void opened();
    [[nodiscard]] const std::set<std::string>& fresh() const { return fresh_; }
    /// The title and hint shown without invitations.
    [[nodiscard]] std::pair<std::string, std::string> emptyTexts() const;
    /// The height the panel wants for its content (the rows scroll past 504 points).
    [[nodiscard]] int wantedHeight() const;
    /// Asked to close (the header's close button, "Cloud Account…").
    std::function<void()> closeRequested;
    /// The people directory that names, pictures and colours the senders; none draws them as stored.
    void setPeople(ProfileDirectory* people);

    /// The bell's help text for `unread` invitations.
    [[nodiscard]] static QString bellHelp(int unread);

protected:
    void build(QPainter* painter) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followList();
    /// The room the problems of the listed invitations take under their rows.
    [[nodiscard]] double problemsRoom() const;
    /// Fits the scroller to the list: its place, its range over the rows, shown only while they scroll.
    void placeScroller();

    Inbox& inbox_;
    QPointer<ProfileDirectory> people_;
    std::set<std::string> fresh_;
    double scroll_ = 0;
    /// Over the list's right edge while five or more invitations scroll.
    PanelScroller* scroller_;
};

} // namespace pelto
