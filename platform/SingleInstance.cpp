// SPDX-License-Identifier: GPL-3.0-or-later
// What the claim on a data folder does alike on every system; the rest is in
// SingleInstance<System>.cpp.
#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace platform {

SingleInstance::Claim SingleInstance::claim(const QString& folder, std::function<void()> onRequest,
                                            int answerWaitMs) {
    const QByteArray name = nameFor(folder);
    if (name.isEmpty()) {
        // Start-up reports what is wrong with the folder soon enough.
        problem_ = QStringLiteral("the folder has no real path");
        return Claim::Unguarded;
    }
    return claimName(name, std::move(onRequest), answerWaitMs);
}

QByteArray SingleInstance::nameFor(const QString& folder) {
    const QString real = QFileInfo(folder).canonicalFilePath();
    return real.isEmpty() ? QByteArray() : nameForRealPath(real);
}

QByteArray SingleInstance::digestOf(const QString& path) {
    return QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
}

} // namespace platform
