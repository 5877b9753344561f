// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/TrayItemTitle.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMetaClassInfo>
#include <QPointer>
#include <QVariant>

namespace platform::tray_item {

// Qt's values whose types only its private headers name, each carried in the
// D-Bus shape of its kind and put on the bus as Qt puts it.
struct Image {
    // Width and height precede the pixel bytes because that is the order in which each a(iiay)
    // element is laid out on the bus; the operators below keep it.
    int width = 0;
    int height = 0;
    QByteArray argb;
};
// Holds the value Qt's own adaptor returned for a pixmap property, unconverted, so that it can go
// back onto the bus unchanged.
struct Images {
    QVariant qts; // an array of images: a(iiay)
};
// Likewise carries Qt's tooltip value unconverted; only the fallback and the read side below spell
// out its four fields.
struct ToolTip {
    QVariant qts; // icon name, images, title, text: (sa(iiay)ss)
};

// Writes one image as a single (iiay) structure, the element type of every pixmap array here.
QDBusArgument& operator<<(QDBusArgument& argument, const Image& image) {
    argument.beginStructure();
    argument << image.width << image.height << image.argb;
    argument.endStructure();
    return argument;
}

// Reads the fields in the same order they are written, which QtDBus needs before it accepts Image
// as a D-Bus type.
const QDBusArgument& operator>>(const QDBusArgument& argument, Image& image) {
    argument.beginStructure();
    argument >> image.width >> image.height >> image.argb;
    argument.endStructure();
    return argument;
}

// A valid variant is written with whatever marshaller Qt registered for its own type. An invalid
// one, from a missing property or a destroyed Qt adaptor, becomes an empty array, so the reply
// still has the signature a(iiay).
QDBusArgument& operator<<(QDBusArgument& argument, const Images& images) {
    if (images.qts.isValid())
        argument.appendVariant(images.qts);
    else
        argument << QList<Image>();
    return argument;
}

// Never written from the bus (the properties are read-only): read only so that
// QtDBus takes the types.
const QDBusArgument& operator>>(const QDBusArgument& argument, Images& images) {
    // Reads a plain list of images and wraps it in the variant, so reading and writing agree on
    // a(iiay).
    QList<Image> read;
    argument >> read;
    images.qts = QVariant::fromValue(read);
    return argument;
}

// An invalid tooltip is written as a structure of an empty icon name, no images, an empty title
// and empty text, which keeps the (sa(iiay)ss) signature.
QDBusArgument& operator<<(QDBusArgument& argument, const ToolTip& tip) {
    if (tip.qts.isValid()) {
        argument.appendVariant(tip.qts);
    } else {
        argument.beginStructure();
        argument << QString() << QList<Image>() << QString() << QString();
        argument.endStructure();
    }
    return argument;
}

// Packs the four fields, read in their bus order, into a QVariantList. This side exists only so
// the type can be registered.
const QDBusArgument& operator>>(const QDBusArgument& argument, ToolTip& tip) {
    QString icon, title, text;
    QList<Image> images;
    argument.beginStructure();
    argument >> icon >> images >> title >> text;
    argument.endStructure();
    tip.qts = QVariant::fromValue(QVariantList{icon, QVariant::fromValue(images), title, text});
    return argument;
}

} // namespace platform::tray_item

// Lets QVariant and qDBusRegisterMetaType name these types; they are registered with QtDBus in
// titleTrayItem, on its first call that gets that far.
Q_DECLARE_METATYPE(platform::tray_item::Image)
Q_DECLARE_METATYPE(platform::tray_item::Images)
Q_DECLARE_METATYPE(platform::tray_item::ToolTip)

