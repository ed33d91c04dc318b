#pragma once

class QVariant;

// A yes/no setting as stored ("true", "false", or a number); any other text, such as a
// hand-edited "banana", reads as the fallback rather than as yes.
bool readSettingsBool(const QVariant &value, bool fallback);
