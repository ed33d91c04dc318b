#pragma once

#include <QString>

// The mail link that ends the boxes asking the user to contact support. The subject comes
// already percent-encoded; nothing is encoded here, so the mail program receives it unchanged.
QString supportMailLink(const QString &subject, const QString &serviceCode);

// A link to the maker's web site, its address as target and as visible text.
QString websiteLink();
