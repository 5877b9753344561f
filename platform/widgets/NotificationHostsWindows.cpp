// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/NotificationHosts.h"

namespace platform {

// The taskbar's notification area is part of the shell; Qt puts the icon
// back itself when Explorer restarts.
NotificationHosts::NotificationHosts(QObject* parent)
    : QObject(parent), present_(true), followed_(true) {}

NotificationHosts::~NotificationHosts() = default;

void NotificationHosts::lookAgain() {}

} // namespace platform
