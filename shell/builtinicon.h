#pragma once

class QIcon;
class QString;

// An icon made from one of the embedded PNG pictures, for the normal mode and the off state.
QIcon builtInIcon(const QString &path);
