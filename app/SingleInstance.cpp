// SPDX-License-Identifier: GPL-3.0-or-later
// What the claim on a data folder does alike on every system; the rest is in
// SingleInstance<System>.cpp.
#include "app/SingleInstance.h"

#include <QCryptographicHash>

QByteArray SingleInstance::digestOf(const QString& path) {
    return QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
}