namespace platform {

namespace {

using tray_item::Images;
using tray_item::ToolTip;

// The item's interface as hosts know it, for what this program serves of it.
constexpr char Interface[] = "org.kde.StatusNotifierItem";

// Stands at the item's object in place of Qt's own adaptor (QtDBus takes the
// last adaptor made for an interface): every property, call and signal is
// Qt's, the title excepted.
class TitledItem : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"org.kde.StatusNotifierItem\">\n"
                "    <property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
                "    <property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Category\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"IconName\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
                "    <property name=\"Id\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"Menu\" type=\"o\" access=\"read\"/>\n"
                "    <property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
                "    <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Title\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>\n"
                "    <method name=\"Activate\">\n"
                "      <arg name=\"x\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"y\" type=\"i\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"ContextMenu\">\n"
                "      <arg name=\"x\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"y\" type=\"i\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"SecondaryActivate\">\n"
                "      <arg name=\"x\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"y\" type=\"i\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"Scroll\">\n"
                "      <arg name=\"delta\" type=\"i\" direction=\"in\"/>\n"
                "      <arg name=\"orientation\" type=\"s\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"ProvideXdgActivationToken\">\n"
                "      <arg name=\"token\" type=\"s\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <signal name=\"NewAttentionIcon\"/>\n"
                "    <signal name=\"NewIcon\"/>\n"
                "    <signal name=\"NewMenu\"/>\n"
                "    <signal name=\"NewOverlayIcon\"/>\n"
                "    <signal name=\"NewStatus\">\n"
                "      <arg name=\"status\" type=\"s\"/>\n"
                "    </signal>\n"
                "    <signal name=\"NewTitle\"/>\n"
                "    <signal name=\"NewToolTip\"/>\n"
                "  </interface>\n")
    Q_PROPERTY(QString AttentionIconName READ attentionIconName)
    Q_PROPERTY(platform::tray_item::Images AttentionIconPixmap READ attentionIconPixmap)
    Q_PROPERTY(QString AttentionMovieName READ attentionMovieName)
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(platform::tray_item::Images IconPixmap READ iconPixmap)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString OverlayIconName READ overlayIconName)
    Q_PROPERTY(platform::tray_item::Images OverlayIconPixmap READ overlayIconPixmap)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(platform::tray_item::ToolTip ToolTip READ toolTip)

public:
    // Parented to the item's object so that QtDBus finds it among that object's adaptors. qts is
    // Qt's adaptor, held only weakly. Each of Qt's change signals is wired to the signal of the
    // same signature here, so every notice Qt sends reaches hosts through this adaptor.
    TitledItem(QObject* item, QObject* qts, const QString& title)
        : QDBusAbstractAdaptor(item), qts_(qts), title_(title) {
        setObjectName(QStringLiteral("TitledItem"));
        for (const char* signal : {SIGNAL(NewAttentionIcon()), SIGNAL(NewIcon()), SIGNAL(NewMenu()),
                                   SIGNAL(NewOverlayIcon()), SIGNAL(NewStatus(QString)),
                                   SIGNAL(NewTitle()), SIGNAL(NewToolTip())})
            connect(qts, signal, this, signal);
    }

    // An unchanged title emits nothing. A new one emits NewTitle, which tells hosts to read the
    // Title property again.
    void retitle(const QString& title) {
        if (title == title_)
            return;
        title_ = title;
        emit NewTitle();
    }

    // Each getter reads the same-named property from Qt's adaptor. Once that adaptor is gone, the
    // variant is invalid and the getter yields an empty string, false or an empty path.
    QString attentionIconName() const { return qts("AttentionIconName").toString(); }
    // The braces wrap the variant as it is; the Images operator above chooses between Qt's value
    // and an empty array.
    Images attentionIconPixmap() const { return {qts("AttentionIconPixmap")}; }
    QString attentionMovieName() const { return qts("AttentionMovieName").toString(); }
    QString category() const { return qts("Category").toString(); }
    QString iconName() const { return qts("IconName").toString(); }
    Images iconPixmap() const { return {qts("IconPixmap")}; }
    QString id() const { return qts("Id").toString(); }
    bool itemIsMenu() const { return qts("ItemIsMenu").toBool(); }
    // value<QDBusObjectPath>() gives a default path when the variant holds none, which includes
    // the case where Qt's adaptor is gone.
    QDBusObjectPath menu() const { return qts("Menu").value<QDBusObjectPath>(); }
    QString overlayIconName() const { return qts("OverlayIconName").toString(); }
    Images overlayIconPixmap() const { return {qts("OverlayIconPixmap")}; }
    QString status() const { return qts("Status").toString(); }
    // The only property not taken from Qt's adaptor.
    QString title() const { return title_; }
    ToolTip toolTip() const { return {qts("ToolTip")}; }

public slots:
    // Click calls are forwarded by slot name to Qt's adaptor; after it is destroyed they do
    // nothing.
    void Activate(int x, int y) { call("Activate", x, y); }
    void ContextMenu(int x, int y) { call("ContextMenu", x, y); }
    void SecondaryActivate(int x, int y) { call("SecondaryActivate", x, y); }
    // Scroll and ProvideXdgActivationToken take arguments that differ from the two ints of call(),
    // so each forwards for itself.
    void Scroll(int delta, const QString& orientation) {
        if (qts_)
            QMetaObject::invokeMethod(qts_, "Scroll", Q_ARG(int, delta),
                                      Q_ARG(QString, orientation));
    }
    void ProvideXdgActivationToken(const QString& token) {
        if (qts_)
            QMetaObject::invokeMethod(qts_, "ProvideXdgActivationToken", Q_ARG(QString, token));
    }

