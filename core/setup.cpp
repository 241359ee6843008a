// SPDX-License-Identifier: GPL-2.0-or-later
// Library set-up: the engine's XMP toolkit, the extra namespaces, versions.

#include "core/pictavo_p.h"
#include "core/xmptoolkit_p.h"
#include "version_p.h"

namespace PictavoIface
{

namespace
{

struct ExtraNamespace
{
    const char* prefix;
    const char* uri;
};

// Registered at start-up and unregistered at clean-up, in this order. The last
// one has no path and no final "/": registering adds it, which gives the
// engine's own URI for that prefix.
const ExtraNamespace extraNamespaces[] = {
    {"lr", "http://ns.adobe.com/lightroom/1.0/"},
    {"vamo", "http://www.pictavo.org/ns/vamo/1.0/"},
    {"MP", "http://ns.microsoft.com/photo/1.2/"},
    {"acdsee", "http://ns.acdsee.com/iptc/1.0/"},
    {"video", "http://www.video"},
};

/// The URI as the engine stores it: a "/" is added unless the URI already
/// ends in "/" or "#" (the engine's own rule; adding "/" after "#" would name
/// another namespace).
QByteArray engineNamespaceUri(const QString& uri)
{
    QString normalized = uri;
    if (!normalized.endsWith(QLatin1Char('/')) && !normalized.endsWith(QLatin1Char('#')))
        normalized += QLatin1Char('/');
    return normalized.toLatin1();
}

} // namespace

bool Pictavo::initializeExiv2()
{
    if (!Exiv2::XmpParser::initialize(lockXmpToolkit, &xmpToolkitMutex()))
        return false;
    for (const ExtraNamespace& ns : extraNamespaces)
        registerXmpNameSpace(QString::fromLatin1(ns.uri), QString::fromLatin1(ns.prefix));
    Engine::enableBmff();
    engineXmpCallsLocked(); // checked once here, before containers run on several threads
    return true;
}

bool Pictavo::cleanupExiv2()
{
    for (const ExtraNamespace& ns : extraNamespaces)
        unregisterXmpNameSpace(QString::fromLatin1(ns.uri));
    Exiv2::XmpParser::terminate();
    return true;
}

bool Pictavo::supportXmp()
{
    return true;
}

QString Pictavo::Exiv2Version()
{
    return QString::fromStdString(Exiv2::versionString());
}

QString Pictavo::version()
{
    return QStringLiteral(PICTAVO_VERSION_STRING);
}

bool Pictavo::registerXmpNameSpace(const QString& uri, const QString& prefix)
{
    return guarded(QStringLiteral("Cannot register a new Xmp namespace using Exiv2 "), false, [&] {
        // Handed over as C strings: each ends at its first NUL.
        const XmpToolkitLock lock; // encoding walks the registry
        Exiv2::XmpProperties::registerNs(engineNamespaceUri(uri).constData(), prefix.toLatin1().constData());
        return true;
    });
}

bool Pictavo::unregisterXmpNameSpace(const QString& uri)
{
    return guarded(QStringLiteral("Cannot unregister a new Xmp namespace using Exiv2 "), false, [&] {
        const XmpToolkitLock lock; // encoding walks the registry
        Exiv2::XmpProperties::unregisterNs(engineNamespaceUri(uri).constData());
        return true;
    });
}

} // namespace PictavoIface
