#pragma once

// Who else is in the document: round avatars of the live session's peers, shrinking to an overflow
// control ("+3") when space runs out, and of the AI agents working in it. A click asks the owner to
// follow (or stop following) that participant. Also the colour rules by which the local user, every
// peer and every agent get their colour, wherever they are drawn.
//
// Rows draw their avatars themselves, overlapping by 8: each is a 24-point face on a 28-point halo
// (the panel colour, or the text colour while hovered without a ring), with a 2-point ring in the
// participant's colour around the followed one. The rows keep a 2-point margin on every side so the
// ring, which takes no part in the layout, has room; sizes below are without that margin.
//
// Given a clock (`setMotionClock`), a row animates the changes of its list of participants for the
// kit's fast motion: a newcomer fades in at its place (an agent also grows from nothing about its
// centre), one who left fades out where it was drawn (an agent also shrinks), and the others slide to
// their new places. Changes of a participant's look alone (a ring, a tooltip) show at once.

#include "editor/AgentSetup.h"
#include "ui/foundation/DSColor.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace pelto {

class EditorClock;
class Presence;
struct AgentPeer;
struct Peer;
namespace MenuPanel {
class Session;
}

namespace PresenceColors {
/// The local user's preferred colour: the peer colour the profile's user id hashes to (present,
/// even empty), else the accent.
[[nodiscard]] DSColor userColor(const std::optional<std::string>& profileUser);
/// The local user's own avatar: alone (no own user id, no peers) the preferred colour, otherwise the
/// colour of the slot the live session gave this user, as the others see it.
[[nodiscard]] DSColor ownColor(const Presence& presence, const std::optional<std::string>& profileUser);
/// The colour of a user id; none for an absent or empty id.
[[nodiscard]] std::optional<DSColor> colorForUser(const Presence& presence,
                                                  const std::optional<std::string>& user);
[[nodiscard]] DSColor peerColor(const Peer& peer);
/// Which known tool an agent is, by the beginning of its key.
[[nodiscard]] std::optional<AgentSetup::Agent> agentApp(const AgentPeer& agent);
/// The accent of the one tool with a colour of its own, else the neutral agent colour.
[[nodiscard]] DSColor agentColor(const AgentPeer& agent);
} // namespace PresenceColors

/// One round avatar of a row.
struct PeerAvatar {
    /// The initial, or "+" and a count on the overflow control.
    QString text;
    /// Encoded photo bytes; unusable bytes show the initial.
    std::optional<QByteArray> photo;
    DSColor fill;
    DSColor textColor;
    QString help;
    QString label;
    /// A 2-point ring in this colour (the followed participant).
    std::optional<DSColor> ring;
    std::function<void()> action;
    /// A known agent tool draws its app icon in place of the face.
    std::optional<AgentSetup::Agent> app = {};
    /// An agent of a tool without an icon: the agent glyph in place of the initial, so that it never
    /// reads as a person's avatar.
    bool agent = false;
    /// Identity across rebuilds: the hover stays with it.
    QString key = {};
};

/// A row of overlapping avatars drawn in one widget.
class AvatarRow : public QWidget {
public:
    static constexpr int overlap = -8;
    static constexpr int face = 24;
    static constexpr int halo = 28;
    static constexpr int margin = 2;

    /// The width of `count` avatars side by side: 0 for none, else 28 + 20 per further avatar.
    [[nodiscard]] static int rowWidth(std::size_t count);
    /// The smallest scale of an avatar growing in or shrinking out (never 0: an empty transform).
    static constexpr double vanishedScale = 0.00001;

    ~AvatarRow() override;

    /// Where joins, leaves and moves take their time from; without a clock the row changes at once.
    void setMotionClock(std::shared_ptr<EditorClock> clock);
    [[nodiscard]] bool isAnimating() const { return animating_; }

    [[nodiscard]] const std::vector<PeerAvatar>& avatars() const { return avatars_; }
    /// The 28-point circle's square of avatar `index` where it is drawn now, in widget coordinates.
    [[nodiscard]] QRectF haloRect(std::size_t index) const;
    /// The same square at the avatar's place in the row, where a running move ends.
    [[nodiscard]] QRectF slotRect(std::size_t index) const;

    /// One avatar as drawn now: where, how opaque and how large (1 at rest).
    struct Drawn {
        QString key;
        QRectF halo;
        double opacity = 1;
        double scale = 1;
        /// It left the row and is drawn only until its fade ends.
        bool leaving = false;
    };
    /// Every avatar drawn now, those that left first (below the others), then the row in its order.
    [[nodiscard]] std::vector<Drawn> drawn() const;
    /// The key of the hovered avatar, if any.
    [[nodiscard]] const std::optional<QString>& hovered() const { return hovered_; }
    /// The avatar under `point`: the one drawn on top where circles overlap.
    [[nodiscard]] std::optional<std::size_t> avatarAt(QPointF point) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    explicit AvatarRow(QWidget* parent);
    /// Shows `avatars`; when the list of keys changed and the row has a clock and is visible, the
    /// change animates.
    void setAvatars(std::vector<PeerAvatar> avatars);
    /// Whether newcomers grow from nothing and leavers shrink to nothing, besides fading.
    void setScalesInAndOut(bool scales) { scales_ = scales; }
    /// The drawing order: z 2 while hovered, 1 with a ring, else 0; the later avatar on equal z.
    [[nodiscard]] std::vector<std::size_t> paintOrder() const;

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