signals:
    // Emitted only through the connections made in the constructor, or, for NewTitle, by retitle
    // and the queued call in titleTrayItem. Their names match the introspection XML.
    void NewAttentionIcon();
    void NewIcon();
    void NewMenu();
    void NewOverlayIcon();
    void NewStatus(const QString& status);
    void NewTitle();
    void NewToolTip();

private:
    // Guards every read with the weak pointer, so no getter touches a destroyed adaptor.
    QVariant qts(const char* property) const {
        return qts_ ? qts_->property(property) : QVariant();
    }
    void call(const char* method, int x, int y) {
        if (qts_)
            QMetaObject::invokeMethod(qts_, method, Q_ARG(int, x), Q_ARG(int, y));
    }

    // A QPointer becomes null when Qt's adaptor is deleted, which is why each use checks it first.
    QPointer<QObject> qts_;
    QString title_;
};

// True only when the class info "D-Bus Interface" equals Interface exactly; an adaptor with no
// such info gives index -1 and is rejected. TitledItem would match too, so titleTrayItem checks
// for it first.
bool serves(const QObject& adaptor) {
    const QMetaObject* meta = adaptor.metaObject();
    const int info = meta->indexOfClassInfo("D-Bus Interface");
    return info >= 0 && qstrcmp(meta->classInfo(info).value(), Interface) == 0;
}

// Qt serves each item on a bus connection of its own, named after the item
// (org.kde.StatusNotifierItem-<process>-<n>, n counting the icons Qt has made
// in this process, those it makes to ask whether a tray is there included),
// at /StatusNotifierItem; one item at a time is registered there.
constexpr int ItemsLookedAt = 256;

// Probes connection names by number. For pid 4321 it tries org.kde.StatusNotifierItem-4321-1 up to
// -256 and returns the first object found at /StatusNotifierItem. An item numbered above 256 is
// not found, and its title stays Qt's.
QObject* registeredItem() {
    const QString stem =
        QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid());
    // Names that are not connected are skipped: gaps left by Qt's probe icons and by icons already
    // gone.
    for (int n = 1; n <= ItemsLookedAt; ++n) {
        const QDBusConnection connection(stem + QString::number(n));
        if (!connection.isConnected())
            continue;
        if (QObject* item = connection.objectRegisteredAt(QStringLiteral("/StatusNotifierItem")))
            return item;
    }
    return nullptr;
}

} // namespace

// Finds the registered item, then either retitles the adaptor that is already in place or sets one
// up over Qt's.
void titleTrayItem(const QString& title) {
    QObject* item = registeredItem();
    if (!item)
        return;
    QDBusAbstractAdaptor* qts = nullptr;
    // Adaptors are children of the object they serve, so direct children are enough.
    for (QDBusAbstractAdaptor* adaptor :
         item->findChildren<QDBusAbstractAdaptor*>(Qt::FindDirectChildrenOnly)) {
        // A second call only changes the title, so repeated calls never stack adaptors.
        if (auto* ours = qobject_cast<TitledItem*>(adaptor)) {
            ours->retitle(title);
            return;
        }
        // When several match, the last one in child order is kept.
        if (serves(*adaptor))
            qts = adaptor;
    }
    // With no adaptor of Qt's serving the interface, there is nothing to forward to, so nothing
    // changes.
    if (!qts)
        return;
    // The static initializer registers the three types once per process, before the first
    // TitledItem serves them.
    static const bool typesKnown = [] {
        qDBusRegisterMetaType<tray_item::Image>();
        qDBusRegisterMetaType<Images>();
        qDBusRegisterMetaType<ToolTip>();
        return true;
    }();
    Q_UNUSED(typesKnown);
    // Owned by the item's object and deleted with it. Qt's adaptor stays in place as the target
    // that every call and property is forwarded to.
    auto* ours = new TitledItem(item, qts, title);
    // QtDBus puts the new adaptor in place when its event loop next runs; a
    // host that read the title before then reads it again.
    QMetaObject::invokeMethod(ours, &TitledItem::NewTitle, Qt::QueuedConnection);
}

} // namespace platform

#include "TrayItemTitlePosix.moc"
