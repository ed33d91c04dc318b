/*
 * Turns the network settings form into the proxy used for repository requests, reading the port
 * text as a 16-bit port.
 */
#include "proxyconfig.h"

#include <limits>

namespace {
const QString HttpTypeText = QStringLiteral("HTTP");
} // namespace

quint16 proxyPortFromText(const QString &text)
{
    // Base 10 only, so "0x50" is not read as 80; an unreadable text yields 0, the same as one
    // above 65535, such as "70000".
    const uint port = text.toUInt(nullptr, 10);
    return port <= std::numeric_limits<quint16>::max() ? quint16(port) : 0;
}

QNetworkProxy proxyFromForm(const ProxyForm &form)
{
    if (!form.enabled)
        return QNetworkProxy();
    const auto type
        = form.type == HttpTypeText ? QNetworkProxy::HttpProxy : QNetworkProxy::Socks5Proxy;
    return QNetworkProxy(type, form.host, proxyPortFromText(form.port), form.user, form.password);
}