    /// The ideal width (without margins) the row asks for.
    virtual int idealWidth() const { return rowWidth(avatars_.size()); }
    virtual int smallestWidth() const { return idealWidth(); }

private:
    /// Position, opacity and scale of an avatar; a motion goes from one to another.
    struct Look {
        double x = 0;
        double opacity = 1;
        double scale = 1;
    };
    struct Motion {
        Look from;
        Look to;
    };
    struct Leaving {
        PeerAvatar avatar;
        Motion motion;
    };

    void setHovered(std::optional<QString> key);
    [[nodiscard]] double slotX(std::size_t index) const;
    /// The eased share of the running motion done, 1 when none runs.
    [[nodiscard]] double eased() const;
    [[nodiscard]] Look lookOf(const Motion& motion) const;
    void settle();
    void tick();
    void paintAvatar(QPainter& painter, const PeerAvatar& avatar, const QRectF& circle, bool hovered,
                     const Look& look);

    std::vector<PeerAvatar> avatars_;
    std::vector<Motion> motions_; // one per avatar
    std::vector<Leaving> leaving_;
    std::optional<QString> hovered_;
    std::optional<std::size_t> pressed_;
    std::shared_ptr<EditorClock> clock_;
    double start_ = 0;
    bool animating_ = false;
    bool tickPending_ = false;
    bool scales_ = false;
};

/// The peers of the live session: all of them when 3 slots fit, else fewer with an overflow control.
class PeerAvatars final : public AvatarRow {
public:
    /// A photo for a user id, from the profile directory.
    using PhotoSource = std::function<std::optional<QByteArray>(const std::string& user)>;

    /// How many peers get their own avatar, and how many are gathered under the overflow control.
    struct Arrangement {
        std::size_t shown = 0;
        std::size_t gathered = 0;
        bool operator==(const Arrangement&) const = default;
    };
    /// The arrangement with at most `slots` slots for `peers` peers.
    [[nodiscard]] static Arrangement arrangement(std::size_t peers, std::size_t slots);
    /// The first of 3, 2 and 1 slots whose row fits `width`; 1 slot when none does.
    [[nodiscard]] static Arrangement fitting(std::size_t peers, int width);
    /// The tooltip of a peer's avatar: "Follow Ormand · live", "Stop following Ormand (Esc) · via the sharing service".
    [[nodiscard]] static QString help(const Presence& presence, const Peer& peer);
    /// The people among the peers, one peer each, in the peers' order: the clients of one account (the
    /// same person on several computers, or under a fresh number at every reconnection) are one person,
    /// at the place of the first and shown by the followed one when it is among them. A peer without
    /// an account is a person of its own.
    [[nodiscard]] static std::vector<Peer> people(const Presence& presence);

    PeerAvatars(MenuPanel::Session& menus, Presence& presence, std::function<void(const Peer&)> onSelect,
                PhotoSource photos = {}, QWidget* parent = nullptr);
    ~PeerAvatars() override;

    /// Rebuilds the row (photos that arrived later, say).
    void refresh();
    [[nodiscard]] Arrangement shownArrangement() const { return arrangement_; }
    /// The overflow menu of the last click.
    [[nodiscard]] QMenu* lastMenu() const { return menu_.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    int idealWidth() const override;
    int smallestWidth() const override;

private:
    void openOverflow(std::vector<Peer> gathered);

    MenuPanel::Session& menus_;
    Presence& presence_;
    std::function<void(const Peer&)> onSelect_;
    PhotoSource photos_;
    Arrangement arrangement_;
    QWidget* moreAnchor_;
    std::unique_ptr<QMenu> menu_;
};

/// The agents working in the document, every one of them, in the order the presence keeps.
class AgentAvatars final : public AvatarRow {
public:
    /// The tooltip: "Follow Scout · drawing frames", "Stop following Scout (Esc)".
    [[nodiscard]] static QString help(const AgentPeer& agent, bool following);
    [[nodiscard]] static QString label(const AgentPeer& agent, bool following);

    AgentAvatars(Presence& presence, std::function<void(const AgentPeer&)> onSelect,
                 QWidget* parent = nullptr);
    void refresh();

private:
    Presence& presence_;
    std::function<void(const AgentPeer&)> onSelect_;
};

} // namespace pelto
