// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunningProgram.h"

#include "about/Acerca.h"
#include "app/Fr1.h"
#include "art/Artwork.h"
#include "signature/Conf.h"

#include <QAccessible>
#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <cmath>
#include <memory>

using testsupport::RunningProgram;

namespace {

// Qt6ct's "darker" colour scheme (its active colours, in QPalette's role
// order), the dark desktop these windows were found unreadable on.
const char* const DarkerScheme[] = {
    "#ffffff", "#424245", "#979797", "#5e5c5b", "#302f2e", "#4a4947", "#ffffff",
    "#ffffff", "#ffffff", "#3d3d3d", "#222020", "#e7e4e0", "#12608a", "#f9f9f9",
    "#0986d3", "#a70b06", "#5c5b5a", "#ffffff", "#3f3f36", "#ffffff", "#80ffffff"};

QPalette lightPalette() {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

QPalette darkPalette() {
    QPalette palette;
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        palette.setColor(QPalette::ColorRole(role), QColor(DarkerScheme[role]));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor("#808080"));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor("#808080"));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor("#808080"));
    return palette;
}

// WCAG 2 relative luminance and contrast ratio.
double luminance(const QColor& colour) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
           0.0722 * linear(colour.blue());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A text box as it is drawn: its ground is the commonest colour inside the
// frame, and its text the colour that stands out most from that ground.
// Edges of smoothed letters are blends of the two, so the ratio measured
// here is never above the true one.
struct Reading {
    QColor ground;
    QColor text;
    int inked = 0; // pixels other than the ground
    double ratio() const { return contrast(text, ground); }
};

Reading read(QWidget& box) {
    const QImage image = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal scale = image.devicePixelRatio();
    // Inside the frame, which the style may draw in the theme's colours.
    const QRect logical = box.rect().adjusted(3, 3, -3, -3);
    const QRect inside(QPoint(qRound(logical.left() * scale), qRound(logical.top() * scale)),
                       QPoint(qRound(logical.right() * scale), qRound(logical.bottom() * scale)));
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    Reading reading;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            reading.ground = QColor(it.key());
        }
    reading.text = reading.ground;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QColor colour(it.key());
        if (colour == reading.ground)
            continue;
        reading.inked += it.value();
        if (contrast(colour, reading.ground) > reading.ratio())
            reading.text = colour;
    }
    return reading;
}

QString describe(const Reading& reading) {
    return QStringLiteral("%1 on %2: %3 : 1 (%4 pixels of ink)")
        .arg(reading.text.name(), reading.ground.name())
        .arg(reading.ratio(), 0, 'f', 2)
        .arg(reading.inked);
}

// The three windows open over a small data folder, the main window in front.
bool openAllWindows(RunningProgram& run) {
    run.write(testsupport::cp1252("Lucía Pérez\r\nBiblioteca municipal\r\n"),
              testsupport::lines({QString::fromUtf8("Cuando el río suena, agua lleva.")}));
    if (!run.start({0.0f}, RunningProgram::Shown))
        return false;
    run.window->conf().show();
    Acerca& about = Acerca::open(run.window.get());
    return QTest::qWaitForWindowExposed(&run.window->conf()) &&
           QTest::qWaitForWindowExposed(&about);
}

QWidget* windowNamed(const RunningProgram& run, const QString& name) {
    if (name == QLatin1String("Fr1"))
        return run.window.get();
    if (name == QLatin1String("Conf"))
        return &run.window->conf();
    return run.window->findChild<Acerca*>();
}

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<not accessible>");
}

// The ratio this run's screen has, as the environment asks for it.
qreal expectedScreenRatio() {
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
               ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
               : 1.0;
}

// Mean difference per channel between two pictures of the same size, 0 to 255.
double meanDifference(const QImage& a, const QImage& b) {
    const QImage first = a.convertToFormat(QImage::Format_RGB32);
    const QImage second = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x) {
            const QRgb p = first.pixel(x, y), q = second.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * first.width() * first.height());
}

} // namespace

class ReadabilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void textBoxesReadOnEveryTheme_data();
    void textBoxesReadOnEveryTheme();
    void everyControlHasASpanishName_data();
    void everyControlHasASpanishName();
    void picturesFitTheScreen_data();
    void picturesFitTheScreen();
    void largePicturesAreTheSameArt_data();
    void largePicturesAreTheSameArt();

private:
    QPalette original_;
};

void ReadabilityTest::initTestCase() {
    QApplication::setStyle(QStringLiteral("Fusion"));
    original_ = QApplication::palette();
}

void ReadabilityTest::cleanup() {
    QApplication::setPalette(original_);
}

void ReadabilityTest::textBoxesReadOnEveryTheme_data() {
    // The theme the windows are opened with, and the one they are looked at
    // with: a desktop may change its theme while the program runs.
    QTest::addColumn<QPalette>("openedWith");
    QTest::addColumn<QPalette>("theme");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("box");
    // The ground the box must have: fixed by the window, or the theme's own
    // (none checked where it may keep the theme it was opened with).
    QTest::addColumn<QColor>("ground");

    const QColor white(Qt::white), lightGrey(192, 192, 192);
    const QPalette light = lightPalette(), dark = darkPalette();
    const struct {
        const char* name;
        QPalette openedWith;
        QPalette theme;
    } themes[] = {{"light", light, light},
                  {"dark", dark, dark},
                  {"light, then dark", light, dark},
                  {"dark, then light", dark, light}};
    for (const auto& theme : themes) {
        const bool switched = theme.openedWith != theme.theme;
        const struct {
            const char* window;
            const char* box;
            QColor ground;
        } boxes[] = {
            {"Fr1", "Text1", white},
            {"Conf", "intervalo", lightGrey},
            // Frame2's style sheet keeps the palette its boxes were polished
            // with; their text and ground stay together.
            {"Conf", "estilo", switched ? QColor() : theme.theme.color(QPalette::Base)},
            {"Acerca", "Text1", lightGrey},
            {"Acerca", "sobre", lightGrey},
        };
        for (const auto& box : boxes)
            QTest::addRow("%s: %s.%s", theme.name, box.window, box.box)
                << theme.openedWith << theme.theme << box.window << box.box << box.ground;
    }
}

