// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

namespace platform {

// The notification areas that take an icon through the system's own channel,
// followed as they come and go: on Windows the taskbar's, always there;
// elsewhere the StatusNotifierItem hosts on the session bus. (X11's own trays
// are Qt's to follow.) Each system has its own implementation file.
class NotificationHosts : public QObject {
    Q_OBJECT

public:
    explicit NotificationHosts(QObject* parent = nullptr);
    ~NotificationHosts() override;

    // A host is there now.
    bool present() const { return present_; }
    // The system tells when hosts come and go (false: no session bus).
    bool followed() const { return followed_; }

signals:
    // present() may have changed.
    void changed();
    // The hosts' registry passed from one owner straight to another: an icon
    // registered with the first is unknown to the second.
    void registryReplaced();

private slots:
    void lookAgain();

private:
    bool present_ = false;
    bool followed_ = false;
};

} // namespace platform
