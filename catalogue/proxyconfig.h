#pragma once

#include <QNetworkProxy>
#include <QString>

// The network settings form's contents, as the user typed them.
struct ProxyForm
{
    bool enabled = false;
    QString type;
    QString host;
    QString port;
    QString user;
    QString password;
};

// The form's port text as a port: a text that is not a number, or a number above 65535,
// gives port 0 rather than some other port.
quint16 proxyPortFromText(const QString &text);

// The proxy for the repository requests. An unchecked form gives the default-constructed
// proxy, which follows the application-wide one (none is ever set, so requests go direct);
// the type is HTTP only for the exact text "HTTP", anything else is SOCKS 5.
QNetworkProxy proxyFromForm(const ProxyForm &form);
