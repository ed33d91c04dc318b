#include "shell/mainwindow.h"

#include "catalogue/passwordstore.h"
#include "catalogue/proxyconfig.h"
#include "shell/messageboxes.h"

#include <QNetworkAccessManager>
#include <QSettings>

namespace {
const QString GeometryKey = QStringLiteral("proxy/geom");
const QString EnabledKey = QStringLiteral("proxy/enabled");
const QString TypeKey = QStringLiteral("proxy/type");
const QString HostKey = QStringLiteral("proxy/host");
const QString PortKey = QStringLiteral("proxy/port");
const QString UsernameKey = QStringLiteral("proxy/username");
const QString PasswordKey = QStringLiteral("proxy/password");
const QString DefaultPort = QStringLiteral("1080");
// Stands in the settings file for a password kept in the Secret Service; any other value
// is a password stored in the clear by an earlier version, or none.
const QString SecretServiceMarker = QStringLiteral("@SecretService");

ProxyPasswordStore::ProxyKey proxyKey(const Ui_Settings &form)
{
    return { form.lineEditHost->text(), form.lineEditPort->text(), form.lineEditUsername->text() };
}

QString readPassword(const QString &stored, const ProxyPasswordStore::ProxyKey &proxy)
{
    if (stored != SecretServiceMarker)
        return stored;
    return ProxyPasswordStore::lookup(proxy).value_or(QString());
}

// The password goes to the Secret Service and the file gets the marker. When the service
// cannot take it, the stored value stays as it is, so nothing new is written in the clear
// and a password kept there by an earlier run is not lost. Returns why the password will not
// be there at the next start, or an empty text when it will.
QString writePassword(QSettings &settings, const ProxyPasswordStore::ProxyKey &proxy,
                      const QString &password)
{
    const QString stored = settings.value(PasswordKey).toString();
    if (password.isEmpty()) {
        if (stored != SecretServiceMarker || ProxyPasswordStore::clear())
            settings.setValue(PasswordKey, QString());
        return QString();
    }
    const QString failure = ProxyPasswordStore::store(proxy, password);
    if (failure.isEmpty()) {
        settings.setValue(PasswordKey, SecretServiceMarker);
        return QString();
    }
    // The same password stored in the clear by an earlier version is read again.
    return stored == password ? QString() : failure;
}
} // namespace

void MainWindow::setupProxy()
{
    ProxyForm form;
    form.enabled = settingsUi.groupBoxNetworkProxy->isChecked();
    form.type = settingsUi.comboBoxProxyType->currentText();
    form.host = settingsUi.lineEditHost->text();
    form.port = settingsUi.lineEditPort->text();
    form.user = settingsUi.lineEditUsername->text();
    form.password = settingsUi.lineEditPassword->text();
    networkManager->setProxy(proxyFromForm(form));
}

void MainWindow::loadProxySettings()
{
    QSettings settings;
    settingsWindow->restoreGeometry(settings.value(GeometryKey).toByteArray());
    settingsUi.groupBoxNetworkProxy->setChecked(settings.value(EnabledKey, false).toBool());
    // An index that the chooser does not have leaves it without a current item.
    settingsUi.comboBoxProxyType->setCurrentIndex(settings.value(TypeKey, 0).toInt());
    settingsUi.lineEditHost->setText(settings.value(HostKey).toString());
    settingsUi.lineEditPort->setText(settings.value(PortKey, DefaultPort).toString());
    settingsUi.lineEditUsername->setText(settings.value(UsernameKey).toString());
    settingsUi.lineEditPassword->setText(
        readPassword(settings.value(PasswordKey).toString(), proxyKey(settingsUi)));
    settingsWindow->hide();
    setupProxy();
}

void MainWindow::saveProxySettings()
{
    const QString passwordNotKept = storeProxySettings();
    if (!passwordNotKept.isEmpty()) {
        showPlainWarning(this, tr("Proxy password not kept"),
                         tr("The proxy password is used until the program closes, but it will "
                            "not be there at the next start: it is never written into the "
                            "settings file, and the desktop's password store (Secret Service) "
                            "could not keep it:\n%1")
                             .arg(passwordNotKept));
    }
}

QString MainWindow::storeProxySettings()
{
    QSettings settings;
    settings.setValue(GeometryKey, settingsWindow->saveGeometry());
    settings.setValue(EnabledKey, settingsUi.groupBoxNetworkProxy->isChecked());
    settings.setValue(TypeKey, settingsUi.comboBoxProxyType->currentIndex());
    settings.setValue(HostKey, settingsUi.lineEditHost->text());
    settings.setValue(PortKey, settingsUi.lineEditPort->text());
    settings.setValue(UsernameKey, settingsUi.lineEditUsername->text());
    const QString passwordNotKept
        = writePassword(settings, proxyKey(settingsUi), settingsUi.lineEditPassword->text());
    settingsWindow->hide();
    setupProxy();
    reportUnwrittenSettings(settings);
    return passwordNotKept;
}
