// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/widgets/NotificationHosts.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <optional>

class Fr1;

// The program's icon in the desktop's notification area: the quote on show as
// its tooltip, the main window's four buttons in its menu, a click to bring
// the main window forward or put it away, and the main window kept there while
// minimised. It exists from the start and follows the notification areas as
// they come, go and pass from one panel to another; while there is none the
// main window is as it always was, and a window put away comes back.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    // How long a start in the notification area waits for one to appear
    // before it shows the window: a panel started with the session can come
    // some seconds after the program.
    static constexpr std::chrono::milliseconds AreaWait{10000};

    // The window's start-up has run.
    explicit TrayIcon(Fr1& window);
    ~TrayIcon() override;

    // Whether the icon is in a notification area now.
    bool present() const;
    // Qt's icon has been made; it is made when the first notification area
    // that can take it is there.
    bool made() const { return icon_.has_value(); }
    QSystemTrayIcon& icon() { return *icon_; }
    QMenu& menu() { return menu_; }

    // The start at login: the main window stays away while a notification area
    // holds the icon, now or within wait; else it is shown when the wait is over.
    void startAway(std::chrono::milliseconds wait = AreaWait);
    // The main window back where it was, in front; what a second start asks for.
    void bringBack();
    // A click on the icon: the main window forward, or away when it is in front.
    void activate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeIcon();
    void followQuote();
    void putAway();
    void hideWindow();
    void areaChanged();
    void endWait();
    void watchArea();

    Fr1& window_;
    QMenu menu_;
    platform::NotificationHosts hosts_;
    std::optional<QSystemTrayIcon> icon_;
    bool throughHosts_ = false; // Qt's icon speaks to the hosts, not to an X11 tray
    bool waiting_ = false;      // the start's wait for a notification area
    QTimer look_;               // an X11 tray has no signal of its own here: looked at
    QTimer waitEnd_;
    QElapsedTimer lastClick_;
};
