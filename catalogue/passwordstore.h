#pragma once

#include <QString>

#include <optional>

// The proxy password lives in the desktop's Secret Service, never in the settings file.
// Each call waits for the service at most about a second; a service that has let a call
// time out once is not asked again during this run, so closing never waits twice.
namespace ProxyPasswordStore {

// Which proxy a password belongs to; together with the application it names the secret.
struct ProxyKey
{
    QString host;
    QString port;
    QString user;
};

// The stored password, an empty text when none is stored for this proxy, or nothing when
// the service could not be asked.
std::optional<QString> lookup(const ProxyKey &proxy);

// Replaces this application's proxy password by the given one. Returns why it was not kept,
// or an empty text when it was.
QString store(const ProxyKey &proxy, const QString &password);

// Removes this application's proxy password; false when the service could not be asked.
bool clear();

} // namespace ProxyPasswordStore