void ReadabilityTest::textBoxesReadOnEveryTheme() {
    QFETCH(QPalette, openedWith);
    QFETCH(QPalette, theme);
    QFETCH(QString, window);
    QFETCH(QString, box);
    QFETCH(QColor, ground);

    QApplication::setPalette(openedWith);
    RunningProgram run;
    QVERIFY(openAllWindows(run));
    QApplication::setPalette(theme);
    QCoreApplication::processEvents();
    QWidget* owner = windowNamed(run, window);
    QVERIFY(owner);
    auto* control = owner->findChild<QWidget*>(box);
    QVERIFY(control);

    const Reading reading = read(*control);
    QVERIFY2(reading.inked > 0, "the box shows no text");
    if (ground.isValid())
        QCOMPARE(reading.ground, ground);
    QVERIFY2(reading.ratio() >= 4.5, qPrintable(describe(reading)));
}

void ReadabilityTest::everyControlHasASpanishName_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("first");
    // Object name and accessible name of every control the tab order reaches.
    QTest::addColumn<QStringList>("names");

    QTest::newRow("Fr1") << "Fr1"
                         << "bt1"
                         << QStringList{"bt1",      "Siguiente",    "bt2",   "Configuración",
                                        "bt3",      "Acerca de...", "bt4",   "Salir",
                                        "Picture1", "Frasalinda",   "Text1", "Cita"};
    QTest::newRow("Conf") << "Conf"
                          << "Cancelar" << QStringList{"Cancelar",  "Cancelar",
                                                       "Barra1",    "Refrescar cita cada:",
                                                       "estilo",    "Cambiar estilo de firma:",
                                                       "Aceptar",   "Aceptar",
                                                       "intervalo", "Minutos"};
    QTest::newRow("Acerca") << "Acerca"
                            << "Picture1" << QStringList{"Picture1", "Libro abierto con una pluma",
                                                         "Text1",    "Descripción",
                                                         "Command1", "Aceptar",
                                                         "sobre",    "Aviso"};
}

void ReadabilityTest::everyControlHasASpanishName() {
    QFETCH(QString, window);
    QFETCH(QString, first);
    QFETCH(QStringList, names);

    RunningProgram run;
    QVERIFY(openAllWindows(run));
    QWidget* owner = windowNamed(run, window);
    auto* start = owner->findChild<QWidget*>(first);
    QVERIFY(start);

    QStringList found;
    for (QWidget* control : testsupport::tabOrder(start))
        found << control->objectName() << accessibleName(control);
    QCOMPARE(found, names);
}

void ReadabilityTest::picturesFitTheScreen_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("size");
    QTest::newRow("banner") << "Fr1" << QSize(353, 39);
    QTest::newRow("about picture") << "Acerca" << QSize(248, 248);
}

void ReadabilityTest::picturesFitTheScreen() {
    QFETCH(QString, window);
    QFETCH(QSize, size);

    RunningProgram run;
    QVERIFY(openAllWindows(run));
    QWidget* owner = windowNamed(run, window);
    QCOMPARE(owner->devicePixelRatioF(), expectedScreenRatio());
    auto* picture = owner->findChild<QLabel*>(QStringLiteral("Picture1"));
    QVERIFY(picture);

    // One picture pixel to a screen pixel where the screen is scaled by 2,
    // and the same place in the window whatever the scale.
    const QPixmap shown = picture->pixmap();
    const qreal drawn = owner->devicePixelRatioF() > 1 ? 2.0 : 1.0;
    QCOMPARE(shown.devicePixelRatio(), drawn);
    QCOMPARE(shown.size(), size * drawn);
    QCOMPARE(picture->size(), size);

    // And it is the picture, not a blank of the right size: what the window
    // draws is the picture itself, pixel for pixel.
    const QImage onScreen = picture->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(onScreen.size(), size * owner->devicePixelRatioF());
    if (owner->devicePixelRatioF() == drawn)
        QCOMPARE(onScreen, shown.toImage().convertToFormat(QImage::Format_RGB32));
}

void ReadabilityTest::largePicturesAreTheSameArt_data() {
    QTest::addColumn<QPixmap>("small");
    QTest::addColumn<QPixmap>("large");
    QTest::newRow("banner") << art::bannerPicture(1.0) << art::bannerPicture(2.0);
    QTest::newRow("about picture") << art::aboutPicture(1.0) << art::aboutPicture(2.0);
}

void ReadabilityTest::largePicturesAreTheSameArt() {
    QFETCH(QPixmap, small);
    QFETCH(QPixmap, large);

    QCOMPARE(large.size(), small.size() * 2);
    QCOMPARE(large.deviceIndependentSize(), small.deviceIndependentSize());
    // The same drawing: brought down to the small size it looks like the
    // small picture.
    const QImage reduced =
        large.toImage().scaled(small.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double difference = meanDifference(reduced, small.toImage());
    QVERIFY2(difference < 12, qPrintable(QString::number(difference)));
}

QTEST_MAIN(ReadabilityTest)
#include "tst_readability.moc"
