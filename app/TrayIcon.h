// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

class Fr1;

// The program's icon in the desktop's notification area: the quote on show as
// its tooltip, the main window's four buttons in its menu, a click to bring
// the main window forward or put it away, and the main window kept there while
// minimised. Made only when the desktop has a notification area at start-up;
// without one the program has no icon and its window is as it always was.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    // Whether the desktop offers a notification area now.
    static bool available();

    // Shows the icon at once; the window's start-up has run.
    explicit TrayIcon(Fr1& window);
    ~TrayIcon() override;

    QSystemTrayIcon& icon() { return icon_; }
    QMenu& menu() { return menu_; }

    // The main window back where it was, in front; what a second start asks for.
    void bringBack();
    // A click on the icon: the main window forward, or away when it is in front.
    void activate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followQuote();
    void putAway();

    Fr1& window_;
    QMenu menu_;
    QSystemTrayIcon icon_;
};
