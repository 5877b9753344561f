// SPDX-License-Identifier: GPL-3.0-or-later
// What the claim on a data folder does alike on every system; the rest is in
// SingleInstance<System>.cpp.
#include "platform/SingleInstance.h"

#include <QCryptographicHash>

namespace platform {

SingleInstance::Claim SingleInstance::claim(const QString& folder, const QByteArray& token,
                                            OnRequest onRequest, int answerWaitMs) {
    const QByteArray name = nameFor(folder);
    if (name.isEmpty()) {
        // Start-up reports what is wrong with the folder soon enough.
        problem_ = QStringLiteral("the folder cannot be found");
        return Claim::Unguarded;
    }
    return claimName(name, token, std::move(onRequest), answerWaitMs);
}

QByteArray SingleInstance::nameFor(const QString& folder) {
    const QByteArray identity = identityOf(folder);
    return identity.isEmpty() ? QByteArray() : nameForIdentity(identity);
}

QByteArray SingleInstance::digestOf(const QByteArray& identity) {
    return QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(32);
}

} // namespace platform
