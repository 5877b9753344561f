// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/Acerca.h"

#include "art/Artwork.h"
#include "errors/ErrorReporter.h"
#include "platform/widgets/WidgetText.h"
#include "platform/widgets/WindowSetup.h"

#include <QCloseEvent>
#include <QPointer>
#include <QTextOption>

namespace {

// As the program sees text: the two lines joined by CR LF, the last one unended.
// The version is the project's, given by the build.
const QString Notice = QString::fromUtf8("Frasalinda " FRASALINDA_VERSION
                                         " © Ve-LoRu\r\nPrograma de libre distribución.");

// The one about window while it is open; null before the first opening and
// from the moment it is closed.
QPointer<Acerca>& openWindow() {
    static QPointer<Acerca> window;
    return window;
}

} // namespace

Acerca::Acerca(QWidget* parent) : QWidget(parent) {
    setupUi(this);
    platform::setUpWindow(*this, {.clientArea = QRect(104, 102, 389, 305),
                                  .border = platform::WindowBorder::Sizable,
                                  .destroyedOnClose = true,
                                  .icon = art::programIcon(),
                                  .fixedColours = {{Text1, platform::BoxColours::BlackOnLightGrey},
                                                   {sobre, platform::BoxColours::BlackOnLightGrey}},
                                  .buttons = {Command1}});
    Picture1->setPixmap(art::aboutPicture(devicePixelRatioF()));
    Picture1->adjustSize();

    // The wrap mode lives in the same option, so only the alignment changes.
    QTextOption centred = Text1->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    Text1->document()->setDefaultTextOption(centred);

    connect(Command1, &QPushButton::clicked, this, &Acerca::Command1_Click);
    Picture1->setFocus();
}

Acerca& Acerca::open(QWidget* mainWindow) {
    QPointer<Acerca>& window = openWindow();
    if (!window)
        window = new Acerca(mainWindow);
    window->show();
    window->raise();
    window->activateWindow();
    platform::setBoxText(*window->sobre, Notice);
    return *window;
}

void Acerca::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Deletion waits for the event loop; an opening before then must make a
    // new window, not show this one again just before it goes.
    if (event->isAccepted() && openWindow() == this)
        openWindow() = nullptr;
}

void Acerca::Command1_Click() {
    if (errors::reportOpen())
        return;
    close();
}
